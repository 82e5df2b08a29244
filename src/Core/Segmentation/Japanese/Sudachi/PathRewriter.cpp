/*
 * Edits the node vector in place with two index-driven scans, one for numerals and one for
 * katakana, which both end in Concat. The numeral scan feeds nodes to one NumericParser, cleared
 * at the start of a run, and ConcatNumeric takes the value from it; the katakana scan grows a
 * range around one node and needs no parser. A join shortens the vector, so both scans reset their
 * index after it.
 */
#include "Core/Segmentation/Japanese/Sudachi/PathRewriter.h"

#include "Core/Segmentation/Japanese/Sudachi/NumericParser.h"

#include <algorithm>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

namespace {
using Error = NumericParser::Error;

// Feeds the node's normalized form to the parser; false at the first character it refuses.
bool Feed(NumericParser& parser, const QString& text) {
    return std::all_of(text.begin(), text.end(), [&](QChar c) { return parser.Append(c); });
}

// Whether `text` is the one character `c` (cheaper than == with a literal, which measures it first).
bool IsOnly(const QString& text, char16_t c) { return text.size() == 1 && text.front() == QChar(c); }

// Done's failure is forgiven only when path[index] is nothing but the mark the error names,
// because leaving out that one node then removes the mark from the run.
bool EndsWithMark(const std::vector<PathNode>& path, int index, Error error) {
    const QString& form = path[index].Info.NormalizedForm();
    return (error == Error::Comma && IsOnly(form, u',')) || (error == Error::Point && IsOnly(form, u'.'));
}
}  // namespace

void PathRewriter::JoinNumerics(const InputText& input, std::vector<PathNode>& path) const {
    NumericParser parser;
    int runStart = -1;
    bool commaIsDigit = true;
    bool pointIsDigit = true;
    for (int k = 0; k < static_cast<int>(path.size()); ++k) {
        // A copy, because ConcatNumeric may replace or erase nodes before the checks at the end of
        // the loop body read it.
        const QString form = path[k].Info.NormalizedForm();
        const CategoryType types = input.CategoryOfRange(path[k].Begin, path[k].End);
        const bool numeric = (types & (Categories::Numeric | Categories::KanjiNumeric)) ||
                             (commaIsDigit && IsOnly(form, u',')) || (pointIsDigit && IsOnly(form, u'.'));
        if (numeric) {
            if (runStart < 0) {
                parser.Clear();
                runStart = k;
            }
            if (!Feed(parser, form)) {
                // A misplaced comma or point: scan the run again with that mark as a non-digit.
                if (parser.ErrorState() == Error::Comma) {
                    commaIsDigit = false;
                    // One before the run, since the loop's step adds one. The flag stays false
                    // through the rescan, so the comma's form no longer makes it part of the run.
                    k = runStart - 1;
                } else if (parser.ErrorState() == Error::Point) {
                    pointIsDigit = false;
                    k = runStart - 1;
                }
                runStart = -1;
            }
            continue;
        }
        if (runStart >= 0) {
            if (parser.Done()) {
                ConcatNumeric(path, runStart, k, parser);
                // After a join the node that ended the run stands at runStart + 1; it has been
                // looked at already, so the step moves past it.
                k = runStart + 1;
            } else if (EndsWithMark(path, k - 1, parser.ErrorState())) {
                ConcatNumeric(path, runStart, k - 1, parser);
                // Here the trailing mark keeps its own node at runStart + 1, which puts the node
                // that ended the run at runStart + 2.
                k = runStart + 2;
            }
            runStart = -1;
        }
        if (!IsOnly(form, u',')) commaIsDigit = true;
        if (!IsOnly(form, u'.')) pointIsDigit = true;
    }
    // A run that reaches the end of the path meets no later node to close it, so it is closed
    // below.
    if (runStart < 0) return;
    const int last = static_cast<int>(path.size()) - 1;
    if (parser.Done()) {
        ConcatNumeric(path, runStart, last + 1, parser);
    } else if (EndsWithMark(path, last, parser.ErrorState())) {
        ConcatNumeric(path, runStart, last, parser);
    }
}

void PathRewriter::ConcatNumeric(std::vector<PathNode>& path, int begin, int end, NumericParser& parser) const {
    if (path[begin].Info.PosId != m_numeralPosId) return;
    const QString value = parser.Value();
    if (end - begin > 1 || value != path[begin].Info.NormalizedForm()) Concat(path, begin, end, m_numeralPosId, value);
}

bool PathRewriter::IsKatakana(const InputText& input, const PathNode& node) {
    return (input.CategoryOfRange(node.Begin, node.End) & Categories::Katakana) != 0;
}

void PathRewriter::JoinKatakanaOovs(const InputText& input, std::vector<PathNode>& path) const {
    constexpr int kMinimumLength = 3;
    for (int i = 0; i < static_cast<int>(path.size()); ++i) {
        const PathNode& node = path[i];
        // A join starts only at a katakana node that is unknown or shorter than three code points.
        // A known word of four does not start one, but a neighbour that does can still absorb it.
        if (!(node.IsOov() || node.End - node.Begin < kMinimumLength) || !IsKatakana(input, node)) continue;
        int begin = i;
        while (begin > 0 && IsKatakana(input, path[begin - 1])) --begin;
        int end = i + 1;
        while (end < static_cast<int>(path.size()) && IsKatakana(input, path[end])) ++end;
        while (begin < end && (input.Categories[path[begin].Begin] & Categories::NoOovBow)) ++begin;
        if (end - begin > 1) {
            Concat(path, begin, end, m_commonNounPosId, std::nullopt);
            // The loop's step moves on to the node after the joined one.
            i = begin;
        }
    }
}

void PathRewriter::Concat(std::vector<PathNode>& path, int begin, int end, uint16_t posId,
                          const std::optional<QString>& normalizedForm) {
    QString surface, reading, dictionaryForm;
    int32_t byteLength = 0;
    uint32_t largestWordId = 0;
    for (int k = begin; k < end; ++k) {
        const WordInfo& info = path[k].Info;
        surface += info.Surface;
        reading += info.RawReading;
        dictionaryForm += info.RawDictionaryForm;
        byteLength += info.HeadWordByteLength;
        largestWordId = std::max(largestWordId, path[k].WordId);
    }
    PathNode joined;
    joined.Begin = path[begin].Begin;
    joined.End = path[end - 1].End;
    joined.Info.Surface = surface;
    joined.Info.HeadWordByteLength = byteLength;
    joined.Info.PosId = posId;
    joined.Info.DictionaryFormWordId = -1;
    if (normalizedForm) {
        joined.Info.RawNormalizedForm = *normalizedForm;
        joined.Info.RawDictionaryForm = dictionaryForm;
        joined.Info.RawReading = reading;
        joined.WordId = kNoWordId;
    } else {
        joined.Info.RawNormalizedForm = surface;
        joined.Info.RawDictionaryForm = surface;
        // Unknown ids lie at or above kOovWordIdBase, so the largest id shows whether at least one
        // piece was unknown; the joined word then counts as unknown too.
        joined.WordId = largestWordId >= kOovWordIdBase ? largestWordId : 0x0FFFFFFF;
    }
    // The joined node is complete by now, so its sources can go: the tail is erased and the first
    // slot overwritten, which shortens the path by end - begin - 1.
    path.erase(path.begin() + begin + 1, path.begin() + end);
    path[begin] = std::move(joined);
}

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
