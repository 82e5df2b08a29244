#pragma once
// Moves the edges of neighbouring word boxes onto the blank run between them, and the outer edges
// onto the first and last ink column. Boxes are four corners (top-left, top-right, bottom-right,
// bottom-left) in crop pixels, in reading order (right to left for right-to-left lines).

#include "Glyphrake/InkProfile.h"

#include <array>
#include <vector>

namespace Glyphrake {

class InkBoundaryRefiner {
public:
    static void Refine(const InkProfile& profile, std::vector<std::array<cv::Point2f, 4>>& boxes);
};

}  // namespace Glyphrake
