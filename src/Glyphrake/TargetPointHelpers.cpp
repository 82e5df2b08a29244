/*
 * Picks the detected areas that belong with the text under a point. Each area is reduced to its
 * minimum-area rectangle, the first rectangle whose widened form holds the point becomes the
 * target, and the areas in its cluster are returned in input order. The point test widens the
 * rectangle and leaves the decision to the polygon test.
 */
#include "Glyphrake/TargetPointHelpers.h"

#include "Glyphrake/ClusteringHelper.h"

#include <opencv2/imgproc.hpp>

namespace Glyphrake {

namespace {

bool SameRect(const cv::RotatedRect& a, const cv::RotatedRect& b) {
    return a.center == b.center && a.size == b.size && a.angle == b.angle;
}

}  // namespace

std::vector<DetectedArea> TargetPointHelpers::FilterAreasRelatedToTargetPoint(const std::vector<DetectedArea>& areas,
                                                                               cv::Point point) {
    if (areas.empty()) return {};
    std::vector<cv::RotatedRect> rects;
    std::vector<size_t> firstWithRect;  // per area: the first area whose rectangle equals its own
    rects.reserve(areas.size());
    int target = -1;
    for (size_t i = 0; i < areas.size(); ++i) {
        const std::vector<cv::Point2f> points(areas[i].Points.begin(), areas[i].Points.end());
        rects.push_back(cv::minAreaRect(points));
        // Areas with equal rectangles share the index of the earliest one, so the result repeats
        // that area, score included, in place of the later ones.
        size_t first = i;
        for (size_t j = 0; j < i; ++j) {
            if (SameRect(rects[j], rects[i])) {
                first = firstWithRect[j];
                break;
            }
        }
        firstWithRect.push_back(first);
        if (target < 0 && IsPointInRotatedRect(rects[i], point, 0.2f)) target = static_cast<int>(i);
    }
    if (target < 0) return {};
    const std::vector<int> clusters = ClusteringHelper::ClusterRects(rects, 1.6f, 0.7f, 0.5f);
    std::vector<DetectedArea> result;
    for (size_t i = 0; i < areas.size(); ++i)
        if (clusters[i] == clusters[target]) result.push_back(areas[firstWithRect[i]]);
    return result;
}

bool TargetPointHelpers::IsPointInRotatedRect(const cv::RotatedRect& rect, cv::Point point, float margin) {
    cv::RotatedRect grown = rect;
    // With margin 0.2 a 100 x 20 rectangle becomes 100 x 28, four pixels more along each long
    // side.
    if (grown.size.height > grown.size.width)
        grown.size.width *= 1 + 2 * margin;
    else
        grown.size.height *= 1 + 2 * margin;
    cv::Point2f corners[4];
    grown.points(corners);
    return IsPointInPolygon({corners, corners + 4}, point);
}

bool TargetPointHelpers::IsPointInPolygon(const std::vector<cv::Point2f>& polygon, cv::Point point) {
    const float px = static_cast<float>(point.x);
    const float py = static_cast<float>(point.y);
    bool inside = false;
    const size_t n = polygon.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const cv::Point2f& pi = polygon[i];
        const cv::Point2f& pj = polygon[j];
        // An edge counts when py is above its smaller y and at most its larger one. A vertex where
        // the outline passes through py is thus counted once, and a horizontal edge never reaches
        // the division.
        if ((pi.y < py && py <= pj.y) || (pj.y < py && py <= pi.y)) {
            const float xCross = (pj.x - pi.x) * (py - pi.y) / (pj.y - pi.y) + pi.x;
            if (px > xCross) inside = !inside;
        }
    }
    return inside;
}

}  // namespace Glyphrake
