#pragma once

#include "Glyphrake/DetectedArea.h"
#include "Glyphrake/OcrLine.h"

#include <opencv2/core/types.hpp>

#include <cstdint>
#include <vector>

namespace Glyphrake {

// What one Detect call found. DetectedAreas are the areas found in DetectedRegion, in padded-image
// pixels: every area of the screen after Detect, also when only the areas around a target point
// were recognised; only the window's areas after DetectAroundPoint. Hand them back to a later
// Detect on an image of the same size to skip detection, for points inside DetectedRegion.
struct OcrResult {
    std::vector<OcrLine> Lines;
    std::vector<DetectedArea> DetectedAreas;
    // Where detection looked, in the caller's image pixels: the whole image, the window around the
    // point, or empty when the areas were the caller's.
    cv::Rect DetectedRegion;
    int64_t ElapsedMilliseconds = 0;
    bool IsPointFiltered = false;
};

}  // namespace Glyphrake
