// Joining fragments of one visual line.
#include "Glyphrake/LineFragmentMerger.h"

#include <gtest/gtest.h>

using namespace Glyphrake;

namespace {

// Builds an upright one-word line whose top-left corner is (x, y). The single score goes into both
// Score and DetectionScore, so a merge that combines the two differently shows up in the results.
OcrLine Fragment(const std::u16string& text, float x, float y, float width, float height, float score = 0.9f) {
    OcrLine line;
    line.Text = text;
    // Corners run top-left, top-right, bottom-right, bottom-left, with y growing downwards.
    line.Points = {cv::Point2f(x, y), cv::Point2f(x + width, y), cv::Point2f(x + width, y + height), cv::Point2f(x, y + height)};
    line.Score = score;
    line.DetectionScore = score;
    OcrWord word;
    word.Text = text;
    word.Points = line.Points;
    line.Words.push_back(word);
    return line;
}

std::vector<std::u16string> Texts(const std::vector<OcrLine>& lines) {
    std::vector<std::u16string> texts;
    for (const OcrLine& l : lines) texts.push_back(l.Text);
    return texts;
}

}  // namespace

// Most cases vary one condition around the joining pair in the first row. At height 20 a gap of 5
// joins and a gap of 10 does not. In the overlap case the second box starts at 41 while the first
// ends at 50, and 9 exceeds 0.4 x 20 = 8. The 20 and 30 high boxes share the centre line y = 10,
// so only their heights differ.
TEST(LineFragmentMerger, JoinsFragmentsOfOneLine) {
    struct Case {
        const char* name;
        std::vector<OcrLine> lines;
        std::vector<std::u16string> texts;
    } cases[] = {
        {"gap 5 on height 20", {Fragment(u"Hello", 0, 0, 50, 20), Fragment(u"world", 55, 0, 50, 20)}, {u"Hello world"}},
        {"gap 10 is too wide", {Fragment(u"Hello", 0, 0, 50, 20), Fragment(u"world", 60, 0, 50, 20)}, {u"Hello", u"world"}},
        {"overlapping by more than 0.4 x height",
         {Fragment(u"Hello", 0, 0, 50, 20), Fragment(u"world", 41, 0, 50, 20)},
         {u"Hello", u"world"}},
        {"heights 20 and 30", {Fragment(u"Hello", 0, 0, 50, 20), Fragment(u"world", 55, -5, 50, 30)}, {u"Hello", u"world"}},
        {"all caps against a lower-case start",
         {Fragment(u"NOTICE", 0, 0, 60, 20), Fragment(u"please read", 65, 0, 100, 20)},
         {u"NOTICE", u"please read"}},
        {"mixed case joins", {Fragment(u"Notice", 0, 0, 60, 20), Fragment(u"please read", 65, 0, 100, 20)}, {u"Notice please read"}},
        {"Japanese fragments join without a space",
         {Fragment(u"日本語の", 0, 0, 80, 20), Fragment(u"テキスト", 84, 0, 80, 20)},
         {u"日本語のテキスト"}},
        {"Japanese then Latin gets a space", {Fragment(u"日本語", 0, 0, 60, 20), Fragment(u"OK", 64, 0, 30, 20)}, {u"日本語 OK"}},
        {"fragments come in order along the line, by their left edge",
         {Fragment(u"world", 55, 0, 50, 20), Fragment(u"Hello", 0, 0, 50, 20)},
         {u"Hello world"}},
    };
    for (Case& c : cases) {
        // Names the failing row; EXPECT_EQ then lets the remaining rows run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Texts(LineFragmentMerger::MergeLines(c.lines)), c.texts);
    }
}

TEST(LineFragmentMerger, MergedLineCombinesScoresBoxesAndWords) {
    const auto merged = LineFragmentMerger::MergeLines(
        {Fragment(u"Hello", 0, 0, 50, 20, 0.9f), Fragment(u"world", 55, 0, 50, 20, 0.7f), Fragment(u"Next", 0, 100, 40, 20)});
    // Must stop the test on a mismatch, because merged[0] and merged[1] are indexed below.
    ASSERT_EQ(merged.size(), 2u);
    // (5 x 0.9 + 5 x 0.7) / 10 = 0.8, while the detection score is the lower of the two, 0.7.
    EXPECT_FLOAT_EQ(merged[0].Score, 0.8f) << "weighted by 5 and 5 characters";
    EXPECT_FLOAT_EQ(merged[0].DetectionScore, 0.7f);
    EXPECT_EQ(merged[0].Words.size(), 2u);
    EXPECT_EQ(merged[0].ParagraphId, -1);
    // Taking the extremes over the corners keeps the check independent of which corner comes
    // first. The right edge is 55 + 50 = 105.
    float minX = 1e9f, maxX = -1e9f;
    for (const cv::Point2f& p : merged[0].Points) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    EXPECT_NEAR(minX, 0, 0.5);
    EXPECT_NEAR(maxX, 105, 0.5);
    EXPECT_EQ(merged[1].Text, u"Next");
}

TEST(LineFragmentMerger, ChainsFormOneGroupInOrder) {
    // 0 joins 1 and 1 joins 2, while 0 and 2 are too far apart for each other.
    const std::vector<cv::RotatedRect> rects{cv::RotatedRect({25, 10}, {50, 20}, 0), cv::RotatedRect({130, 10}, {50, 20}, 0),
                                             cv::RotatedRect({80, 10}, {50, 20}, 0)};
    // The rects span x 0-50, 105-155 and 55-105, so index 2 bridges the other two.
    const auto groups = LineFragmentMerger::FindGroups(rects, {});
    ASSERT_EQ(groups.size(), 1u);
    // Groups hold indices into rects, ordered from left to right rather than by input position.
    EXPECT_EQ(groups[0], (std::vector<int>{0, 2, 1}));
    const std::vector<OcrLine> one{Fragment(u"x", 0, 0, 10, 10)};
    // A lone line has nothing to join and must still come back.
    EXPECT_EQ(LineFragmentMerger::MergeLines(one).size(), 1u);
}
