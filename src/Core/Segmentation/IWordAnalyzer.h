#pragma once
// The word analyzer of one language: cuts OCR text (which has no spaces between words) into words
// and describes each word. Obtained through WordAnalyzers::ForLanguage.

#include "Core/Segmentation/AnalyzedWord.h"

#include <QString>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Segmentation {

class AnalyzerModel;

class IWordAnalyzer {
public:
    virtual ~IWordAnalyzer() = default;

    // The analyzer's downloadable data pack; the same object for the life of the process.
    virtual const AnalyzerModel& Model() const = 0;

    // The words of `text` in text order; spans do not overlap and lie inside the text (parts of the
    // text may lie outside every word). Nothing (nullopt) when the model is not installed, when
    // opening it failed earlier, or when the analysis failed; the analyzer reports failures itself.
    // An empty list is an answer: the text has no words. Never throws. Thread-safe: calls are
    // serialised by the analyzer.
    virtual std::optional<std::vector<AnalyzedWord>> Analyze(const QString& text) = 0;

    // Releases the opened model (closes and unmaps its files) and forgets an earlier opening
    // failure, so that the next Analyze opens the model again. Waits for an analysis under way.
    // Thread-safe. Callers unload before deleting the model.
    virtual void Unload() = 0;
};

}  // namespace Lexiwand::Core::Segmentation
