// Translation boxes: paragraphs that overlap give way to each other, boxes stay inside the image.
#include "OcrBuilders.h"

#include "OCR/Logic/ParagraphViewBoxHelper.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Testing::Ocr;
using Lexiwand::OCR::Logic::ParagraphViewBoxHelper;

namespace {
// A paragraph whose bounding rectangle is exactly (x, y, w, h): OpenCV adds one to the box's extent.
OcrParagraph At(int id, float x, float y, float w, float h) {
    // Word and line get the same box, so nothing else widens the paragraph's bounds.
    return Paragraph({LineOf({Word("ab", Box(x, y, w - 1, h - 1))}, Box(x, y, w - 1, h - 1), id, id)}, id);
}
}  // namespace

TEST(ViewBoxes, OverlapsAreSharedAndClipped) {
    struct Case {
        const char* name;
        std::vector<OcrParagraph> paragraphs;
        std::map<int32_t, cv::Rect2f> expected;
    };
    // Boxes give way along the axis with the smaller overlap, half each, up to 15 % of their own
    // size. Side by side, 20 px overlap in x and 70 in y, so each gives 10 in x. With full overlap
    // half would be 20, but 15 % of 40 is 6: the heights shrink to 34 and the boxes still overlap
    // from 6 to 34. A box beyond the image keeps its corner and gets size 1 × 1.
    const Case cases[] = {
        {"apart: unchanged", {At(1, 0, 0, 100, 40), At(2, 0, 50, 100, 40)},
         {{1, {0, 0, 100, 40}}, {2, {0, 50, 100, 40}}}},
        {"10 px vertical overlap: 5 each", {At(1, 0, 0, 100, 40), At(2, 0, 30, 100, 40)},
         {{1, {0, 0, 100, 35}}, {2, {0, 35, 100, 35}}}},
        {"40 px overlap: at most 15 % each", {At(1, 0, 0, 100, 40), At(2, 0, 0, 100, 40)},
         {{1, {0, 0, 100, 34}}, {2, {0, 6, 100, 34}}}},
        {"side by side: 10 each horizontally", {At(1, 0, 0, 100, 100), At(2, 80, 30, 100, 100)},
         {{1, {0, 0, 90, 100}}, {2, {90, 30, 90, 100}}}},
        {"clipped to the image, at least 1", {At(1, 950, 700, 100, 100), At(2, 1200, 900, 10, 10)},
         {{1, {950, 700, 50, 50}}, {2, {1200, 900, 1, 1}}}},
        {"same id: the later one", {At(3, 0, 0, 10, 10), At(3, 500, 500, 10, 10)}, {{3, {500, 500, 10, 10}}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto boxes = ParagraphViewBoxHelper::CalculateViewBoxes(Result(c.paragraphs), 1000, 750);
        // Equal sizes together with the lookup of each expected id prove that no extra box came
        // back.
        ASSERT_EQ(boxes.size(), c.expected.size());
        for (const auto& [id, box] : c.expected) {
            SCOPED_TRACE(id);
            ASSERT_TRUE(boxes.contains(id));
            // Shares such as 15 % aren't exact in float, so a few units of rounding are allowed.
            EXPECT_FLOAT_EQ(boxes.at(id).x, box.x);
            EXPECT_FLOAT_EQ(boxes.at(id).y, box.y);
            EXPECT_FLOAT_EQ(boxes.at(id).width, box.width);
            EXPECT_FLOAT_EQ(boxes.at(id).height, box.height);
        }
    }
}
