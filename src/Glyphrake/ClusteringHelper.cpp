/*
 * Clusters rectangles by a flood fill over their upright bounds: each unassigned rectangle seeds a
 * cluster, which spreads to whatever its members reach and Joins accepts. The line grouping is
 * separate: it copies lines into the paragraph grouper's input and writes the answers back by
 * index.
 */
#include "Glyphrake/ClusteringHelper.h"

#include "Glyphrake/LayoutGrouper.h"
#include "Glyphrake/Numeric.h"

#include <algorithm>

namespace Glyphrake {

namespace {

// Rectangles that merely touch along an edge do not overlap.
bool Overlaps(const cv::Rect& a, const cv::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Whether u joins the cluster of d, whose bounding rectangles are bd and bu.
bool Joins(const cv::Rect& bd, const cv::Rect& bu, float ratio) {
    const bool tall = bd.width < bd.height;
    const int sd = std::min(bd.width, bd.height);
    const int su = std::min(bu.width, bu.height);
    // With sizeRatio 2 and d 40 high at y 100, a line u 15 high counts as much smaller (40 > 30):
    // it joins at y 90 but not at y 110. The next test applies the same rule with the roles
    // swapped; d alone decides whether the text counts as tall.
    if (sd > su * ratio) return !((tall && bu.x < bd.x) || (!tall && bd.y < bu.y));
    if (su > sd * ratio) return (tall && bd.x >= bu.x) || (!tall && bu.y >= bd.y);
    return true;
}

}  // namespace

std::vector<int> ClusteringHelper::ClusterRects(const std::vector<cv::RotatedRect>& rects, float sizeRatio,
                                                float growX, float growY) {
    std::vector<int> clusters(rects.size(), -1);
    std::vector<cv::Rect> bounds;
    bounds.reserve(rects.size());
    for (const cv::RotatedRect& r : rects) bounds.push_back(r.boundingRect());
    int next = 0;
    std::vector<size_t> stack;
    for (size_t i = 0; i < rects.size(); ++i) {
        if (clusters[i] != -1) continue;
        const int n = next++;
        clusters[i] = n;
        stack.push_back(i);
        while (!stack.empty()) {
            const size_t d = stack.back();
            stack.pop_back();
            const cv::Rect& bd = bounds[d];
            const bool tall = bd.width < bd.height;
            // A 200 × 20 rectangle with growX 1 and growY 0.5 gets margins of 20 and 10, so the
            // search box is 240 × 40.
            const int m = ToInt32((tall ? bd.width : bd.height) * static_cast<double>(growX));
            const int t = ToInt32(bd.height * static_cast<double>(growY));
            const cv::Rect search(bd.x - m, bd.y - t, bd.width + 2 * m, bd.height + 2 * t);
            for (size_t u = 0; u < rects.size(); ++u) {
                if (clusters[u] != -1 || !Overlaps(bounds[u], search)) continue;
                if (!Joins(bd, bounds[u], sizeRatio)) continue;
                // Numbered when pushed, not when popped, so no rectangle enters the stack twice.
                clusters[u] = n;
                stack.push_back(u);
            }
        }
    }
    return clusters;
}

void ClusteringHelper::ClusterLines(std::vector<OcrLine>& lines, const cv::Mat& paddedImage, int pad,
                                    LayoutGrouper::Buffers* buffers) {
    if (lines.empty()) return;
    std::vector<InputLine> input;
    input.reserve(lines.size());
    for (const OcrLine& line : lines) {
        InputLine in;
        in.Box.assign(line.Points.begin(), line.Points.end());
        in.Text = line.Text;
        for (const OcrWord& word : line.Words) in.Words.push_back({{word.Points.begin(), word.Points.end()}, word.Text});
        input.push_back(std::move(in));
    }
    std::vector<ParagraphAlignment> alignments;
    // The lines are in unpadded pixels, so the grouper gets the padding as their offset into the
    // image.
    const std::vector<int32_t> ids = LayoutGrouper::Group(paddedImage, cv::Point(pad, pad), input, alignments, buffers);
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i].ParagraphId = ids[i];
        // Alignments are indexed by paragraph, not by line, so lines with the same id share one.
        lines[i].Alignment = alignments[ids[i]];
    }
}

}  // namespace Glyphrake
