#pragma once

#include "Glyphrake/DetectedArea.h"
#include "Glyphrake/OcrLine.h"

#include <cstdint>
#include <vector>

namespace Glyphrake {

// What one Detect call found. DetectedAreas are every area of the screen in padded-image pixels,
// also when only the areas around a target point were recognised; hand them back to a later Detect
// on an image of the same size to skip detection.
struct OcrResult {
    std::vector<OcrLine> Lines;
    std::vector<DetectedArea> DetectedAreas;
    int64_t ElapsedMilliseconds = 0;
    bool IsPointFiltered = false;
};

}  // namespace Glyphrake
