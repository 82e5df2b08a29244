/*
 * Reduces a line crop to ink counts per column and searches them for blank runs. Build estimates
 * background and contrast from sampled pixels, thresholds every pixel against them and passes the
 * counts to the constructor, which locates the first and last ink columns. The gap queries then
 * only read these counts.
 */
#include "Glyphrake/InkProfile.h"

#include "Glyphrake/Numeric.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Glyphrake {

namespace {

inline int GreyAt(const cv::Mat& crop, int y, int x) {
    if (crop.channels() == 1) return crop.ptr<uchar>(y)[x];
    const uchar* p = crop.ptr<uchar>(y) + 3 * x;
    // The weights add up to 256, so the shift brings the result back to 0..255.
    return (29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8;
}

// Background level and contrast from a sparse histogram of grey levels / 4.
std::pair<int, int> Levels(const cv::Mat& crop) {
    std::array<int, 64> bins{};
    int samples = 0;
    for (int y = 0; y < crop.rows; y += 4) {
        for (int x = 0; x < crop.cols; x += 2) {
            ++bins[GreyAt(crop, y, x) / 4];
            ++samples;
        }
    }
    const int mode = static_cast<int>(std::max_element(bins.begin(), bins.end()) - bins.begin());
    const int limit = static_cast<int>(samples * 0.05);
    int sum = 0;
    int contrast = 0;
    // Moves inward from the largest distance until more than 5% of the samples lie at least r bins
    // from the mode, so a few stray pixels do not set the contrast. With 1000 samples, 40 at
    // distance 40 and 30 more at distance 30, the sum passes 50 at r = 30 and the contrast is 120.
    for (int r = 63; r >= 1; --r) {
        if (mode - r >= 0) sum += bins[mode - r];
        if (mode + r <= 63) sum += bins[mode + r];
        if (sum > limit) {
            contrast = r * 4;
            break;
        }
    }
    return {mode * 4 + 2, contrast};
}

}  // namespace

InkProfile::InkProfile(std::vector<uint8_t> inkCounts, int height)
    : m_inkCounts(std::move(inkCounts)), m_width(static_cast<int>(m_inkCounts.size())), m_height(height) {
    m_firstInk = m_width;
    for (int x = 0; x < m_width; ++x) {
        if (m_inkCounts[x] != 0) {
            m_firstInk = x;
            break;
        }
    }
    if (m_firstInk == m_width) {
        // Without ink, first is the width and last is one less, which HasInk reports as false.
        m_lastInk = m_width - 1;
        return;
    }
    m_lastInk = m_firstInk;
    for (int x = m_width - 1; x > m_firstInk; --x) {
        if (m_inkCounts[x] != 0) {
            m_lastInk = x;
            break;
        }
    }
}

std::optional<InkProfile> InkProfile::Build(const cv::Mat& crop) {
    if (crop.cols <= 7 || crop.rows <= 5 || crop.depth() != CV_8U || (crop.channels() != 1 && crop.channels() != 3))
        return std::nullopt;
    const auto [background, contrast] = Levels(crop);
    if (contrast < 24) return std::nullopt;
    // A contrast of 100 gives a threshold of 30, applied in both directions, so light text on dark
    // counts as well.
    const int threshold = static_cast<int>(contrast * 0.3);
    std::vector<uint8_t> counts(crop.cols, 0);
    for (int y = 0; y < crop.rows; ++y) {
        for (int x = 0; x < crop.cols; ++x) {
            // The count stops at 255 because wrapping to 0 would make a full column look blank.
            if (std::abs(GreyAt(crop, y, x) - background) > threshold && counts[x] < 255) ++counts[x];
        }
    }
    return InkProfile(std::move(counts), crop.rows);
}

InkProfile::Run InkProfile::BlankRunAt(int x) const {
    int start = x;
    while (start > 0 && m_inkCounts[start - 1] == 0) --start;
    int end = x + 1;
    while (end < m_width && m_inkCounts[end] == 0) ++end;
    return {start, end};
}

std::optional<InkProfile::Run> InkProfile::TryFindGap(float centre, float radius, int leftBound) const {
    const int lo = std::max(leftBound, ToInt32(centre - radius) - 1);
    const int hi = std::min(m_width, ToInt32(centre + radius) + 2);
    if (lo >= hi) return std::nullopt;
    std::optional<Run> best;
    float bestValue = 0;
    for (int x = std::max(lo, 0); x < hi;) {
        if (m_inkCounts[x] != 0) {
            ++x;
            continue;
        }
        int e = x;
        while (e < m_width && m_inkCounts[e] == 0) ++e;
        // A run may begin before the window, but it is cut at leftBound to stay clear of the
        // previous gap.
        int s = x;
        while (s > leftBound && s > 0 && m_inkCounts[s - 1] == 0) --s;
        const float distance = std::abs((s + e) * 0.5f - centre);
        if (distance <= radius) {
            // Distance costs 1.2 columns each: a run 10 wide and 5 away scores 4, one 6 wide and 1
            // away scores 4.8 and wins. A score of 0 or less is not accepted, and on a tie the run
            // further left stays.
            const float value = (e - s) - distance * 1.2f;
            if (value > bestValue) {
                bestValue = value;
                best = Run{s, e};
            }
        }
        x = e;
    }
    return best;
}

}  // namespace Glyphrake
