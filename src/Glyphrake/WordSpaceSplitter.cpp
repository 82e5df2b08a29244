#include "Glyphrake/WordSpaceSplitter.h"

#include "Glyphrake/Numeric.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace Glyphrake {

namespace {

// The element at index count / 2 of the sorted values.
float UpperMedian(std::vector<float> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The middle value, or the mean of the two middle ones.
float Median(std::vector<float> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

float Pitch(const std::vector<int32_t>& c, float w) {
    const size_t n = c.size();
    return (c[n - 1] - c[0]) * w / static_cast<float>(n - 1);
}

bool IsLetter(const std::u16string& c) { return c.size() == 1 && u_isalpha(c[0]); }
bool IsDigit(const std::u16string& c) { return c.size() == 1 && u_isdigit(c[0]); }
bool IsOneOf(const std::u16string& c, std::u16string_view set) {
    return c.size() == 1 && set.find(c[0]) != std::u16string_view::npos;
}

// Letters whose ink reaches over the blank beside them (an f's hook, a t's bar, a diagonal's foot),
// so that the blank run next to them is narrower than the real gap.
constexpr std::u16string_view kReachRight = u"fjrtvwyAFPTVWXY7";
constexpr std::u16string_view kReachLeft = u"fjtvwxyAJTVWXY";
// Capitals whose diagonal sides narrow both of their blank runs.
constexpr std::u16string_view kDiagonalCapitals = u"AVWXY";
// How far such a letter's reach narrows a word gap, at most.
constexpr float kReachShare = 0.7f;

// The gap at place k (between chars[k] and chars[k + 1]) as wide as it would be without ink reaching over it.
float ReachCorrected(const std::vector<std::u16string>& chars, size_t k, float gap) {
    const bool reach = IsOneOf(chars[k], kReachRight) || IsOneOf(chars[k + 1], kReachLeft);
    return reach ? gap / kReachShare : gap;
}

// Whether the piece chars[from, to) may stand alone after a split that only the line's gap found: two
// characters or more, or one letter set off on every side by word gaps (`before`, `after`: those
// gaps, or infinity at a word's end). A capital cut from the rest of its word by a clipped stroke
// leaves a gap wider than a letter's but narrower than a typical word gap, so a capital needs gaps
// close to a typical word gap; the raw ones unless its sides are diagonal.
bool CanStandAlone(const std::vector<std::u16string>& chars, size_t from, size_t to, float before, float after,
                   float rawBefore, float rawAfter, float typicalWordGap) {
    if (to - from >= 2) return true;
    if (to - from != 1 || !(IsLetter(chars[from]) || IsDigit(chars[from]))) return false;
    if (!u_isupper(chars[from][0])) return true;
    const bool diagonal = IsOneOf(chars[from], kDiagonalCapitals);
    return std::min(diagonal ? before : rawBefore, diagonal ? after : rawAfter) >= 0.85f * typicalWordGap;
}

// Otsu's split of the sorted widths (the largest between-class variance): the first index of the
// wide kind, 0 when all widths are equal.
size_t OtsuSplit(const std::vector<float>& values) {
    const size_t n = values.size();
    double total = 0;
    for (float v : values) total += v;
    double below = 0, bestScore = -1;
    size_t split = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        below += values[i];
        if (values[i] == values[i + 1]) continue;
        const double w0 = static_cast<double>(i + 1) / n, w1 = 1 - w0;
        const double m0 = below / (i + 1), m1 = (total - below) / (n - i - 1);
        const double score = w0 * w1 * (m1 - m0) * (m1 - m0);
        if (score > bestScore) {
            bestScore = score;
            split = i + 1;
        }
    }
    return split;
}

// The split at the largest ratio between neighbouring sorted widths (the first of equals).
size_t LargestStepSplit(const std::vector<float>& values) {
    size_t split = 0;
    float best = 0;
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        const float ratio = values[i + 1] / std::max(values[i], 1.0f);
        if (ratio > best) {
            best = ratio;
            split = i + 1;
        }
    }
    return split;
}

}  // namespace

std::optional<InkProfile::Run> WordSpaceSplitter::TryFindRun(const InkProfile& profile, float centre, float radius) {
    const int from = std::max(0, ToInt32(std::floor(centre - radius)));
    const int to = std::min(profile.Width() - 1, ToInt32(std::ceil(centre + radius)));
    int best = -1;
    float bestDistance = 0;
    for (int x = from; x <= to; ++x) {
        if (profile.InkCounts()[x] != 0) continue;
        const float distance = std::abs(x + 0.5f - centre);
        if (best >= 0 && !(distance < bestDistance)) break;
        best = x;
        bestDistance = distance;
    }
    if (best < 0) return std::nullopt;
    return profile.BlankRunAt(best);
}

std::vector<InkProfile::Run> WordSpaceSplitter::ReportedSpaceRuns(const InkProfile& profile,
                                                                  const std::vector<std::vector<int32_t>>& words,
                                                                  float columnWidth, float leftEdge) {
    std::vector<InkProfile::Run> runs;
    if (words.size() < 2 || !profile.HasInk()) return runs;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i].empty() || words[i + 1].empty()) continue;
        const int a = words[i].back();
        const int b = words[i + 1].front();
        const float centre = ((a + b) * 0.5f + 0.5f) * columnWidth + leftEdge;
        const float radius = (b - a) * columnWidth;
        if (auto run = TryFindRun(profile, centre, radius)) runs.push_back(*run);
    }
    return runs;
}

float WordSpaceSplitter::MeasureReportedSpaces(const InkProfile& profile, const std::vector<std::vector<int32_t>>& words,
                                               float columnWidth, float leftEdge) {
    std::vector<float> widths;
    for (const InkProfile::Run& run : ReportedSpaceRuns(profile, words, columnWidth, leftEdge))
        widths.push_back(static_cast<float>(run.End - run.Start));
    return UpperMedian(widths);
}

WordSpaceSplitter::SpaceModel WordSpaceSplitter::MeasureLine(const InkProfile& profile,
                                                             const std::vector<std::vector<int32_t>>& words,
                                                             float columnWidth, float leftEdge) {
    SpaceModel model;
    std::vector<float> spaces;
    for (const InkProfile::Run& run : ReportedSpaceRuns(profile, words, columnWidth, leftEdge)) {
        spaces.push_back(static_cast<float>(run.End - run.Start));
        model.SpaceRunStarts.push_back(run.Start);
    }
    model.ReportedSpace = UpperMedian(spaces);
    std::vector<float> gaps;
    float span = 0;
    size_t places = 0;
    for (const std::vector<int32_t>& columns : words) {
        if (columns.size() < 2) continue;
        const std::vector<float> word = MeasureGaps(profile, columns, columnWidth, leftEdge, &model);
        gaps.insert(gaps.end(), word.begin(), word.end());
        span += (columns.back() - columns.front()) * columnWidth;
        places += columns.size() - 1;
    }
    const SpaceModel line = MeasureWordGaps(gaps, spaces, places == 0 ? 0 : span / static_cast<float>(places));
    model.WordGap = line.WordGap;
    model.TypicalWordGap = line.TypicalWordGap;
    model.CommonGap = line.CommonGap;
    return model;
}

std::vector<float> WordSpaceSplitter::MeasureGaps(const InkProfile& profile, const std::vector<int32_t>& c, float w,
                                                  float x0, const SpaceModel* line) {
    const size_t n = c.size();
    if (n < 2 || !profile.HasInk()) return {};
    const float pitch = Pitch(c, w);
    std::vector<float> gap(n - 1, 0.0f), distance(n - 1, 0.0f);
    int previous = -1;
    int previousStart = -1;
    for (size_t k = 0; k + 1 < n; ++k) {
        const float centre = ((c[k] + c[k + 1]) * 0.5f + 0.5f) * w + x0;
        const auto run = TryFindRun(profile, centre, pitch * 0.5f);
        if (!run) continue;
        if (line && (run->Start < profile.FirstInk() || run->End > profile.LastInk() + 1 ||
                     std::count(line->SpaceRunStarts.begin(), line->SpaceRunStarts.end(), run->Start) > 0))
            continue;
        distance[k] = std::abs((run->Start + run->End) * 0.5f - centre);
        if (previous >= 0 && previousStart == run->Start) {
            // Two places found the same run: the nearer one keeps it.
            if (distance[previous] <= distance[k]) continue;
            gap[previous] = 0;
        }
        gap[k] = static_cast<float>(run->End - run->Start);
        previous = static_cast<int>(k);
        previousStart = run->Start;
    }
    return gap;
}

WordSpaceSplitter::SpaceModel WordSpaceSplitter::MeasureWordGaps(const std::vector<float>& gaps,
                                                                 const std::vector<float>& spaces, float pitch) {
    SpaceModel none;
    if (gaps.size() < 3) return none;
    // Letter gaps are at least half of the places inside words; the upper half holds the word gaps
    // recognition missed, and the reported spaces show what a word gap looks like.
    const float median = Median(gaps);
    std::vector<float> values;
    for (float v : gaps)
        if (v >= median) values.push_back(v);
    for (float v : spaces)
        if (v >= median) values.push_back(v);
    std::sort(values.begin(), values.end());
    // Word gaps narrowed by reaching letters can fill the space between the kinds, so that Otsu's
    // split falls among the word gaps; then the largest step between neighbouring widths splits.
    const size_t n = values.size();
    size_t split = OtsuSplit(values);
    if (split == 0) return none;
    if (values[split] < 1.25f * values[split - 1]) {
        split = LargestStepSplit(values);
        if (split == 0 || values[split] < 1.3f * values[split - 1]) return none;
    }
    const float narrow = values[split - 1], wide = values[split];
    if (n - split < 2 && wide < 2.5f * std::max(narrow, 1.0f)) return none;
    // A word gap is wider than a third of a character and, where spaces were reported, close to them.
    float threshold = std::max({(narrow + wide) * 0.5f, 0.35f * pitch, 2.0f});
    if (!spaces.empty()) {
        std::vector<float> sorted = spaces;
        std::sort(sorted.begin(), sorted.end());
        threshold = std::max(threshold, 0.85f * sorted[(sorted.size() - 1) / 4]);
    }
    const auto wideInWords = std::count_if(gaps.begin(), gaps.end(), [threshold](float g) { return g >= threshold; });
    if (static_cast<size_t>(wideInWords) * 2 > gaps.size()) return none;
    std::vector<float> wider;
    for (float v : values)
        if (v >= threshold) wider.push_back(v);
    if (wider.empty()) return none;
    SpaceModel model;
    model.WordGap = threshold;
    model.TypicalWordGap = Median(wider);
    std::vector<float> letters;
    for (float v : gaps)
        if (v < threshold) letters.push_back(v);
    std::sort(letters.begin(), letters.end());
    model.CommonGap = letters.empty() ? 0 : letters[letters.size() * 2 / 3];
    return model;
}

int WordSpaceSplitter::FindSpaces(const InkProfile& profile, const std::vector<int32_t>& columns, float columnWidth,
                                  float leftEdge, float reportedSpace, std::vector<int>& positions) {
    SpaceModel model;
    model.ReportedSpace = reportedSpace;
    return FindSpaces(profile, columns, {}, columnWidth, leftEdge, model, positions);
}

int WordSpaceSplitter::FindSpaces(const InkProfile& profile, const std::vector<int32_t>& c,
                                  const std::vector<std::u16string>& chars, float w, float x0, const SpaceModel& model,
                                  std::vector<int>& positions) {
    positions.clear();
    const int n = static_cast<int>(c.size());
    const bool useLineGap = model.WordGap > 0 && chars.size() == c.size();
    if (n < (useLineGap ? 2 : 4) || !profile.HasInk()) return 0;
    const float pitch = Pitch(c, w);
    const std::vector<float> gap = MeasureGaps(profile, c, w, x0);
    const std::vector<float> inner = useLineGap ? MeasureGaps(profile, c, w, x0, &model) : gap;
    const float fixed = std::max(std::max(pitch * 0.15f, profile.Height() * 0.25f),
                                 std::max(UpperMedian(gap) * 2.5f, model.ReportedSpace * 0.75f));
    constexpr float kEnd = std::numeric_limits<float>::infinity();
    int lastSplit = -1;
    float lastGap = kEnd, lastRawGap = kEnd;
    for (int k = 0; k + 1 < n; ++k) {
        if (gap[k] >= fixed && k - lastSplit >= 2 && (n - 1) - k >= 2) {
            positions.push_back(k + 1);
            lastSplit = k;
            lastGap = lastRawGap = kEnd;
            continue;
        }
        if (!useLineGap) continue;
        const float corrected = inner[k] > model.CommonGap ? ReachCorrected(chars, k, inner[k]) : inner[k];
        if (corrected < model.WordGap) continue;
        if (IsDigit(chars[k]) && IsDigit(chars[k + 1])) continue;
        if (!CanStandAlone(chars, lastSplit + 1, k + 1, lastGap, corrected, lastRawGap, inner[k],
                           model.TypicalWordGap) ||
            !CanStandAlone(chars, k + 1, n, corrected, kEnd, inner[k], kEnd, model.TypicalWordGap))
            continue;
        positions.push_back(k + 1);
        lastSplit = k;
        lastGap = corrected;
        lastRawGap = inner[k];
    }
    return static_cast<int>(positions.size());
}

}  // namespace Glyphrake
