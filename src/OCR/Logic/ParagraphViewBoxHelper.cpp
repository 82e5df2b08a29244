/*
 * Works in two passes over the paragraphs' bounding rectangles. The first compares every pair and
 * records, for the edges that face each other, how far they must draw back. The second applies
 * these limits, capped by the paragraph's size, and clips to the image. The rectangles themselves
 * stay unchanged during the first pass, so the outcome of one pair does not alter the overlap
 * measured for another.
 */
#include "OCR/Logic/ParagraphViewBoxHelper.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace Lexiwand::OCR::Logic {

namespace {
constexpr float kNoLimit = std::numeric_limits<float>::infinity();

struct Sides {
    float L, T, R, B;
    float LimL = kNoLimit, LimT = kNoLimit, LimR = kNoLimit, LimB = kNoLimit;
};

// Turns a limit into an edge movement, negative meaning inwards: an edge without a limit stays
// put, and a limit of -20 on a size of 100 is held at -15.
float Extension(float limit, float size) { return limit == kNoLimit ? 0.0f : std::max(limit, -0.15f * size); }
}  // namespace

std::map<int32_t, cv::Rect2f> ParagraphViewBoxHelper::CalculateViewBoxes(const Models::OcrResult& result, int W, int H) {
    const auto& paragraphs = result.Paragraphs();
    std::vector<Sides> sides;
    sides.reserve(paragraphs.size());
    for (const auto& p : paragraphs) {
        const cv::Rect& r = p.BoundingRect();
        sides.push_back({static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x + r.width),
                         static_cast<float>(r.y + r.height)});
    }
    for (size_t i = 0; i < sides.size(); ++i) {
        for (size_t j = i + 1; j < sides.size(); ++j) {
            Sides& a = sides[i];
            Sides& b = sides[j];
            // A negative gap is the depth of an overlap. Boxes spanning y 0..50 and 40..90 at the
            // same x range 0..100 have gapX -100 and gapY -10, so they part vertically, each
            // limited to -5, and meet at y 45.
            const float gapX = std::max(b.L - a.R, a.L - b.R);
            const float gapY = std::max(b.T - a.B, a.T - b.B);
            if (gapX <= gapY) {
                if (gapY >= 0) continue;
                const bool aAbove = a.T + a.B <= b.T + b.B;
                Sides& upper = aAbove ? a : b;
                Sides& lower = aAbove ? b : a;
                // The smallest value wins, so an edge that faces several neighbours yields to the
                // deepest overlap.
                upper.LimB = std::min(upper.LimB, gapY / 2);
                lower.LimT = std::min(lower.LimT, gapY / 2);
            } else {
                if (gapX >= 0) continue;
                const bool aLeft = a.L + a.R <= b.L + b.R;
                Sides& left = aLeft ? a : b;
                Sides& right = aLeft ? b : a;
                left.LimR = std::min(left.LimR, gapX / 2);
                right.LimL = std::min(right.LimL, gapX / 2);
            }
        }
    }
    std::map<int32_t, cv::Rect2f> boxes;
    for (size_t k = 0; k < sides.size(); ++k) {
        const Sides& s = sides[k];
        const float width = s.R - s.L, height = s.B - s.T;
        const float x = std::max(0.0f, s.L - Extension(s.LimL, width));
        const float y = std::max(0.0f, s.T - Extension(s.LimT, height));
        const float right = std::min(static_cast<float>(W), s.R + Extension(s.LimR, width));
        const float bottom = std::min(static_cast<float>(H), s.B + Extension(s.LimB, height));
        boxes[paragraphs[k].ParagraphId()] = cv::Rect2f(x, y, std::max(1.0f, right - x), std::max(1.0f, bottom - y));
    }
    return boxes;
}

}  // namespace Lexiwand::OCR::Logic
