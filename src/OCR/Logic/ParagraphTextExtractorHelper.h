#pragma once
// A paragraph written back as text: lines joined by spaces where the scripts want them, a hard
// line break ("\n") after a header line, before a list item and at a large vertical gap, and a
// word cut by a line wrap joined again without its hyphen. The same rules build the text the word
// analyzer receives. Pure functions; safe on any thread.

#include "OCR/Models/OcrLine.h"

#include <QString>
#include <span>
#include <vector>

namespace Lexiwand::OCR::Logic {

class ParagraphTextExtractorHelper {
public:
    static QString ReconstructText(std::span<const Models::OcrLine> lines);
    // One entry per line: true when a hard break follows it (never after the last).
    static std::vector<bool> FindHardBreaks(std::span<const Models::OcrLine> lines);
    // Mostly capitals, at most 70 % of the others' mean length, or at least 20 % taller than them.
    static bool CheckIfFirstLineIsHeader(std::span<const Models::OcrLine> lines);
    // "*", "-", ">", "•", or an ASCII letter or digit directly followed by ")" or ".".
    static bool IsListPrefix(const QString& text);
};

}  // namespace Lexiwand::OCR::Logic
