/*
 * Adds a white margin around images and cuts four-cornered areas out as upright crops.
 * ExtractAreas calls GetRotateCropImage once per area and keeps empty results too, so crop i
 * belongs to area i. The MakePadding overload with an output parameter does the work; the other
 * one wraps it.
 */
#include "Glyphrake/OcrHelpers.h"

#include "Glyphrake/Numeric.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace Glyphrake {

cv::Mat OcrHelpers::MakePadding(const cv::Mat& image, int pad) {
    cv::Mat padded;
    MakePadding(image, pad, padded);
    return padded;
}

void OcrHelpers::MakePadding(const cv::Mat& image, int pad, cv::Mat& padded) {
    if (image.channels() == 4) {
        // A BGRA screen capture is converted straight into the padded image: one pass over the
        // frame instead of a conversion and then a copy.
        const int border = std::max(pad, 0);
        // Allocates only when size or type differ, so a caller passing the same Mat for equal
        // frames reuses its memory. An image of 100 by 50 with a pad of 10 needs 120 by 70.
        padded.create(image.rows + 2 * border, image.cols + 2 * border, CV_8UC3);
        if (border > 0) {
            const cv::Scalar white(255, 255, 255);
            padded.rowRange(0, border).setTo(white);
            padded.rowRange(padded.rows - border, padded.rows).setTo(white);
            // The side strips span just the image rows; together with the top and bottom strips
            // and the inner area they cover the frame without writing a pixel twice.
            padded(cv::Rect(0, border, border, image.rows)).setTo(white);
            padded(cv::Rect(padded.cols - border, border, border, image.rows)).setTo(white);
        }
        cv::Mat inner = padded(cv::Rect(border, border, image.cols, image.rows));
        // `inner` is a view into `padded` that already has the size and type cvtColor produces, so
        // the pixels land in place instead of in a new buffer.
        cv::cvtColor(image, inner, cv::COLOR_BGRA2BGR);
        return;
    }
    if (pad < 1)
        image.copyTo(padded);
    else
        cv::copyMakeBorder(image, padded, pad, pad, pad, pad, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
}

std::vector<cv::Mat> OcrHelpers::ExtractAreas(const cv::Mat& image, const std::vector<DetectedArea>& areas) {
    std::vector<cv::Mat> crops;
    crops.reserve(areas.size());
    for (const DetectedArea& area : areas)
        crops.push_back(GetRotateCropImage(image, {area.Points.begin(), area.Points.end()}));
    return crops;
}

cv::Mat OcrHelpers::GetRotateCropImage(const cv::Mat& image, const std::vector<cv::Point2f>& points) {
    if (points.size() != 4) return {};
    cv::Point2f p[4] = {points[0], points[1], points[2], points[3]};
    // Sorting network by x; then top/bottom within the left and the right pair.
    for (auto [i, j] : {std::pair{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}})
        if (p[i].x > p[j].x) std::swap(p[i], p[j]);
    // Image y grows downward, so the smaller y of each pair is the top corner.
    if (p[0].y > p[1].y) std::swap(p[0], p[1]);
    if (p[2].y > p[3].y) std::swap(p[2], p[3]);
    const cv::Point2f topLeft = p[0], bottomLeft = p[1], topRight = p[2], bottomRight = p[3];

    // Taking the longer of two opposite sides avoids shrinking a skewed area: 100 at the top and
    // 104 at the bottom give 104.
    const float width = std::max(Distance(topRight, topLeft), Distance(bottomRight, bottomLeft));
    const float height = std::max(Distance(topLeft, bottomLeft), Distance(topRight, bottomRight));
    const cv::Point2f source[4] = {topLeft, topRight, bottomRight, bottomLeft};
    cv::Point2f target[4];
    cv::Size size;
    // Tall areas are turned a quarter counter-clockwise, the top edge becoming the left one: 20
    // wide by 60 high yields a crop of 60 by 20.
    if (height >= 1.5f * width) {
        size = {ToInt32(height), ToInt32(width)};
        target[0] = {0, width};
        target[1] = {0, 0};
        target[2] = {height, 0};
        target[3] = {height, width};
    } else {
        size = {ToInt32(width), ToInt32(height)};
        target[0] = {0, 0};
        target[1] = {width, 0};
        target[2] = {width, height};
        target[3] = {0, height};
    }
    // A zero size would make OpenCV fall back to the source size.
    if (size.width < 1 || size.height < 1) return {};
    cv::Mat crop;
    // The corners map to unrounded lengths while the size is truncated, so a width of 100.7 gives
    // 100 columns. Replicating the border fills samples outside the image with edge colours
    // instead of black.
    cv::warpPerspective(image, crop, cv::getPerspectiveTransform(source, target), size, cv::INTER_LINEAR,
                        cv::BORDER_REPLICATE);
    return crop;
}

}  // namespace Glyphrake
