/*
 * Walks the word boxes from left to right, asks the ink profile for a blank run near the midpoint
 * between two neighbours, snaps their facing edges to it, then fits the two outermost edges. Where
 * no suitable run is found, the edges stay as they were.
 */
#include "Glyphrake/InkBoundaryRefiner.h"

#include <cmath>

namespace Glyphrake {

namespace {

using Box = std::array<cv::Point2f, 4>;

float Left(const Box& b) { return b[0].x; }
float Right(const Box& b) { return b[1].x; }
void SetLeft(Box& b, float x) { b[0].x = b[3].x = x; }
void SetRight(Box& b, float x) { b[1].x = b[2].x = x; }

}  // namespace

void InkBoundaryRefiner::Refine(const InkProfile& profile, std::vector<Box>& boxes) {
    if (boxes.empty() || !profile.HasInk()) return;
    const size_t n = boxes.size();
    // A single box compares equal to itself, so this is false and at(0) and at(n - 1) both give
    // that box.
    const bool rtl = Left(boxes.front()) > Left(boxes.back());
    // Index of the k-th box from the left.
    auto at = [&](size_t k) -> Box& { return boxes[rtl ? n - 1 - k : k]; };
    // A crop 20 rows high allows a shift of 8 columns.
    const float tolerance = profile.Height() * 0.4f;
    int bound = profile.FirstInk();
    for (size_t k = 0; k + 1 < n; ++k) {
        Box& lb = at(k);
        Box& rb = at(k + 1);
        const auto gap = profile.TryFindGap((Right(lb) + Left(rb)) * 0.5f, tolerance, bound);
        // Both boxes must keep a positive width after the move.
        if (gap && Left(lb) < gap->Start && gap->End < Right(rb)) {
            SetRight(lb, static_cast<float>(gap->Start));
            SetLeft(rb, static_cast<float>(gap->End));
            // The next search starts where this gap ends, so one gap cannot serve two pairs.
            bound = gap->End;
        }
    }
    Box& leftmost = at(0);
    if (std::abs(Left(leftmost) - profile.FirstInk()) <= tolerance && profile.FirstInk() < Right(leftmost))
        SetLeft(leftmost, static_cast<float>(profile.FirstInk()));
    Box& rightmost = at(n - 1);
    // The right edge is exclusive: last ink in column 99 puts it at 100.
    const float m = static_cast<float>(profile.LastInk() + 1);
    if (std::abs(Right(rightmost) - m) <= tolerance && m > Left(rightmost)) SetRight(rightmost, m);
}

}  // namespace Glyphrake
