#pragma once
// Narrows a screen's detected areas to the text around a point (the pointer). Pure functions.

#include "Glyphrake/DetectedArea.h"

#include <opencv2/core/types.hpp>

#include <vector>

namespace Glyphrake {

class TargetPointHelpers {
public:
    // The areas of the cluster (ClusteringHelper::ClusterRects) that holds the first area around
    // `point`, in order; empty when no area's rectangle, its shorter side grown by 40 %, holds the point.
    static std::vector<DetectedArea> FilterAreasRelatedToTargetPoint(const std::vector<DetectedArea>& areas,
                                                                      cv::Point point);
    // The point lies in `rect` with its shorter side enlarged by the factor (1 + 2 × margin).
    static bool IsPointInRotatedRect(const cv::RotatedRect& rect, cv::Point point, float margin);
    // Even-odd crossing test.
    static bool IsPointInPolygon(const std::vector<cv::Point2f>& polygon, cv::Point point);
};

}  // namespace Glyphrake
