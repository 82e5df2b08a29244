#pragma once
// Re-cuts the engine's words along the words a language's analyzer finds. Chinese and Japanese
// have no spaces, so the engine's words are single characters or arbitrary runs: each analyzer word
// becomes one OcrWord with its analysis, keeping the engine's pieces as its characters. A word that
// a line wrap cuts becomes one word per line, all but the last marked ContinuesOnNextLine.
//
// One analyzer call per paragraph. Analyzer spans are outside input: empty, out-of-range and
// overlapping or backward spans are dropped. A failed analysis leaves the paragraph as it was (the
// analyzer reports its own failures). Safe on any thread (the analyzer serialises itself).

#include "Core/Segmentation/IWordAnalyzer.h"
#include "OCR/Models/OcrResult.h"

#include <optional>
#include <vector>

namespace Lexiwand::OCR::Logic {

class OcrWordResegmenter {
public:
    // The same result when no paragraph changed; otherwise a new one sharing the unchanged ones.
    static Models::OcrResult Resegment(const Models::OcrResult& result, Core::Segmentation::IWordAnalyzer& analyzer);
    // The paragraph's new lines, or nothing when nothing changes.
    static std::optional<std::vector<Models::OcrLine>> ResegmentParagraph(const Models::OcrParagraph& paragraph,
                                                                          Core::Segmentation::IWordAnalyzer& analyzer);

    struct Box {
        int32_t Line = 0;  // position of the word's line in the paragraph
        const Models::OcrWord* Word = nullptr;
        int32_t Start = 0;  // UTF-16 offset of the word in the paragraph text
        int32_t End = 0;    // offset just after it
    };
    // Minimum-area rectangle around every corner of the words of boxes first..last.
    static cv::RotatedRect Union(const std::vector<Box>& boxes, size_t first, size_t last);
};

}  // namespace Lexiwand::OCR::Logic
