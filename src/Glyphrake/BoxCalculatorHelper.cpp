/*
 * Works out where each word or character of a recognised line lies in the source image. For each
 * crop, CalOcrWordBox turns the recogniser's column numbers into upright boxes in crop pixels, the
 * ink profile and AdjustBoxOverlap correct their edges, and ReverseRotateCropImage maps them back
 * through the line's quad. Boxes hold their corners as top left, top right, bottom right, bottom
 * left, and the index pairs used throughout depend on that order.
 */
#include "Glyphrake/BoxCalculatorHelper.h"

#include "Glyphrake/InkBoundaryRefiner.h"
#include "Glyphrake/Numeric.h"
#include "Glyphrake/StableSort.h"
#include "Glyphrake/UnicodeHelper.h"
#include "Glyphrake/WordSpaceSplitter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Glyphrake {

namespace {

using Box = BoxCalculatorHelper::Box;

// The two indices must name the corners of one vertical side, 0 and 3 for the left or 1 and 2 for
// the right; otherwise the box stops being upright.
void ShiftX(Box& box, int first, int second, float dx) {
    box[first].x += dx;
    box[second].x += dx;
}

// One entry per piece of the word: the word cut at the positions where the ink shows a space.
void SplitWord(const std::vector<std::u16string>& chars, const std::vector<int32_t>& columns, const int* positions,
               int count, std::vector<std::u16string>& texts, std::vector<std::vector<int32_t>>& columnLists) {
    size_t from = 0;
    // The extra round with p == count takes the rest of the word. Five characters cut at position
    // 2 give the pieces 0-1 and 2-4; with a count of 0 the whole word is one piece and `positions`
    // is not read. Positions must ascend, and `columns` must have an entry for each character.
    for (int p = 0; p <= count; ++p) {
        const size_t to = p < count ? static_cast<size_t>(positions[p]) : chars.size();
        std::u16string text;
        for (size_t k = from; k < to; ++k) text += chars[k];
        texts.push_back(std::move(text));
        columnLists.emplace_back(columns.begin() + from, columns.begin() + to);
        from = to;
    }
}

}  // namespace

void BoxCalculatorHelper::Calculate(const std::vector<cv::Mat>& crops, const std::vector<Box>& quads,
                                    RecognitionOutput& recognition, bool charBoxes) {
    // Gives every crop an entry up front, so crops the loop does not reach, because another list
    // is shorter, still have an empty one.
    recognition.LineWordBoxes.assign(crops.size(), {});
    for (size_t i = 0; i < crops.size() && i < recognition.Texts.size() && i < quads.size(); ++i) {
        const float w = static_cast<float>(crops[i].cols), h = static_cast<float>(crops[i].rows);
        const Box rect{cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h), cv::Point2f(0, h)};
        const std::optional<InkProfile> profile = InkProfile::Build(crops[i]);
        static const WordInfo kNoWords;
        const WordInfo& info = i < recognition.WordInfos.size() ? recognition.WordInfos[i] : kNoWords;
        LineBoxes line = CalOcrWordBox(recognition.Texts[i], rect, info, charBoxes, profile ? &*profile : nullptr);
        // Both corrections move vertical edges along x, so they must happen while the boxes are
        // still upright in the crop, before the mapping tilts them.
        if (profile) InkBoundaryRefiner::Refine(*profile, line.Boxes);
        AdjustBoxOverlap(line.Boxes);
        const std::vector<Box> mapped = ReverseRotateCropImage(quads[i], line.Boxes, GetBoxDirection(quads[i]));
        auto& entries = recognition.LineWordBoxes[i];
        for (size_t k = 0; k < mapped.size(); ++k) entries.push_back({line.Texts[k], mapped[k], line.Scores[k]});
    }
}

BoxCalculatorHelper::LineBoxes BoxCalculatorHelper::CalOcrWordBox(std::u16string_view text, const Box& cropRect,
                                                                  const WordInfo& info, bool charBoxes,
                                                                  const InkProfile* profile) {
    LineBoxes result;
    // Both values are divisors further down: the column count for the column width, the text
    // length for the fallback character width.
    if (text.empty() || info.ContentColumns == 0) return result;
    const Bounds bounds = QuadsToRectBbox(cropRect);
    const bool allEnNum = std::none_of(info.WordTypes.begin(), info.WordTypes.end(),
                                       [](WordType t) { return t == WordType::EastAsian; });
    const bool rtl = UnicodeHelper::IsRtlText(text);
    // One East Asian word puts the whole line into character mode, even when charBoxes is false.
    const bool characterMode = !allEnNum || charBoxes;
    // Ink is used to look for spaces only in word mode and only on lines that do not run right to
    // left. Otherwise FindSpaces is not called and each word stays in one piece.
    const InkProfile* ink = !characterMode && !rtl ? profile : nullptr;
    // Pixels per recogniser column: a crop 320 wide with 80 columns gives 4.
    const float colWidth = (bounds[2] - bounds[0]) / info.ContentColumns;
    const WordSpaceSplitter::SpaceModel spaces =
        ink ? WordSpaceSplitter::MeasureLine(*ink, info.WordColumns, colWidth, bounds[0]) : WordSpaceSplitter::SpaceModel{};
    // No part of the program reads entry scores; each entry gets the line's mean character score.
    const float score = info.CharScores.empty()
                            ? 0.0f
                            : std::accumulate(info.CharScores.begin(), info.CharScores.end(), 0.0f) / info.CharScores.size();

    std::vector<std::vector<int32_t>> columnLists;
    std::vector<float> widths;
    std::vector<int> positions;
    // Each text added here gets one column list at the same index, in both modes, so the boxes
    // computed from the lists match the texts in number.
    for (size_t k = 0; k < info.WordChars.size(); ++k) {
        const auto& chars = info.WordChars[k];
        const auto& columns = info.WordColumns[k];
        if (characterMode) {
            for (size_t c = 0; c < chars.size(); ++c) {
                result.Texts.push_back(chars[c]);
                columnLists.push_back({columns[c]});
            }
        } else {
            const int count =
                ink ? WordSpaceSplitter::FindSpaces(*ink, columns, chars, colWidth, bounds[0], spaces, positions) : 0;
            SplitWord(chars, columns, positions.data(), count, result.Texts, columnLists);
        }
        // A single character has no distance to a neighbour, and CalcAvgCharWidth would divide by
        // zero for it.
        if (chars.size() > 1) widths.push_back(CalcAvgCharWidth(columns, colWidth));
    }
    // With no word of two or more characters, the crop width is shared evenly over the text: 320
    // pixels and 10 UTF-16 units give 32.
    const float avgCharWidth = widths.empty() ? (bounds[2] - bounds[0]) / text.size()
                                              : std::accumulate(widths.begin(), widths.end(), 0.0f) / widths.size();
    if (characterMode) {
        std::vector<int32_t> all;
        // In character mode each list was filled with exactly one column.
        for (const auto& list : columnLists) all.push_back(list.front());
        result.Boxes = CalcBox(all, avgCharWidth, colWidth, bounds);
    } else {
        result.Boxes = CalcEnNumBox(columnLists, avgCharWidth, colWidth, bounds);
    }
    // Lines that run right to left are ordered from the right. AdjustBoxOverlap compares only
    // neighbours, so it relies on this order and has a branch for each direction.
    StableInsertionSort(result.Boxes, [rtl](const Box& a, const Box& b) { return rtl ? a[0].x > b[0].x : a[0].x < b[0].x; });
    result.Scores.assign(result.Boxes.size(), score);
    return result;
}

std::vector<Box> BoxCalculatorHelper::CalcBox(const std::vector<int32_t>& columns, float avgCharWidth, float columnWidth,
                                              const Bounds& bounds) {
    std::vector<Box> boxes;
    boxes.reserve(columns.size());
    for (int32_t c : columns) {
        // A column stands for its middle. Column 10 at width 4 has its centre at 42, and an
        // average character width of 12 gives a box from 36 to 48. Both edges are held within the
        // crop before its left offset is added.
        const float centre = (c + 0.5f) * columnWidth;
        const float left = std::max(0, ToInt32(centre - 0.5f * avgCharWidth)) + bounds[0];
        float right = std::min(static_cast<float>(ToInt32(centre + 0.5f * avgCharWidth)), bounds[2] - bounds[0]) + bounds[0];
        // Rounding or the limits can bring the edges together, so a box is kept at least one pixel
        // wide.
        if (left >= right) right = left + 1;
        boxes.push_back({cv::Point2f(left, bounds[1]), cv::Point2f(right, bounds[1]), cv::Point2f(right, bounds[3]),
                         cv::Point2f(left, bounds[3])});
    }
    return boxes;
}

std::vector<Box> BoxCalculatorHelper::CalcEnNumBox(const std::vector<std::vector<int32_t>>& columnLists,
                                                   float avgCharWidth, float columnWidth, const Bounds& bounds) {
    std::vector<Box> boxes;
    boxes.reserve(columnLists.size());
    for (const auto& columns : columnLists) {
        // The box of a piece spans the boxes of all its characters. Each piece needs at least one
        // column, as an empty one would leave the inverted start values of QuadsToRectBbox.
        const Bounds b = QuadsToRectBbox(CalcBox(columns, avgCharWidth, columnWidth, bounds));
        boxes.push_back({cv::Point2f(b[0], b[1]), cv::Point2f(b[2], b[1]), cv::Point2f(b[2], b[3]), cv::Point2f(b[0], b[3])});
    }
    return boxes;
}

float BoxCalculatorHelper::CalcAvgCharWidth(const std::vector<int32_t>& columns, float columnWidth) {
    const auto [lo, hi] = std::minmax_element(columns.begin(), columns.end());
    // Average step between neighbouring characters: columns 10, 14 and 20 at width 4 give 10 * 4 /
    // 2 = 20. Needs at least two columns.
    return (*hi - *lo) * columnWidth / (columns.size() - 1);
}

void BoxCalculatorHelper::AdjustBoxOverlap(std::vector<Box>& boxes) {
    for (size_t i = 0; i + 1 < boxes.size(); ++i) {
        Box& a = boxes[i];
        Box& b = boxes[i + 1];
        // The edges are read anew for each pair, so a box already moved as `b` takes part as `a`
        // with its new edge.
        const float aLeft = a[0].x, aRight = a[1].x, bLeft = b[0].x, bRight = b[1].x;
        if (aLeft <= bLeft && bLeft < aRight) {
            // Both boxes give up half of the overlap and meet in its middle: 0-20 and 16-40 become
            // 0-18 and 18-40.
            const float half = std::abs(aRight - bLeft) * 0.5f;
            // A box too narrow to lose that half would end up with its left edge on or past its
            // right one, so the pair is left overlapping. `a` needs no such test, since the middle
            // of the overlap lies to the right of its left edge.
            if (bRight <= bLeft + half) continue;
            ShiftX(a, 1, 2, -half);
            ShiftX(b, 0, 3, half);
        } else if (aLeft < bRight && bRight <= aRight) {
            const float half = std::abs(bRight - aLeft) * 0.5f;
            if (bLeft >= bRight - half) continue;
            ShiftX(a, 0, 3, half);
            ShiftX(b, 1, 2, -half);
        }
    }
}

bool BoxCalculatorHelper::GetBoxDirection(const Box& quad) {
    const Box p = OrderPoints(quad);
    const float width = std::max(Distance(p[0], p[1]), Distance(p[2], p[3]));
    const float height = std::max(Distance(p[1], p[2]), Distance(p[3], p[0]));
    // True for a quad at least one and a half times as high as wide, such as 100 by 150. Testing
    // the width first avoids dividing by zero and counts a quad without width as vertical.
    return width < 1e-6f || height / width >= 1.5f;
}

std::vector<Box> BoxCalculatorHelper::ReverseRotateCropImage(const Box& quad, const std::vector<Box>& boxes,
                                                             bool vertical) {
    Box o = OrderPoints(quad);
    float bx = o[0].x, by = o[0].y;
    for (const cv::Point2f& p : o) {
        bx = std::min(bx, p.x);
        by = std::min(by, p.y);
    }
    // The transform is computed relative to the quad's own top left bounds; bx and by are added
    // back to each mapped point.
    for (cv::Point2f& p : o) p -= cv::Point2f(bx, by);
    const float w = Distance(o[0], o[1]), h = Distance(o[0], o[3]);
    const cv::Point2f target[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    // m takes the quad to an upright rectangle of w by h. The boxes need the opposite way, hence
    // the inverse.
    const cv::Mat m = cv::getPerspectiveTransform(o.data(), target);
    cv::Mat n;
    cv::invert(m, n, cv::DECOMP_LU);
    std::vector<Box> mapped;
    mapped.reserve(boxes.size());
    for (const Box& box : boxes) {
        Box out;
        for (size_t k = 0; k < 4; ++k) {
            float x = box[k].x, y = box[k].y;
            if (vertical) {
                // Undoes the quarter turn of a vertical line's crop: (x, y) becomes (w - y, x).
                // With w = 40, the crop's corner (0, 0) goes to (40, 0), the top right of the
                // upright rectangle.
                const cv::Point2f r = SRotate(-1.5707964, x, y, 0, 0);
                x = r.x + w;
                y = r.y;
            }
            double d = n.at<double>(2, 0) * x + n.at<double>(2, 1) * y + n.at<double>(2, 2);
            // A perspective transform divides by this third coordinate; replacing a value close to
            // zero keeps the results finite.
            if (std::abs(d) < 1e-9) d = 1;
            out[k] = {static_cast<float>((n.at<double>(0, 0) * x + n.at<double>(0, 1) * y + n.at<double>(0, 2)) / d) + bx,
                      static_cast<float>((n.at<double>(1, 0) * x + n.at<double>(1, 1) * y + n.at<double>(1, 2)) / d) + by};
        }
        // After the quarter turn the first corner is no longer the top left one, so the corner
        // order is restored.
        mapped.push_back(OrderPoints(out));
    }
    return mapped;
}

cv::Point2f BoxCalculatorHelper::SRotate(double angle, float x, float y, float cx, float cy) {
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    // With y pointing down, a positive angle turns counter-clockwise as seen on the image: 90
    // degrees about the origin takes (1, 0) to (0, -1).
    return {(x - cx) * c + (y - cy) * s + cx, (y - cy) * c - (x - cx) * s + cy};
}

Box BoxCalculatorHelper::OrderPoints(const Box& points) {
    double sx = 0, sy = 0;
    for (const cv::Point2f& p : points) {
        sx += p.x;
        sy += p.y;
    }
    const float cx = static_cast<float>(sx / 4), cy = static_cast<float>(sy / 4);
    std::vector<std::pair<float, cv::Point2f>> byAngle;
    // Sorting by angle around the centre puts the corners in clockwise order, as y points down.
    // For an upright box the angles are negative above the centre, so top left comes first, then
    // top right, bottom right and bottom left.
    for (const cv::Point2f& p : points) byAngle.emplace_back(std::atan2(p.y - cy, p.x - cx), p);
    // A stable sort keeps corners with equal angles, such as duplicates, in their input order.
    StableInsertionSort(byAngle, [](const auto& a, const auto& b) { return a.first < b.first; });
    Box ordered;
    for (size_t k = 0; k < 4; ++k) ordered[k] = byAngle[k].second;
    return ordered;
}

BoxCalculatorHelper::Bounds BoxCalculatorHelper::QuadsToRectBbox(const Box& quad) {
    return QuadsToRectBbox(std::vector<Box>{quad});
}

BoxCalculatorHelper::Bounds BoxCalculatorHelper::QuadsToRectBbox(const std::vector<Box>& quads) {
    // The limits start inverted so that the first point replaces all four. An empty list returns
    // them unchanged, which is not a usable rectangle.
    Bounds b{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
             std::numeric_limits<float>::lowest()};
    for (const Box& quad : quads) {
        for (const cv::Point2f& p : quad) {
            b[0] = std::min(b[0], p.x);
            b[1] = std::min(b[1], p.y);
            b[2] = std::max(b[2], p.x);
            b[3] = std::max(b[3], p.y);
        }
    }
    return b;
}

}  // namespace Glyphrake
