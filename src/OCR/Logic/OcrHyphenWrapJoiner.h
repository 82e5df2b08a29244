#pragma once
// Marks words that a line wrap cut at a hyphen: the last word of a line ending in "-" (U+2010,
// U+2011), followed by a line starting with a lower-case letter (or capitals after capitals), gets
// ContinuesOnNextLine, so texts and contexts join the halves again. No join across a hard break.

#include "OCR/Models/OcrResult.h"

#include <optional>
#include <vector>

namespace Lexiwand::OCR::Logic {

class OcrHyphenWrapJoiner {
public:
    // The same result when nothing changed; otherwise a new one sharing the unchanged paragraphs.
    static Models::OcrResult Join(const Models::OcrResult& result);
    static std::optional<std::vector<Models::OcrLine>> JoinParagraph(const std::vector<Models::OcrLine>& lines);
    static bool IsWrapped(const QString& before, const QString& after);
};

// Rebuilds the paragraphs for which `rewrite` answers new lines; the same result when none does.
// Shared by the post-processing steps.
template <typename Rewrite>
Models::OcrResult RewriteParagraphs(const Models::OcrResult& result, Rewrite&& rewrite) {
    std::vector<Models::OcrParagraph> paragraphs;
    bool changed = false;
    const auto& source = result.Paragraphs();
    for (size_t i = 0; i < source.size(); ++i) {
        std::optional<std::vector<Models::OcrLine>> lines = rewrite(source[i]);
        if (!lines) continue;
        if (!changed) {
            paragraphs.assign(source.begin(), source.end());
            changed = true;
        }
        Models::OcrParagraph::Fields fields = source[i].Stored();
        fields.Lines = std::make_shared<const std::vector<Models::OcrLine>>(std::move(*lines));
        paragraphs[i] = Models::OcrParagraph(std::move(fields));
    }
    if (!changed) return result;
    Models::OcrResult::Fields fields = result.Stored();
    fields.Paragraphs = std::make_shared<const std::vector<Models::OcrParagraph>>(std::move(paragraphs));
    return Models::OcrResult(std::move(fields));
}

}  // namespace Lexiwand::OCR::Logic
