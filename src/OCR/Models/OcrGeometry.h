#pragma once
// Geometry shared by the OCR records: rotated rectangles in captured-image pixels with OpenCV's
// meaning of centre, size and angle.

#include <QString>
#include <opencv2/core/types.hpp>

#include <array>

namespace Lexiwand::OCR::Models {

// The rotated rectangle through three consecutive corners p1, p2, p3 of a quadrilateral, built the
// way OpenCV's three-point constructor builds it but without its perpendicularity assertion (engine
// boxes are only nearly rectangular). A vertical width side gives ±90°, a degenerate one 0°.
cv::RotatedRect RotatedRectThrough(cv::Point2f p1, cv::Point2f p2, cv::Point2f p3);

// OpenCV's RotatedRect::boundingRect.
cv::Rect BoundingRectOf(const cv::RotatedRect& rect);

// The four corners in the order RotatedRect::points gives them.
std::array<cv::Point2f, 4> CornersOf(const cv::RotatedRect& rect);

// Field by field; NaN equals NaN.
bool SameFloat(float a, float b);
bool SameRotatedRect(const cv::RotatedRect& a, const cv::RotatedRect& b);

// Text forms of the diagnostic ToString of the records.
QString PointText(cv::Point2f p);
QString RectText(const cv::Rect& rect);
QString RotatedRectText(const cv::RotatedRect& rect);
QString BoolText(bool value);

}  // namespace Lexiwand::OCR::Models
