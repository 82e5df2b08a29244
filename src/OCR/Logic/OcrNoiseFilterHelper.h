#pragma once
// Paragraphs that hold no real text: symbols, digits, or one Latin or Cyrillic letter. A single
// CJK, Greek or Arabic letter is kept (it can be a word). Pure functions.

#include "OCR/Models/OcrLine.h"

#include <vector>

namespace Lexiwand::OCR::Logic {

class OcrNoiseFilterHelper {
public:
    static bool IsNoiseParagraph(const std::vector<Models::OcrLine>& lines);
    // A–Z, a–z, U+00C0–U+024F, U+0400–U+052F.
    static bool IsLatinOrCyrillic(char32_t codePoint);
};

}  // namespace Lexiwand::OCR::Logic
