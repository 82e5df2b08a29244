/*
 * Builds rotated rectangles from corners and provides the comparisons and text forms that the
 * records use for their geometry.
 */
#include "OCR/Models/OcrGeometry.h"

#include <cmath>

namespace Lexiwand::OCR::Models {

cv::RotatedRect RotatedRectThrough(cv::Point2f p1, cv::Point2f p2, cv::Point2f p3) {
    // The first and third corners are opposite ends of a diagonal, so their midpoint is the
    // centre.
    const cv::Point2f centre = (p1 + p3) * 0.5f;
    const cv::Point2f a = p1 - p2;
    const cv::Point2f b = p2 - p3;
    // The second side becomes the width only if it runs more across than down. Corners (0,0),
    // (100,0), (100,20) make the first side the width: centre (50,10), size 100×20, angle 0.
    const bool bIsWidth = std::abs(b.y) < std::abs(b.x);
    const cv::Point2f w = bIsWidth ? b : a;
    const cv::Point2f h = bIsWidth ? a : b;
    float angle = 0;
    // A vertical width side would divide by zero, so its angle is set by direction instead.
    if (w.x != 0)
        angle = static_cast<float>(std::atan(w.y / w.x) * 180.0 / CV_PI);
    else if (w.y != 0)
        angle = w.y > 0 ? 90.0f : -90.0f;
    return cv::RotatedRect(centre, cv::Size2f(static_cast<float>(cv::norm(w)), static_cast<float>(cv::norm(h))), angle);
}

cv::Rect BoundingRectOf(const cv::RotatedRect& rect) { return rect.boundingRect(); }

std::array<cv::Point2f, 4> CornersOf(const cv::RotatedRect& rect) {
    std::array<cv::Point2f, 4> corners;
    rect.points(corners.data());
    return corners;
}

// NaN never equals itself under ==, so without the second test a record holding one would differ
// from its own copy.
bool SameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SameRotatedRect(const cv::RotatedRect& a, const cv::RotatedRect& b) {
    return SameFloat(a.center.x, b.center.x) && SameFloat(a.center.y, b.center.y) &&
           SameFloat(a.size.width, b.size.width) && SameFloat(a.size.height, b.size.height) &&
           SameFloat(a.angle, b.angle);
}

QString PointText(cv::Point2f p) { return QStringLiteral("(%1, %2)").arg(p.x).arg(p.y); }

QString RectText(const cv::Rect& r) {
    return QStringLiteral("{ X = %1, Y = %2, Width = %3, Height = %4 }").arg(r.x).arg(r.y).arg(r.width).arg(r.height);
}

QString RotatedRectText(const cv::RotatedRect& r) {
    return QStringLiteral("{ Center = %1, Size = (%2, %3), Angle = %4 }")
        .arg(PointText(r.center))
        .arg(r.size.width)
        .arg(r.size.height)
        .arg(r.angle);
}

QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace Lexiwand::OCR::Models
