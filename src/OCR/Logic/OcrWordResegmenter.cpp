/*
 * Rebuilds the words of a paragraph along the boundaries an analyzer finds in its joined text.
 * BuildText joins the engine words and records the character range of each as a box; GroupSpans
 * ties the analyzer's spans to the boxes they touch. ResegmentParagraph then walks the boxes in
 * order, copying those outside the groups and turning each group into one word per line it
 * reaches. Boxes point to words of the input lines, so these must stay alive and unchanged during
 * the walk.
 */
#include "OCR/Logic/OcrWordResegmenter.h"

#include "OCR/Logic/OcrHyphenWrapJoiner.h"
#include "OCR/Logic/ParagraphTextExtractorHelper.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace Lexiwand::OCR::Logic {

using Core::Segmentation::AnalyzedWord;
using Models::OcrCharacter;
using Models::OcrLine;
using Models::OcrWord;

namespace {

// Analyzer words that belong together because they share boxes, with the inclusive range of box
// indexes they cover.
struct Group {
    std::vector<const AnalyzedWord*> Words;
    size_t FirstBox = 0;
    size_t LastBox = 0;
};

// The paragraph text as the analyzer sees it, and where each engine word lies in it.
QString BuildText(const std::vector<OcrLine>& lines, std::vector<OcrWordResegmenter::Box>& boxes) {
    const std::vector<bool> hard = ParagraphTextExtractorHelper::FindHardBreaks(lines);
    QString text;
    const OcrWord* previous = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && hard[i - 1]) {
            text += u'\n';
            // After a line feed no space is wanted, so the next word is treated as the first.
            previous = nullptr;
        }
        for (const OcrWord& word : lines[i].Words()) {
            // Separators are added before the start is taken, so they lie between boxes and belong
            // to none.
            if (previous && OcrLine::NeedsSpace(previous->Text(), word.Text())) text += u' ';
            const auto start = static_cast<int32_t>(text.size());
            boxes.push_back({static_cast<int32_t>(i), &word, start, start + static_cast<int32_t>(word.Text().size())});
            text += word.Text();
            previous = &word;
        }
    }
    return text;
}

// Analyzer spans in text order, with empty, out-of-range and overlapping ones left out.
std::vector<const AnalyzedWord*> UsableSpans(const std::vector<AnalyzedWord>& words, qsizetype textLength) {
    std::vector<const AnalyzedWord*> usable;
    int32_t end = 0;
    for (const AnalyzedWord& word : words) {
        // A dropped span does not move the end: of 0–4, 2–6 and 5–8, the second goes and the third
        // stays.
        if (word.Begin < end || word.End <= word.Begin || word.End > textLength) continue;
        usable.push_back(&word);
        end = word.End;
    }
    return usable;
}

std::vector<Group> GroupSpans(const std::vector<const AnalyzedWord*>& spans,
                              const std::vector<OcrWordResegmenter::Box>& boxes) {
    std::vector<Group> groups;
    for (const AnalyzedWord* span : spans) {
        std::optional<size_t> first, last;
        for (size_t b = 0; b < boxes.size(); ++b) {
            // Ranges are half-open: a box 0–5 and a span 5–6 do not meet.
            if (boxes[b].Start < span->End && span->Begin < boxes[b].End) {
                if (!first) first = b;
                last = b;
            }
        }
        // A span that covers only separators touches no box.
        if (!first) continue;
        // Spans that meet in one box are merged, so an engine word is not split: box 0–8 with
        // spans 0–3 and 3–8 gives one group. Groups therefore hold separate, rising box ranges,
        // which the walk in ResegmentParagraph relies on.
        if (!groups.empty() && groups.back().LastBox >= *first) {
            groups.back().Words.push_back(span);
            groups.back().LastBox = std::max(groups.back().LastBox, *last);
        } else {
            groups.push_back({{span}, *first, *last});
        }
    }
    return groups;
}

OcrWord RunWord(const QString& text, const std::vector<OcrWordResegmenter::Box>& boxes, const Group& group,
                size_t r, size_t j, int32_t lineIndex, int32_t wordIndex) {
    // The text is clipped to the group's spans, the rectangle is not: for a box "(word)" at 0–6
    // and a span 1–5 the text is "word" within the full box.
    const int32_t from = std::max(group.Words.front()->Begin, boxes[r].Start);
    const int32_t to = std::min(boxes[j].End, group.Words.back()->End);
    OcrWord::Fields fields;
    fields.Text = text.mid(from, std::max(0, to - from));
    // A lone box keeps its own rectangle, since a recomputed one could describe the same shape
    // with another angle and swapped sides.
    fields.RotatedRect = r == j ? boxes[r].Word->RotatedRect() : OcrWordResegmenter::Union(boxes, r, j);
    fields.LineIndex = lineIndex;
    fields.WordIndex = wordIndex;
    // One word holds one analysis, so a merged group gets none.
    if (group.Words.size() == 1) fields.Analysis = group.Words.front()->Analysis;
    // The run stopped before the group's last box, which happens only at a change of line.
    fields.ContinuesOnNextLine = j < group.LastBox;
    // Tests the whole group, not the run, so a part with a single box on its line also lists its
    // engine word.
    if (group.FirstBox != group.LastBox) {
        std::vector<OcrCharacter> characters;
        for (size_t b = r; b <= j; ++b) characters.push_back({boxes[b].Word->Text(), boxes[b].Word->RotatedRect()});
        fields.Characters = std::make_shared<const std::vector<OcrCharacter>>(std::move(characters));
    }
    return OcrWord(std::move(fields));
}

}  // namespace

Models::OcrResult OcrWordResegmenter::Resegment(const Models::OcrResult& result,
                                                Core::Segmentation::IWordAnalyzer& analyzer) {
    return RewriteParagraphs(result, [&](const Models::OcrParagraph& p) { return ResegmentParagraph(p, analyzer); });
}

std::optional<std::vector<OcrLine>> OcrWordResegmenter::ResegmentParagraph(const Models::OcrParagraph& paragraph,
                                                                           Core::Segmentation::IWordAnalyzer& analyzer) {
    const std::vector<OcrLine>& lines = paragraph.Lines();
    if (lines.empty()) return std::nullopt;
    std::vector<Box> boxes;
    const QString text = BuildText(lines, boxes);
    const bool anyLongWord = std::any_of(boxes.begin(), boxes.end(), [](const Box& b) { return b.End - b.Start > 1; });
    // A single box of at most one unit leaves nothing to join or cut.
    if (boxes.size() < 2 && !anyLongWord) return std::nullopt;
    const auto analysed = analyzer.Analyze(text);
    if (!analysed) return std::nullopt;
    const std::vector<Group> groups = GroupSpans(UsableSpans(*analysed, text.size()), boxes);
    if (groups.empty()) return std::nullopt;

    std::vector<std::vector<OcrWord>> words(lines.size());
    size_t g = 0;
    for (size_t b = 0; b < boxes.size();) {
        while (g < groups.size() && groups[g].LastBox < b) ++g;
        if (g == groups.size() || b < groups[g].FirstBox) {
            auto& lineWords = words[static_cast<size_t>(boxes[b].Line)];
            OcrWord::Fields fields = boxes[b].Word->Stored();
            // Renumbered because joins shorten the line: after boxes 0 and 1 become one word, box
            // 2 gets index 1.
            fields.WordIndex = static_cast<int32_t>(lineWords.size());
            lineWords.emplace_back(std::move(fields));
            ++b;
            continue;
        }
        // A run of the group's boxes on one line.
        size_t j = b;
        while (j < groups[g].LastBox && boxes[j + 1].Line == boxes[b].Line) ++j;
        auto& lineWords = words[static_cast<size_t>(boxes[b].Line)];
        // A box stores the line's position in the vector, while the new word takes the line's own
        // LineIndex, which need not be equal.
        const OcrLine& line = lines[static_cast<size_t>(boxes[b].Line)];
        lineWords.push_back(
            RunWord(text, boxes, groups[g], b, j, line.LineIndex(), static_cast<int32_t>(lineWords.size())));
        // The group stays current when it goes on: for boxes 3 to 5 with a line change after 4,
        // the first run is 3–4 and the next starts at 5.
        b = j + 1;
    }

    std::vector<OcrLine> rebuilt;
    rebuilt.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // The line's other stored fields are kept; only its word list is replaced.
        OcrLine::Fields fields = lines[i].Stored();
        fields.Words = std::make_shared<const std::vector<OcrWord>>(std::move(words[i]));
        rebuilt.emplace_back(std::move(fields));
    }
    return rebuilt;
}

cv::RotatedRect OcrWordResegmenter::Union(const std::vector<Box>& boxes, size_t first, size_t last) {
    std::vector<cv::Point2f> corners;
    corners.reserve((last - first + 1) * 4);
    for (size_t b = first; b <= last; ++b)
        for (const cv::Point2f& p : Models::CornersOf(boxes[b].Word->RotatedRect())) corners.push_back(p);
    // The smallest enclosing rectangle may be tilted, so it follows a slanted line more closely
    // than an upright one would.
    return cv::minAreaRect(corners);
}

}  // namespace Lexiwand::OCR::Logic
