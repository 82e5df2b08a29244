#pragma once
// Word and character boxes of recognised lines. Every character is placed at its model time step
// inside the crop; characters are grouped into words (Latin-like lines, refined with the crop's ink
// profile) or kept as characters (East Asian lines, or on request), overlaps are trimmed, and the
// boxes are mapped back through the crop's perspective transform into image pixels. Pure functions
// apart from Calculate filling its output argument; all work is per line on the calling thread.

#include "Glyphrake/InkProfile.h"
#include "Glyphrake/RecognitionOutput.h"

#include <opencv2/core/mat.hpp>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace Glyphrake {

class BoxCalculatorHelper {
public:
    using Box = std::array<cv::Point2f, 4>;
    // Minimum x, minimum y, maximum x, maximum y.
    using Bounds = std::array<float, 4>;

    struct LineBoxes {
        std::vector<std::u16string> Texts;
        std::vector<Box> Boxes;  // crop pixels
        std::vector<float> Scores;
    };

    // Fills recognition.LineWordBoxes: one list per crop of (text, box in image pixels, score).
    // `quads` are the crops' quadrilaterals in image pixels, in crop order.
    static void Calculate(const std::vector<cv::Mat>& crops, const std::vector<Box>& quads,
                          RecognitionOutput& recognition, bool charBoxes);

    // Boxes of one line in crop pixels. Empty for an empty text or no content columns.
    static LineBoxes CalOcrWordBox(std::u16string_view text, const Box& cropRect, const WordInfo& info, bool charBoxes,
                                   const InkProfile* profile);
    // One box per column, avgCharWidth wide around the column's centre, clipped to the bounds.
    static std::vector<Box> CalcBox(const std::vector<int32_t>& columns, float avgCharWidth, float columnWidth,
                                    const Bounds& bounds);
    // One box per column list: the bounds of its CalcBox boxes.
    static std::vector<Box> CalcEnNumBox(const std::vector<std::vector<int32_t>>& columnLists, float avgCharWidth,
                                         float columnWidth, const Bounds& bounds);
    static float CalcAvgCharWidth(const std::vector<int32_t>& columns, float columnWidth);
    // Trims neighbouring boxes (left to right) that overlap, each by half the overlap.
    static void AdjustBoxOverlap(std::vector<Box>& boxes);
    // The quad is at least 1.5 times as tall as wide (or has no width).
    static bool GetBoxDirection(const Box& quad);
    // Boxes from crop pixels into image pixels; `vertical` undoes the quarter turn of the crop.
    static std::vector<Box> ReverseRotateCropImage(const Box& quad, const std::vector<Box>& boxes, bool vertical);
    static cv::Point2f SRotate(double angle, float x, float y, float cx, float cy);
    // Sorted by angle around the centroid: top-left, top-right, bottom-right, bottom-left on screen.
    static Box OrderPoints(const Box& points);
    static Bounds QuadsToRectBbox(const Box& quad);
    static Bounds QuadsToRectBbox(const std::vector<Box>& quads);
};

}  // namespace Glyphrake
