#pragma once
// Padding of the screenshot and upright crops of detected quadrilaterals. Pure functions; the
// returned images are new and owned by the caller.

#include "Glyphrake/DetectedArea.h"

#include <opencv2/core/mat.hpp>

#include <vector>

namespace Glyphrake {

class OcrHelpers {
public:
    // A copy of `image` with a white border of `pad` pixels on every side (a plain copy for pad < 1).
    static cv::Mat MakePadding(const cv::Mat& image, int pad);
    // The same into `padded`, whose memory is reused when it has the size already.
    static void MakePadding(const cv::Mat& image, int pad, cv::Mat& padded);
    // One crop per area, in order.
    static std::vector<cv::Mat> ExtractAreas(const cv::Mat& image, const std::vector<DetectedArea>& areas);
    // The quadrilateral `points` warped upright. A quad at least 1.5 times as tall as wide (vertical
    // text) is turned a quarter anticlockwise so the text runs left to right. Not four points, or a
    // quad less than one pixel wide or high: an empty image.
    static cv::Mat GetRotateCropImage(const cv::Mat& image, const std::vector<cv::Point2f>& points);
};

}  // namespace Glyphrake
