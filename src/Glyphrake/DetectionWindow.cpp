/*
 * Places a window on the detection input, tells whether text comes too close to its cut edges, and
 * enlarges it around the same point. Areas arrive in padded-image pixels and are scaled to
 * detection pixels before they are compared with the window; InImage goes the opposite way, from
 * the window to the caller's image.
 */
#include "Glyphrake/DetectionWindow.h"

#include "Glyphrake/Numeric.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace Glyphrake {

namespace {

// Exact multiples stay as they are: 64 gives 64, 65 gives 96.
int RoundUpToGrid(int n) { return (n + DetectionWindow::kGrid - 1) / DetectionWindow::kGrid * DetectionWindow::kGrid; }

// Start and length of a window side of `length` around `centre` on an input side of `input`.
std::pair<int, int> Side(float centre, int length, int input) {
    length = std::min(RoundUpToGrid(std::max(length, DetectionWindow::kGrid)), input);
    // Centre 500 and length 448 on a side of 960 give 276 / 32 = 8.6, so the start is 8 × 32 =
    // 256. Clamping keeps the start on the grid because input and length are both multiples of it,
    // and length never exceeds input, so the range is valid.
    const int start = ToInt32(std::floor((centre - length / 2.0f) / DetectionWindow::kGrid)) * DetectionWindow::kGrid;
    return {std::clamp(start, 0, input - length), length};
}

}  // namespace

cv::Rect DetectionWindow::Around(cv::Point2f point, cv::Size size, cv::Size input) {
    const auto [x, width] = Side(point.x, size.width, input.width);
    const auto [y, height] = Side(point.y, size.height, input.height);
    return {x, y, width, height};
}

DetectionWindow::Growth DetectionWindow::NeedsGrowth(const cv::Rect& window, const DetectedArea& area,
                                                     const ScaleParam& scale) {
    Growth growth;
    // An edge lying on the input's own border is not cut: there is nothing beyond it to grow into.
    const bool cutLeft = window.x > 0, cutTop = window.y > 0;
    const bool cutRight = window.x + window.width < scale.DstWidth;
    const bool cutBottom = window.y + window.height < scale.DstHeight;
    std::vector<cv::Point2f> points;
    for (const cv::Point2f& p : area.Points) points.emplace_back(p.x * scale.ScaleWidth, p.y * scale.ScaleHeight);
    const cv::RotatedRect rect = cv::minAreaRect(points);
    // The rotated rectangle gives the true thickness of slanted text, where upright bounds would
    // exaggerate it. A thickness of 20 asks for a margin of 15, one of 8 for the minimum of 8.
    const float margin = std::max(8.0f, 0.75f * std::min(rect.size.width, rect.size.height));
    float left = points[0].x, right = left, top = points[0].y, bottom = top;
    for (const cv::Point2f& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // One close edge is enough for the whole axis. Text reaching past the window makes the
    // distance negative, which also counts as too close.
    growth.Horizontally = (cutLeft && left - window.x < margin) || (cutRight && window.br().x - right < margin);
    growth.Vertically = (cutTop && top - window.y < margin) || (cutBottom && window.br().y - bottom < margin);
    return growth;
}

DetectionWindow::Growth DetectionWindow::NeedsGrowth(const cv::Rect& window, const std::vector<DetectedArea>& cluster,
                                                     const ScaleParam& scale) {
    Growth growth;
    for (const DetectedArea& area : cluster) {
        const Growth one = NeedsGrowth(window, area, scale);
        growth.Horizontally |= one.Horizontally;
        growth.Vertically |= one.Vertically;
    }
    return growth;
}

std::vector<DetectedArea> DetectionWindow::Uncut(const cv::Rect& window, std::vector<DetectedArea> areas,
                                                 const ScaleParam& scale) {
    std::erase_if(areas, [&](const DetectedArea& area) { return NeedsGrowth(window, area, scale).Any(); });
    return areas;
}

// Growth is asked for only along an axis with a cut edge, where the window is still smaller than
// the input, so doubling always enlarges it until Around caps it at the input.
cv::Rect DetectionWindow::Grow(const cv::Rect& window, Growth growth, cv::Point2f point, cv::Size input) {
    const cv::Size size(growth.Horizontally ? window.width * 2 : window.width,
                        growth.Vertically ? window.height * 2 : window.height);
    return Around(point, size, input);
}

cv::Rect DetectionWindow::InImage(const cv::Rect& window, const ScaleParam& scale, int pad, cv::Size imageSize) {
    const double toSrcX = static_cast<double>(scale.SrcWidth) / scale.DstWidth;
    const double toSrcY = static_cast<double>(scale.SrcHeight) / scale.DstHeight;
    // Rounds outwards so partly covered pixels are included. At 2 source pixels per detection
    // pixel and a padding of 50, a window from 256 to 704 becomes 462 to 1358.
    const int left = ToInt32(std::floor(window.x * toSrcX)) - pad;
    const int top = ToInt32(std::floor(window.y * toSrcY)) - pad;
    const int right = ToInt32(std::ceil(window.br().x * toSrcX)) - pad;
    const int bottom = ToInt32(std::ceil(window.br().y * toSrcY)) - pad;
    return cv::Rect(cv::Point(left, top), cv::Point(right, bottom)) & cv::Rect(cv::Point(0, 0), imageSize);
}

}  // namespace Glyphrake
