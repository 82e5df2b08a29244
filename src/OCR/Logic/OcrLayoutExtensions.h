#pragma once
// What the overlay needs of a recognised screen where the user pointed: the word under the point,
// the context of a word or selected phrase as HTML (OcrWordContext), and the on-screen boxes.
//
// Pure functions of immutable inputs; safe on worker threads. Words passed in must come from the
// same result; a word whose line or paragraph the result does not hold gets no context (nullopt)
// rather than an error.

#include "OCR/Models/OcrResult.h"
#include "OCR/Models/OcrWordContext.h"
#include "Platform/CancellationToken.h"

#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

namespace Lexiwand::OCR::Logic {

class OcrLayoutExtensions {
public:
    // (LineIndex, WordIndex) of the words to underline.
    using Targets = std::set<std::pair<int32_t, int32_t>>;

    // The first word (paragraphs, lines, words in order) whose rotated box holds the point, exactly:
    // no tolerance around it. Null when none; the pointer lives as long as the result. Throws
    // OperationCanceled when `cancellation` is requested (tested once per line spanning the point).
    static const Models::OcrWord* GetWordAtPoint(const Models::OcrResult& result, cv::Point2f point,
                                                 const Platform::CancellationToken& cancellation = {});

    // scale: image pixels per view unit (the overlay's DPI scale).
    static std::optional<Models::OcrWordContext> GetOcrWordContext(const Models::OcrResult& result,
                                                                   const Models::OcrWord& word, double scale);
    // selected: in any order; the first one decides the paragraph of the context.
    static std::optional<Models::OcrWordContext> GetOcrPhraseContext(const Models::OcrResult& result,
                                                                     std::span<const Models::OcrWord> selected,
                                                                     double scale);

    // The whole paragraph with the context sentences (at most 50 words, the target's sentence
    // always whole) in one <span> and the targets in <u>; readings as ruby when asked. Word texts
    // and readings are HTML-escaped.
    static QString BuildContextHtml(const Targets& targets, std::span<const Models::OcrLine> lines, bool withReadings);
    // Any word of the lines has a non-empty reading.
    static bool HasReadings(std::span<const Models::OcrLine> lines);

    struct SentenceInfo {
        std::vector<const Models::OcrWord*> Words;
        bool ContainsTarget = false;
        bool EndsWithPunctuation = false;  // its last word ends with "!", ".", ":" or "?"
        bool IsPhysicalEndOfLine = false;  // its last word is the last of its line
    };
    static std::vector<SentenceInfo> ParseSentences(const std::vector<const Models::OcrWord*>& words,
                                                    const Targets& targets);
    // (first, last) sentence of the context.
    static std::pair<size_t, size_t> CalculateContextRange(const std::vector<SentenceInfo>& sentences,
                                                           size_t maximumWords = 50);

    // The word's text without leading and trailing symbols and the box of what is left, in image
    // pixels (a removed symbol counts as 0.35 of a character).
    static std::pair<QString, cv::Rect2f> GetTrimmedWordAndRect(const Models::OcrWord& word,
                                                                std::span<const Models::OcrLine> lines);
    // The word's box reaching halfway into the gap to each neighbour (a pad at line ends) and
    // spanning the line's thickness plus 15 % each side; image pixels. The word's line must be
    // among `lines` (otherwise the word's own bounding rectangle comes back).
    static cv::Rect2f CalculateOcrWordViewBox(const Models::OcrWord& word, std::span<const Models::OcrLine> lines);
    // One word: taller than 1.5 × wide; more: the words advance further down than across.
    static bool IsLineVertical(const Models::OcrLine& line);
    // Even-odd crossing test.
    static bool IsPointInPolygon(cv::Point2f point, const std::array<cv::Point2f, 4>& corners);
};

}  // namespace Lexiwand::OCR::Logic
