#pragma once
// The part of the detection input that is searched for text around a point: a rectangle in
// detection-input pixels whose edges lie on the model's 32-pixel grid. It starts small around the
// point and doubles along an axis while the text around the point reaches one of its cut edges
// (an edge that is not an edge of the input). Pure functions.

#include "Glyphrake/DetectedArea.h"
#include "Glyphrake/ScaleParam.h"

#include <opencv2/core/types.hpp>

#include <vector>

namespace Glyphrake {

class DetectionWindow {
public:
    static constexpr int kGrid = 32;
    static constexpr int kStartWidth = 448, kStartHeight = 192;

    struct Growth {
        bool Horizontally = false;
        bool Vertically = false;
        bool Any() const { return Horizontally || Vertically; }
    };

    // A window of `size` (rounded up to the grid) around `point` (detection pixels), inside the
    // input of `input` size (multiples of the grid), edges on the grid.
    static cv::Rect Around(cv::Point2f point, cv::Size size, cv::Size input);
    // Along which axes `window` must grow so that no area of `cluster` (padded-image pixels) lies
    // within max(8, 0.75 × its thickness) detection pixels of a cut edge.
    static Growth NeedsGrowth(const cv::Rect& window, const std::vector<DetectedArea>& cluster, const ScaleParam& scale);
    static Growth NeedsGrowth(const cv::Rect& window, const DetectedArea& area, const ScaleParam& scale);
    // The areas that keep that margin from every cut edge: the others may hold text the cut sliced.
    static std::vector<DetectedArea> Uncut(const cv::Rect& window, std::vector<DetectedArea> areas, const ScaleParam& scale);
    // The window doubled along the axes of `growth`, again around `point`.
    static cv::Rect Grow(const cv::Rect& window, Growth growth, cv::Point2f point, cv::Size input);
    static bool CoversInput(const cv::Rect& window, cv::Size input) {
        return window.width >= input.width && window.height >= input.height;
    }
    // The window in the caller's image pixels: mapped to the padded image, less the padding, clipped
    // to an image of `imageSize`.
    static cv::Rect InImage(const cv::Rect& window, const ScaleParam& scale, int pad, cv::Size imageSize);
};

}  // namespace Glyphrake
