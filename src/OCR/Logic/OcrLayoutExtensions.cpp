/*
 * Turns recognised lines into what a lookup needs: the word under a point, the text around it as
 * HTML, and its boxes. GetWordAtPoint picks a word; the two context builders find its paragraph
 * through its line index and let FillContext write the HTML. That HTML comes from splitting the
 * paragraph into sentences, choosing a range around the target, then one pass over the words.
 * Geometry stays in image pixels until ToView divides by the scale as the last step. Word pointers
 * point into the caller's result, which must outlive them.
 */
#include "OCR/Logic/OcrLayoutExtensions.h"

#include "Extensions/StringExtensions.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <map>

namespace Lexiwand::OCR::Logic {

using Models::OcrLine;
using Models::OcrWord;
using Models::OcrWordContext;

namespace {

cv::Rect2f ToFloat(const cv::Rect& r) {
    return cv::Rect2f(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                      static_cast<float>(r.height));
}

// Image pixels to view units: at scale 1.5 a 150 pixel wide box becomes 100 wide. The scale must
// not be zero.
cv::Rect2f ToView(const cv::Rect2f& r, double scale) {
    return cv::Rect2f(static_cast<float>(r.x / scale), static_cast<float>(r.y / scale),
                      static_cast<float>(r.width / scale), static_cast<float>(r.height / scale));
}

// Compares the stored LineIndex, which need not be the line's position in the span: a paragraph's
// lines can start at any index. Null when no line carries it.
const OcrLine* FindLine(std::span<const OcrLine> lines, int32_t lineIndex) {
    for (const OcrLine& line : lines)
        if (line.LineIndex() == lineIndex) return &line;
    return nullptr;
}

// Only the last character counts, so a mark followed by a closing quote or bracket does not end
// the sentence.
bool EndsSentence(const QString& text) {
    if (text.isEmpty()) return false;
    const QChar last = text.back();
    return last == u'!' || last == u'.' || last == u':' || last == u'?';
}

// Screen text must not become markup in cards and Anki fields.
QString Escaped(const QString& text) {
    // One pass over the source characters, so the "&" of an entity just written is not escaped a
    // second time.
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

// The context paragraph and its lines for a word, when the result holds them.
const Models::OcrParagraph* ParagraphOf(const Models::OcrResult& result, const OcrWord& word) {
    const OcrLine* line = result.GetLineByIndex(word.LineIndex());
    return line ? result.GetParagraphById(line->ParagraphId()) : nullptr;
}

// ContextReadingHtml is filled only when some word of the paragraph has a reading; otherwise it
// keeps its initial value.
void FillContext(OcrWordContext& context, const OcrLayoutExtensions::Targets& targets,
                 const Models::OcrParagraph& paragraph) {
    const auto& lines = paragraph.Lines();
    context.ContextHtml = OcrLayoutExtensions::BuildContextHtml(targets, lines, false).trimmed();
    if (OcrLayoutExtensions::HasReadings(lines))
        context.ContextReadingHtml = OcrLayoutExtensions::BuildContextHtml(targets, lines, true).trimmed();
    context.ContextBoundingRect = paragraph.BoundingRect();
}

}  // namespace

// Narrows in three steps: the line's vertical band, the word's upright box, then its rotated
// outline. The first hit in paragraph and line order wins. The pointer is valid only as long as
// `result`; null means no word lies there.
const OcrWord* OcrLayoutExtensions::GetWordAtPoint(const Models::OcrResult& result, cv::Point2f p,
                                                   const Platform::CancellationToken& cancellation) {
    for (const Models::OcrParagraph& paragraph : result.Paragraphs()) {
        for (const OcrLine& line : paragraph.Lines()) {
            const cv::Rect& l = line.BoundingRect();
            if (p.y < static_cast<float>(l.y) || p.y > static_cast<float>(l.y + l.height)) continue;
            cancellation.ThrowIfCancellationRequested();
            for (const OcrWord& word : line.Words()) {
                const cv::Rect& b = word.BoundingRect();
                if (p.x < static_cast<float>(b.x) || p.x > static_cast<float>(b.x + b.width) ||
                    p.y < static_cast<float>(b.y) || p.y > static_cast<float>(b.y + b.height))
                    continue;
                // The upright box of a slanted word also covers corners outside the word, where a
                // neighbour may lie, so the rotated outline decides.
                if (IsPointInPolygon(p, Models::CornersOf(word.RotatedRect()))) return &word;
            }
        }
    }
    return nullptr;
}

// Even-odd rule: counts the edges that a ray from p towards larger x crosses; an odd count means
// inside. For a square from 0 to 10 and p = (5, 5), only the edge at x = 10 lies to the right, so
// one flip gives true.
bool OcrLayoutExtensions::IsPointInPolygon(cv::Point2f p, const std::array<cv::Point2f, 4>& corners) {
    bool inside = false;
    for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        const cv::Point2f& a = corners[i];
        const cv::Point2f& b = corners[j];
        // The two y comparisons treat an edge as half-open, so a corner shared by two edges is not
        // counted twice. They also reject horizontal edges before the division, where b.y - a.y
        // would be zero.
        if ((p.y < a.y) != (p.y < b.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// Gives nullopt when the word's line or paragraph is not in `result`. WordViewBoxRect is the plain
// recognised box, while TrimmedWordViewBoxRect starts from the padded box of
// CalculateOcrWordViewBox, so the trimmed one can be the larger.
std::optional<OcrWordContext> OcrLayoutExtensions::GetOcrWordContext(const Models::OcrResult& result,
                                                                     const OcrWord& word, double scale) {
    const Models::OcrParagraph* paragraph = ParagraphOf(result, word);
    if (!paragraph) return std::nullopt;
    OcrWordContext context;
    context.Word = word;
    const auto [trimmed, trimmedBox] = GetTrimmedWordAndRect(word, paragraph->Lines());
    context.TrimmedWord = trimmed;
    FillContext(context, {{word.LineIndex(), word.WordIndex()}}, *paragraph);
    context.WordViewBoxRect = ToView(ToFloat(word.BoundingRect()), scale);
    context.TrimmedWordViewBoxRect = ToView(trimmedBox, scale);
    return context;
}

// The selection may come in any order, but its first element as given chooses the paragraph,
// before sorting. Nullopt for an empty selection or when that paragraph is not found.
std::optional<OcrWordContext> OcrLayoutExtensions::GetOcrPhraseContext(const Models::OcrResult& result,
                                                                       std::span<const OcrWord> selected, double scale) {
    if (selected.empty()) return std::nullopt;
    const Models::OcrParagraph* paragraph = ParagraphOf(result, selected.front());
    if (!paragraph) return std::nullopt;
    // Reading order is the line's position within the paragraph, which can differ from the order
    // of the line indexes. Words on lines outside the paragraph get INT_MAX and sort to the end.
    std::map<int32_t, int32_t> linePosition;
    for (size_t i = 0; i < paragraph->Lines().size(); ++i)
        linePosition.emplace(paragraph->Lines()[i].LineIndex(), static_cast<int32_t>(i));
    auto position = [&](const OcrWord& w) {
        const auto it = linePosition.find(w.LineIndex());
        return it == linePosition.end() ? INT_MAX : it->second;
    };
    std::vector<OcrWord> sorted(selected.begin(), selected.end());
    std::stable_sort(sorted.begin(), sorted.end(), [&](const OcrWord& a, const OcrWord& b) {
        return std::make_tuple(position(a), a.LineIndex(), a.WordIndex(), a.CharacterIndex()) <
               std::make_tuple(position(b), b.LineIndex(), b.WordIndex(), b.CharacterIndex());
    });

    OcrWordContext context;
    context.Word = sorted.front();
    // Trimming runs on the joined phrase, so symbols are cut at its two ends and not at each word.
    context.TrimmedWord = Extensions::StringExtensions::TrimSpecialSymbolsAndGetCounts(OcrLine::JoinWords(sorted)).Text;
    int minX = INT_MAX, minY = INT_MAX, maxRight = INT_MIN, maxBottom = INT_MIN;
    Targets targets;
    for (const OcrWord& w : sorted) {
        const cv::Rect& b = w.BoundingRect();
        minX = std::min(minX, b.x);
        minY = std::min(minY, b.y);
        maxRight = std::max(maxRight, b.x + b.width);
        maxBottom = std::max(maxBottom, b.y + b.height);
        targets.emplace(w.LineIndex(), w.WordIndex());
    }
    const cv::Rect2f box(static_cast<float>(minX), static_cast<float>(minY), static_cast<float>(maxRight - minX),
                         static_cast<float>(maxBottom - minY));
    // A phrase gets one box, the union of its words, for both fields; unlike a single word it is
    // neither padded nor cut to the trimmed text.
    context.WordViewBoxRect = context.TrimmedWordViewBoxRect = ToView(box, scale);
    FillContext(context, targets, *paragraph);
    return context;
}

bool OcrLayoutExtensions::HasReadings(std::span<const OcrLine> lines) {
    for (const OcrLine& line : lines)
        for (const OcrWord& word : line.Words())
            if (word.Analysis() && !word.Analysis()->Reading.isEmpty()) return true;
    return false;
}

// Each word lands in exactly one sentence, in the given order; BuildContextHtml relies on that to
// count along `words`. The last word closes its sentence even without punctuation, so no words are
// lost. No words give no sentences.
std::vector<OcrLayoutExtensions::SentenceInfo> OcrLayoutExtensions::ParseSentences(
    const std::vector<const OcrWord*>& words, const Targets& targets) {
    std::vector<SentenceInfo> sentences;
    SentenceInfo current;
    for (size_t i = 0; i < words.size(); ++i) {
        const OcrWord& word = *words[i];
        current.Words.push_back(&word);
        if (targets.contains({word.LineIndex(), word.WordIndex()})) current.ContainsTarget = true;
        const bool punctuation = EndsSentence(word.Text());
        const bool last = i + 1 == words.size();
        if (!punctuation && !last) continue;
        current.EndsWithPunctuation = punctuation;
        // True when the next word sits on another line or there is none; BuildContextHtml uses it
        // to choose between a line break and a space.
        current.IsPhysicalEndOfLine = last || words[i + 1]->LineIndex() != word.LineIndex();
        sentences.push_back(std::move(current));
        current = SentenceInfo{};
    }
    return sentences;
}

// Returns an inclusive range of sentence indexes, grown from the first sentence with a target by
// whole neighbours, one before and one after per round, while the word total fits. With sizes 4,
// 5, 3 (target), 2 and a limit of 10, the total goes 3, 8, 10; the 4 no longer fits, so the result
// is {1, 3}. A target sentence at or over the limit stands alone.
std::pair<size_t, size_t> OcrLayoutExtensions::CalculateContextRange(const std::vector<SentenceInfo>& sentences,
                                                                     size_t maximumWords) {
    const auto target = std::find_if(sentences.begin(), sentences.end(),
                                     [](const SentenceInfo& s) { return s.ContainsTarget; });
    // Without a target the range is the whole text; for no sentences it is {0, 0}, which a caller
    // must not use as an index.
    if (target == sentences.end()) return {0, sentences.empty() ? 0 : sentences.size() - 1};
    const size_t t = static_cast<size_t>(target - sentences.begin());
    size_t total = sentences[t].Words.size();
    if (total >= maximumWords) return {t, t};
    size_t first = t, last = t;
    // A side that does not fit is tried again next round, but the total only grows, so the loop
    // ends once neither side can be added.
    for (bool grew = true; grew;) {
        grew = false;
        if (first >= 1 && total + sentences[first - 1].Words.size() <= maximumWords) {
            total += sentences[--first].Words.size();
            grew = true;
        }
        if (last + 1 < sentences.size() && total + sentences[last + 1].Words.size() <= maximumWords) {
            total += sentences[++last].Words.size();
            grew = true;
        }
    }
    return {first, last};
}

// Writes every sentence of `lines`; the range from CalculateContextRange only decides where the
// <span> opens and closes. Targets are underlined, and with `withReadings` analysed words become
// <ruby> with their reading in <rt>.
QString OcrLayoutExtensions::BuildContextHtml(const Targets& targets, std::span<const OcrLine> lines,
                                              bool withReadings) {
    std::vector<const OcrWord*> words;
    for (const OcrLine& line : lines)
        for (const OcrWord& word : line.Words()) words.push_back(&word);
    if (words.empty()) return QStringLiteral("");
    const std::vector<SentenceInfo> sentences = ParseSentences(words, targets);
    const auto [first, last] = CalculateContextRange(sentences);

    // The halves of a word cut by a line wrap share the whole word's analysis: its reading is
    // written once, over both halves.
    auto halvesOfOneWord = [](const OcrWord* a, const OcrWord* b) {
        return a && b && a->ContinuesOnNextLine() && a->Analysis() && b->Analysis() &&
               a->Analysis()->Surface == b->Analysis()->Surface && a->Analysis()->Reading == b->Analysis()->Reading;
    };
    auto isTarget = [&](const OcrWord& w) { return targets.contains({w.LineIndex(), w.WordIndex()}); };
    QString html;
    // Runs on across sentences, unlike j, so `previous` and `next` also see the neighbour beyond a
    // sentence end.
    size_t k = 0;  // the word's place in `words`
    bool rubyOpen = false;
    for (size_t i = 0; i < sentences.size(); ++i) {
        const SentenceInfo& sentence = sentences[i];
        if (i == first) html += QStringLiteral("<span>");
        for (size_t j = 0; j < sentence.Words.size(); ++j, ++k) {
            const OcrWord& w = *sentence.Words[j];
            const OcrWord* previous = k > 0 ? words[k - 1] : nullptr;
            const OcrWord* next = k + 1 < words.size() ? words[k + 1] : nullptr;
            // The hyphen of a wrapped word is dropped here and no space follows a word that
            // continues, so "exam-" and "ple" come out as "example".
            const QString text = Escaped(w.EndsWithWrapHyphen() ? w.Text().left(w.Text().size() - 1) : w.Text());
            const bool target = isTarget(w);
            const bool reading = withReadings && w.Analysis() && !w.Analysis()->Reading.isEmpty();
            const QString marked = target ? QStringLiteral("<u>") + text + QStringLiteral("</u>") : text;
            // The analysis is not null here: the ruby was opened only after halvesOfOneWord had
            // checked both halves.
            if (rubyOpen) {  // the second half; underlines stay inside the ruby
                html += marked + QStringLiteral("<rt>") + Escaped(w.Analysis()->Reading) + QStringLiteral("</rt></ruby>");
                rubyOpen = false;
            } else if (reading && halvesOfOneWord(&w, next)) {
                // Left open for the next word to close. With both halves targeted, this yields
                // <ruby><u>exam</u><u>ple</u><rt>…, and the final replacement merges the two
                // underlines.
                html += QStringLiteral("<ruby>") + marked;
                rubyOpen = true;
            } else if (reading && !halvesOfOneWord(previous, &w)) {
                // The test against the previous word keeps a further piece of an already annotated
                // word from getting the reading again; it falls through to plain text.
                html += (target ? QStringLiteral("<u><ruby>") : QStringLiteral("<ruby>")) + text + QStringLiteral("<rt>") +
                        Escaped(w.Analysis()->Reading) +
                        (target ? QStringLiteral("</rt></ruby></u>") : QStringLiteral("</rt></ruby>"));
            } else {
                html += marked;
            }
            // Space-less scripts (Chinese, Japanese, Thai) get no space between their words.
            if (j + 1 < sentence.Words.size() && !w.ContinuesOnNextLine() &&
                OcrLine::NeedsSpace(w.Text(), sentence.Words[j + 1]->Text()))
                html += u' ';
        }
        if (i == last) html += QStringLiteral("</span>");
        if (i + 1 < sentences.size()) {
            // A line break is kept only where a finished sentence also ends its line. A wrap
            // inside a sentence, or a sentence ending mid-line, gives a space or nothing,
            // depending on the scripts.
            if (sentence.EndsWithPunctuation && sentence.IsPhysicalEndOfLine)
                html += QStringLiteral("\r\n");
            else if (OcrLine::NeedsSpace(sentence.Words.back()->Text(), sentences[i + 1].Words.front()->Text()))
                html += u' ';
        }
    }
    // Drops underlines around nothing but white space and joins neighbouring ones: "<u>big</u>
    // <u>dog</u>" becomes "<u>big dog</u>". Only one group takes part in a match, so "\1\2" puts
    // back just the white space. Tags in the screen text cannot match, as Escaped has replaced
    // their brackets.
    static const QRegularExpression kUnderlines(QStringLiteral("<u>(\\s*)</u>|</u>(\\s*)<u>"));
    return html.replace(kUnderlines, QStringLiteral("\\1\\2"));
}

std::pair<QString, cv::Rect2f> OcrLayoutExtensions::GetTrimmedWordAndRect(const OcrWord& word,
                                                                          std::span<const OcrLine> lines) {
    const auto trimmed = Extensions::StringExtensions::TrimSpecialSymbolsAndGetCounts(word.Text());
    const cv::Rect2f box = CalculateOcrWordViewBox(word, lines);
    // A word made up of symbols alone keeps its full text and box, so the caller does not get an
    // empty word.
    if (trimmed.Text.isEmpty() || (trimmed.Leading == 0 && trimmed.Trailing == 0)) return {word.Text(), box};
    const OcrLine* line = FindLine(lines, word.LineIndex());
    const bool vertical = line && IsLineVertical(*line);
    const double units = trimmed.Text.size() + 0.35 * (trimmed.Leading + trimmed.Trailing);
    const double lead = 0.35 * trimmed.Leading, trail = 0.35 * trimmed.Trailing;
    cv::Rect2f cut = box;
    if (!vertical) {
        const double w = box.width;
        cut.x = static_cast<float>(box.x + lead * w / units);
        cut.width = static_cast<float>(w - lead * w / units - trail * w / units);
    } else {
        // In a vertical line the characters run downwards, so the cut is taken from top and
        // bottom.
        const double h = box.height;
        cut.y = static_cast<float>(box.y + lead * h / units);
        cut.height = static_cast<float>(h - lead * h / units - trail * h / units);
    }
    return {trimmed.Text, cut};
}

// Widens the word's box along the line by half the gap to each neighbour, so adjacent boxes meet
// without overlapping; at a line end it adds 15% of the line's thickness. Example: line height 20,
// word from x 100 to 140, previous word ending at 90, none after: left 5, right 3, width 48,
// height 26. Still in image pixels, despite the name. Without its line the word keeps its plain
// box.
cv::Rect2f OcrLayoutExtensions::CalculateOcrWordViewBox(const OcrWord& word, std::span<const OcrLine> lines) {
    const OcrLine* line = FindLine(lines, word.LineIndex());
    const cv::Rect2f b = ToFloat(word.BoundingRect());
    if (!line) return b;
    const cv::Rect2f l = ToFloat(line->BoundingRect());
    const auto& words = line->Words();
    const int32_t wordIndex = word.WordIndex();
    const bool inLine = wordIndex >= 0 && static_cast<size_t>(wordIndex) < words.size();
    const OcrWord* source = inLine ? &words[static_cast<size_t>(wordIndex)] : nullptr;
    const int32_t c = word.CharacterIndex();
    // With a valid character index the word stands for one character of `source`, and its
    // neighbours are characters too. The first and last character fall back to the neighbouring
    // words.
    const bool isCharacter = c >= 0 && source && static_cast<size_t>(c) < source->Characters().size();

    std::optional<cv::Rect2f> previous, next;
    if (isCharacter && c > 0)
        previous = ToFloat(Models::BoundingRectOf(source->Characters()[static_cast<size_t>(c - 1)].RotatedRect));
    else if (wordIndex > 0 && static_cast<size_t>(wordIndex - 1) < words.size())
        previous = ToFloat(words[static_cast<size_t>(wordIndex - 1)].BoundingRect());
    if (isCharacter && static_cast<size_t>(c) + 1 < source->Characters().size())
        next = ToFloat(Models::BoundingRectOf(source->Characters()[static_cast<size_t>(c + 1)].RotatedRect));
    else if (wordIndex >= 0 && static_cast<size_t>(wordIndex) + 1 < words.size())
        next = ToFloat(words[static_cast<size_t>(wordIndex + 1)].BoundingRect());

    if (!IsLineVertical(*line)) {
        const float pad = 0.15f * l.height;
        // Recognised boxes can overlap; the clamp keeps a negative gap from shrinking the word.
        const float left = previous ? std::max(0.0f, (b.x - (previous->x + previous->width)) * 0.5f) : pad;
        const float right = next ? std::max(0.0f, (next->x - (b.x + b.width)) * 0.5f) : pad;
        const float width = b.width + left + right;
        const float height = l.height + 2 * pad;
        // Centred on the word's own middle, so the box follows a word that sits higher or lower in
        // a slanted line; the vertical case below centres on the line instead.
        return cv::Rect2f(b.x - left, b.y + b.height * 0.5f - height * 0.5f, width, height);
    }
    const float pad = 0.15f * l.width;
    const float top = previous ? std::max(0.0f, (b.y - (previous->y + previous->height)) * 0.5f) : pad;
    const float bottom = next ? std::max(0.0f, (next->y - (b.y + b.height)) * 0.5f) : pad;
    const float height = b.height + top + bottom;
    const float width = l.width + 2 * pad;
    return cv::Rect2f(l.x + l.width * 0.5f - width * 0.5f, b.y - top, width, height);
}

// With two or more words, the larger distance between the first and last box decides; a tie counts
// as horizontal. A single word or an empty line has only its shape: 30 by 50 is vertical (50 >
// 45), 30 by 40 is not, so a lone, slightly tall character stays horizontal.
bool OcrLayoutExtensions::IsLineVertical(const OcrLine& line) {
    const auto& words = line.Words();
    if (words.size() <= 1) return line.BoundingRect().height > 1.5 * line.BoundingRect().width;
    const cv::Rect& first = words.front().BoundingRect();
    const cv::Rect& last = words.back().BoundingRect();
    return std::abs(last.x - first.x) < std::abs(last.y - first.y);
}

}  // namespace Lexiwand::OCR::Logic
