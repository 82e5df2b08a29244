#pragma once
// Groups rotated rectangles by proximity (for the target point), and hands recognised lines to
// the paragraph grouper.

#include "Glyphrake/LayoutGrouper.h"
#include "Glyphrake/OcrLine.h"

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <vector>

namespace Glyphrake {

class ClusteringHelper {
public:
    // One cluster number per rectangle, counting from 0. Neighbours are searched in a box grown by
    // `growX` × the shorter side along the text and `growY` × the height across it. A rectangle more
    // than `sizeRatio` times smaller joins a larger one only when it starts at or above it
    // (horizontal) or at or right of it (vertical); the rule is not symmetric, so the order of
    // visits (index order) matters.
    static std::vector<int> ClusterRects(const std::vector<cv::RotatedRect>& rects, float sizeRatio, float growX,
                                         float growY);
    // Sets ParagraphId and Alignment of every line from the paragraph grouper, which looks at
    // `paddedImage` (the lines' coordinates plus `pad`), with the caller's working images.
    static void ClusterLines(std::vector<OcrLine>& lines, const cv::Mat& paddedImage, int pad,
                             LayoutGrouper::Buffers* buffers = nullptr);
};

}  // namespace Glyphrake
