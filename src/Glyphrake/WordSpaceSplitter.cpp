#include "Glyphrake/WordSpaceSplitter.h"

#include "Glyphrake/Numeric.h"

#include <algorithm>
#include <cmath>

namespace Glyphrake {

namespace {

// The element at index count / 2 of the sorted values.
float UpperMedian(const float* values, int count) {
    std::array<float, WordSpaceSplitter::kMaxPositions> sorted{};
    std::copy(values, values + count, sorted.begin());
    std::sort(sorted.begin(), sorted.begin() + count);
    return sorted[count / 2];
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

float WordSpaceSplitter::MeasureReportedSpaces(const InkProfile& profile, const std::vector<std::vector<int32_t>>& words,
                                               float columnWidth, float leftEdge) {
    if (words.size() < 2 || !profile.HasInk()) return 0;
    std::array<float, kMaxPositions> widths{};
    int count = 0;
    for (size_t i = 0; i + 1 < words.size() && count < kMaxPositions; ++i) {
        if (words[i].empty() || words[i + 1].empty()) continue;
        const int a = words[i].back();
        const int b = words[i + 1].front();
        const float centre = ((a + b) * 0.5f + 0.5f) * columnWidth + leftEdge;
        const float radius = (b - a) * columnWidth;
        if (auto run = TryFindRun(profile, centre, radius)) widths[count++] = static_cast<float>(run->End - run->Start);
    }
    return count == 0 ? 0 : UpperMedian(widths.data(), count);
}

int WordSpaceSplitter::FindSpaces(const InkProfile& profile, const std::vector<int32_t>& c, float w, float x0,
                                  float reportedSpace, std::array<int, kMaxPositions>& positions) {
    const int n = static_cast<int>(c.size());
    if (n < 4 || n > kMaxPositions || !profile.HasInk()) return 0;
    const float pitch = (c[n - 1] - c[0]) * w / (n - 1);
    std::array<float, kMaxPositions> gap{};
    std::array<float, kMaxPositions> distance{};
    int previous = -1;
    int previousStart = -1;
    for (int k = 0; k + 1 < n; ++k) {
        const float centre = ((c[k] + c[k + 1]) * 0.5f + 0.5f) * w + x0;
        const auto run = TryFindRun(profile, centre, pitch * 0.5f);
        if (!run) continue;
        distance[k] = std::abs((run->Start + run->End) * 0.5f - centre);
        if (previous >= 0 && previousStart == run->Start) {
            // Two places found the same run: the nearer one keeps it.
            if (distance[previous] <= distance[k]) continue;
            gap[previous] = 0;
        }
        gap[k] = static_cast<float>(run->End - run->Start);
        previous = k;
        previousStart = run->Start;
    }
    const float threshold = std::max(std::max(pitch * 0.15f, profile.Height() * 0.25f),
                                     std::max(UpperMedian(gap.data(), n - 1) * 2.5f, reportedSpace * 0.75f));
    int count = 0;
    int lastSplit = -1;
    for (int k = 0; k + 1 < n; ++k) {
        if (gap[k] >= threshold && k - lastSplit >= 2 && (n - 1) - k >= 2) {
            positions[count++] = k + 1;
            lastSplit = k;
        }
    }
    return count;
}

}  // namespace Glyphrake
