// Arithmetic of the pipeline: detection sizes and windows, padding, crops, the target point and the
// script tests.
#include "Glyphrake/ClusteringHelper.h"
#include "Glyphrake/DetectedArea.h"
#include "Glyphrake/DetectionWindow.h"
#include "Glyphrake/Glyphrake.h"
#include "Glyphrake/GlyphrakeOptions.h"
#include "Glyphrake/OcrHelpers.h"
#include "Glyphrake/TargetPointHelpers.h"
#include "Glyphrake/TextDetector.h"
#include "Glyphrake/UnicodeHelper.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <unordered_set>

using namespace Glyphrake;

namespace {

// Corners run clockwise from the top left, the order the text form prints and the quads elsewhere
// in these tests follow.
DetectedArea Area(float x, float y, float w, float h, float score = 0.9f) {
    return {{cv::Point2f(x, y), cv::Point2f(x + w, y), cv::Point2f(x + w, y + h), cv::Point2f(x, y + h)}, score};
}

}  // namespace

TEST(GlyphrakeOptions, DefaultsTextFormAndValueSemantics) {
    const GlyphrakeOptions& d = GlyphrakeOptions::Default();
    EXPECT_EQ(d.WhitePadding, 20);
    EXPECT_EQ(d.PreprocessSrcResize, 1920);
    EXPECT_EQ(d.PreprocessSrcResizeOnCPU, 1280);
    EXPECT_TRUE(d.WordBoxes);
    EXPECT_FALSE(d.CharBoxesInsteadOfWordBoxes);
    // The defaults come from Default(), not from the member initialisers, so code that builds an
    // instance itself has to set every value it needs.
    EXPECT_EQ(GlyphrakeOptions{}.WhitePadding, 0) << "a plain instance is all zero";

    // A copy, so setting a path here leaves the shared defaults alone; the last check of the test
    // compares the two.
    GlyphrakeOptions o = d;
    o.DetModelPath = "det.onnx";
    EXPECT_EQ(o.ToString(),
              "GlyphrakeOptions { DetModelPath = det.onnx, DetModelPathOnCPU = , RecModelPath = , KeysPath = , "
              "WhitePadding = 20, PreprocessSrcResize = 1920, PreprocessSrcResizeOnCPU = 1280, "
              "DetectionConfidenceThreshold = 0.8, RecognitionConfidenceThreshold = 0.65, WordBoxes = True, "
              "CharBoxesInsteadOfWordBoxes = False }");
    GlyphrakeOptions same = o;
    EXPECT_EQ(same, o);
    // Equal options must hash equally, or a hashed container would not find an entry under an
    // equal key.
    EXPECT_EQ(std::hash<GlyphrakeOptions>{}(same), std::hash<GlyphrakeOptions>{}(o));
    // The text form prints nothing for an absent path, so it cannot tell the two apart. Equality
    // has to look at whether a value is present.
    same.DetModelPathOnCPU = "";
    EXPECT_NE(same, o) << "an empty CPU path differs from an absent one";
    EXPECT_NE(o, d);
}

TEST(DetectedArea, TextForm) {
    // A float prints in its shortest form, 0.93, and whole coordinates without decimals.
    EXPECT_EQ(Area(10, 20, 100, 20, 0.93f).ToString(),
              "TextBox[score(0.93),[x: 10, y: 20], [x: 110, y: 20], [x: 110, y: 40], [x: 10, y: 40]]");
}

// The longer side is scaled to the target, the other in proportion, and then each is rounded up.
// For the 4K case 3920x2240 becomes 1960x1120; 1960 is 61.25 times 32 and goes to 62 x 32 = 1984,
// while 1120 is 35 x 32 already and stays. In the tiny case the height comes to 10, which would
// round to 32, but 64 is the least a side may have.
TEST(GetScaleParam, RoundsSidesUpToMultiplesOf32) {
    struct Case {
        const char* name;
        int width, height, target;
        int dstWidth, dstHeight;
    } cases[] = {
        {"padded 4K on the GPU", 3920, 2240, 1960, 1984, 1120},
        {"800x600 padded by 20", 840, 640, 840, 864, 640},
        {"portrait", 640, 840, 840, 640, 864},
        {"square", 500, 500, 500, 512, 512},
        {"tiny sides become 64", 2000, 20, 1000, 1024, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScaleParam p = ::Glyphrake::Glyphrake::GetScaleParam(cv::Mat(c.height, c.width, CV_8UC3), c.target);
        EXPECT_EQ(p.SrcWidth, c.width);
        EXPECT_EQ(p.SrcHeight, c.height);
        EXPECT_EQ(p.DstWidth, c.dstWidth);
        EXPECT_EQ(p.DstHeight, c.dstHeight);
        // The scale is taken from the rounded size, 1984 / 3920 and not 0.5, so that mapping boxes
        // back lands on the right pixels. Width and height can therefore have slightly different
        // scales.
        EXPECT_FLOAT_EQ(p.ScaleWidth, static_cast<float>(c.dstWidth) / c.width);
    }
    const ScaleParam p = ::Glyphrake::Glyphrake::GetScaleParam(cv::Mat(640, 840, CV_8UC3), 840);
    EXPECT_EQ(p.ToString(), "ScaleParam { SrcWidth = 840, SrcHeight = 640, DstWidth = 864, DstHeight = 640, "
                            "ScaleWidth = 1.0285715, ScaleHeight = 1 }");
}

TEST(OcrHelpers, PaddingIsWhiteAndAlwaysACopy) {
    const cv::Mat image(4, 6, CV_8UC3, cv::Scalar(10, 20, 30));
    // Even with no padding the result has its own pixels, so writing to it leaves the caller's
    // image alone.
    const cv::Mat copy = OcrHelpers::MakePadding(image, 0);
    EXPECT_EQ(copy.size(), image.size());
    EXPECT_NE(copy.data, image.data);
    const cv::Mat padded = OcrHelpers::MakePadding(image, 3);
    // Padding goes on all four sides: 6 + 2 x 3 wide and 4 + 2 x 3 high. The first original pixel
    // is then at (3, 3).
    EXPECT_EQ(padded.size(), cv::Size(12, 10));
    EXPECT_EQ(padded.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(padded.at<cv::Vec3b>(3, 3), cv::Vec3b(10, 20, 30));
}

TEST(OcrHelpers, CropsTurnTallQuadsAQuarter) {
    cv::Mat image(200, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    // A dark top edge shows where the quad's top went.
    cv::rectangle(image, cv::Rect(50, 50, 20, 3), cv::Scalar(0, 0, 0), cv::FILLED);
    // The quad is 20 wide and 100 high. cv::Size gives the width first, so the turned crop reads
    // 100 by 20.
    const cv::Mat tall = OcrHelpers::GetRotateCropImage(image, {{50, 50}, {70, 50}, {70, 150}, {50, 150}});
    EXPECT_EQ(tall.size(), cv::Size(100, 20)) << "turned: text running down now runs right";
    // at() takes the row first: row 10, column 1 lies within the three dark columns that were the
    // top rows before the turn.
    EXPECT_LT(tall.at<cv::Vec3b>(10, 1)[0], 128) << "the quad's top edge is now the crop's left edge";
    // At 20 by 29 the height is 1.45 times the width, which is not enough for a turn.
    EXPECT_EQ(OcrHelpers::GetRotateCropImage(image, {{50, 50}, {70, 50}, {70, 79}, {50, 79}}).size(), cv::Size(20, 29));
    // Unusable quads give an empty image and do not throw, so a caller can test for empty().
    EXPECT_TRUE(OcrHelpers::GetRotateCropImage(image, {{1, 1}, {2, 2}, {3, 3}}).empty()) << "not four points";
    EXPECT_TRUE(OcrHelpers::GetRotateCropImage(image, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}).empty()) << "no size";
    // Crops come back in the order of the areas, which lets later steps match them by index.
    const auto crops = OcrHelpers::ExtractAreas(image, {Area(10, 10, 30, 10), Area(0, 0, 50, 20)});
    ASSERT_EQ(crops.size(), 2u);
    EXPECT_EQ(crops[1].size(), cv::Size(50, 20));
}

TEST(TargetPoint, MarginWidensTheShorterSide) {
    const cv::RotatedRect rect(cv::Point2f(100, 100), cv::Size2f(100, 20), 0);
    // 0.2 of the short side is 4 pixels on each edge, so the half height grows from 10 to 14: 13
    // is inside and 15 is not.
    EXPECT_TRUE(TargetPointHelpers::IsPointInRotatedRect(rect, {100, 87}, 0.2f)) << "13 above the centre line";
    EXPECT_FALSE(TargetPointHelpers::IsPointInRotatedRect(rect, {100, 85}, 0.2f)) << "15 above";
    // The long side ends at 150. Had it grown by the same 4 pixels, 152 would be inside.
    EXPECT_FALSE(TargetPointHelpers::IsPointInRotatedRect(rect, {152, 100}, 0.2f)) << "the long side keeps its length";
    EXPECT_TRUE(TargetPointHelpers::IsPointInPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {5, 5}));
    EXPECT_FALSE(TargetPointHelpers::IsPointInPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {15, 5}));
}

TEST(TargetPoint, KeepsTheClusterAroundThePoint) {
    // Two paragraphs far apart; the point is in the second line of the second.
    const std::vector<DetectedArea> areas{Area(10, 10, 300, 20), Area(10, 36, 280, 20), Area(10, 300, 300, 20),
                                          Area(10, 326, 250, 20), Area(10, 352, 200, 20)};
    // The point lies in areas[3], but the whole paragraph is kept, in input order, so the result
    // starts with areas[2].
    const auto kept = TargetPointHelpers::FilterAreasRelatedToTargetPoint(areas, {100, 335});
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], areas[2]);
    EXPECT_EQ(kept[2], areas[4]);
    EXPECT_TRUE(TargetPointHelpers::FilterAreasRelatedToTargetPoint(areas, {500, 200}).empty()) << "outside every area";
    EXPECT_TRUE(TargetPointHelpers::FilterAreasRelatedToTargetPoint({}, {0, 0}).empty());
    // Within the first area's grown margin but not inside it: the first area still wins the point.
    EXPECT_EQ(TargetPointHelpers::FilterAreasRelatedToTargetPoint(areas, {100, 33}).size(), 2u);
}

TEST(ClusterRects, MuchLargerTextJoinsOnlyFromAbove) {
    // A heading twice the body's height directly above a paragraph, and a caption below it.
    const std::vector<cv::RotatedRect> rects{
        cv::RotatedRect(cv::Point2f(150, 20), cv::Size2f(200, 40), 0),  // heading
        cv::RotatedRect(cv::Point2f(150, 55), cv::Size2f(280, 18), 0),  // body
        cv::RotatedRect(cv::Point2f(150, 78), cv::Size2f(280, 18), 0),  // body
    };
    // The gaps are small, 6 pixels under the heading and 5 between the body lines, so distance
    // does not explain the split. The heading is 40 high against 18, more than twice as much.
    const std::vector<int> clusters = ClusteringHelper::ClusterRects(rects, 1.6f, 0.7f, 0.5f);
    EXPECT_NE(clusters[0], clusters[1]) << "the heading stays apart from the paragraph below it";
    EXPECT_EQ(clusters[1], clusters[2]);
    // Small text above large text joins it.
    const std::vector<int> above = ClusteringHelper::ClusterRects(
        {cv::RotatedRect(cv::Point2f(150, 10), cv::Size2f(200, 16), 0), cv::RotatedRect(cv::Point2f(150, 40), cv::Size2f(200, 40), 0)},
        1.6f, 0.7f, 0.5f);
    // Here the heights differ even more, 16 against 40, and the two still join because the small
    // text is on top. The rule is not symmetric, so swapping the two would change the result.
    EXPECT_EQ(above[0], above[1]);
}

TEST(UnicodeHelper, ScriptTests) {
    // The majority of letters decides: three to two for Latin here, two to three in the next line.
    // Digits, spaces and punctuation do not turn Hebrew text around, and an empty text is not
    // right-to-left.
    EXPECT_FALSE(UnicodeHelper::IsRtlText(u"abcسل")) << "three Latin letters against two Arabic";
    EXPECT_TRUE(UnicodeHelper::IsRtlText(u"abسلم"));
    EXPECT_TRUE(UnicodeHelper::IsRtlText(u"שלום 123!"));
    EXPECT_FALSE(UnicodeHelper::IsRtlText(u""));
    EXPECT_TRUE(UnicodeHelper::IsHangul(0xAC00));
    // Hangul counts as East Asian too, so code that treats Korean differently has to ask IsHangul
    // as well.
    EXPECT_TRUE(UnicodeHelper::IsEastAsian(0xAC00));
    EXPECT_FALSE(UnicodeHelper::IsHangul(0xFF21));
    EXPECT_FALSE(UnicodeHelper::IsEastAsian(0xFF21)) << "fullwidth forms are not East Asian here";
    EXPECT_TRUE(UnicodeHelper::IsEastAsian(u'の'));
    EXPECT_FALSE(UnicodeHelper::IsEastAsian(0x31C0)) << "CJK strokes are outside the table";
    EXPECT_EQ(UnicodeHelper::ReverseTextElements(u"abc"), u"cba");
    // Reversing single code units would leave the accent behind the x instead of the e.
    EXPECT_EQ(UnicodeHelper::ReverseTextElements(u"e\u0301x"), u"xe\u0301") << "a combining sequence stays together";
    EXPECT_EQ(UnicodeHelper::FromUtf8("日本"), u"日本");
    EXPECT_EQ(UnicodeHelper::ToUtf8(u"日本"), "日本");
}

// The window is centred on the point, its corner is moved down to a multiple of 32, and it is then
// pushed back inside the input. In the middle case 700 - 224 = 476 becomes 448 and 400 - 96 = 304
// becomes 288. Near the bottom-right corner the limits are 1344 - 448 = 896 and 768 - 192 = 576.
TEST(DetectionWindow, StaysOnTheGridInsideTheInput) {
    const cv::Size input(1344, 768);
    struct Case {
        const char* name;
        cv::Point2f point;
        cv::Size size;
        cv::Rect expected;
    } cases[] = {
        {"middle", {700, 400}, {448, 192}, {448, 288, 448, 192}},
        {"near the top-left corner", {10, 5}, {448, 192}, {0, 0, 448, 192}},
        {"near the bottom-right corner", {1340, 760}, {448, 192}, {896, 576, 448, 192}},
        {"sizes round up to the grid", {700, 400}, {450, 100}, {448, 320, 480, 128}},
        {"never larger than the input", {700, 400}, {4000, 192}, {0, 288, 1344, 192}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectionWindow::Around(c.point, c.size, input), c.expected);
    }
    // Growing doubles a side and centres the window on the point again: 700 - 448 = 252 goes down
    // to 224. The height was not asked for and keeps its place.
    const cv::Rect grown = DetectionWindow::Grow({448, 288, 448, 192}, {true, false}, {700, 400}, input);
    EXPECT_EQ(grown, cv::Rect(224, 288, 896, 192));
    EXPECT_FALSE(DetectionWindow::CoversInput(grown, input));
    // Doubling 896 would pass the input's 1344, so the width stops there and the left edge is 0.
    // The height is 384 of 768, so the input is not covered until one more vertical step.
    const cv::Rect wider = DetectionWindow::Grow(grown, {true, true}, {700, 400}, input);
    EXPECT_EQ(wider, cv::Rect(0, 192, 1344, 384));
    EXPECT_FALSE(DetectionWindow::CoversInput(wider, input));
    EXPECT_TRUE(DetectionWindow::CoversInput(DetectionWindow::Grow(wider, {false, true}, {700, 400}, input), input));
}

// Window and area are in different units, so the areas are scaled by 0.5 before they are compared.
// The window's right edge is at 896. An area ending at padded x 1770 ends at 885, 11 away and
// within the margin of 15; one ending at 1758 ends at 879, 17 away. For the thin text 0.75 x 5 is
// under 4, so the least margin of 8 applies, and its end at 889 is 7 away.
TEST(DetectionWindow, GrowsOnlyAcrossCutEdgesTheClusterReaches) {
    // Detection input half the padded image's size; areas in padded pixels.
    const ScaleParam scale{2688, 1536, 1344, 768, 0.5f, 0.5f};
    const cv::Rect window(448, 288, 448, 192);  // padded x 896..1792, y 576..960
    struct Case {
        const char* name;
        cv::Rect window;
        DetectedArea area;
        bool horizontally, vertically;
    } cases[] = {
        {"well inside", window, Area(1000, 700, 400, 40), false, false},
        // Thickness 20 detection pixels: the margin is 15.
        {"within 0.75 x thickness of the right edge", window, Area(1000, 700, 770, 40), true, false},
        {"just beyond it", window, Area(1000, 700, 758, 40), false, false},
        {"thin text keeps 8 pixels", window, Area(1000, 700, 778, 10), true, false},
        {"near the bottom edge", window, Area(1000, 900, 400, 40), false, true},
        {"touching the left and top", window, Area(896, 576, 400, 40), true, true},
        {"the input's own edge is not cut", cv::Rect(0, 0, 448, 192), Area(0, 0, 400, 40), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Growing helps where more of the input lies beyond the edge. At the input's own border
        // there is nothing more to see, and growing there would repeat the detection for no gain.
        const DetectionWindow::Growth growth = DetectionWindow::NeedsGrowth(c.window, {c.area}, scale);
        EXPECT_EQ(growth.Horizontally, c.horizontally);
        EXPECT_EQ(growth.Vertically, c.vertically);
    }
    // Back in image pixels: padded pixels less the padding, clipped to the image.
    EXPECT_EQ(DetectionWindow::InImage(window, scale, 30, {2628, 1476}), cv::Rect(866, 546, 896, 384));
    // In padded pixels this is 0 to 896 by 0 to 384. Less the padding of 30 it runs from -30 to
    // 866 and from -30 to 354, and the negative part is clipped, which shortens the sides.
    EXPECT_EQ(DetectionWindow::InImage({0, 0, 448, 192}, scale, 30, {2628, 1476}), cv::Rect(0, 0, 866, 354));
}

TEST(DetectionWindow, WindowPixelsAreTheWholeInputsPixels) {
    // A busy picture: text-like strokes, gradients and noise, so any misplaced sample shows.
    cv::Mat padded(1140, 1980, CV_8UC3);
    cv::randu(padded, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::GaussianBlur(padded, padded, cv::Size(0, 0), 1.2);
    for (int i = 0; i < 40; ++i)
        cv::putText(padded, "Glyph rake", {40 * i % 1700, 30 + 27 * i}, cv::FONT_HERSHEY_SIMPLEX, 0.8, cv::Scalar(0, 0, 0), 2);
    // 1980x1140 scaled to 1320 is 1320x760, rounded up to 1344x768. The two scales differ a
    // little, so a window computed with one scale for both sides would drift.
    const ScaleParam scale = ::Glyphrake::Glyphrake::GetScaleParam(padded, 1320);
    cv::Mat whole;
    // The reference: the whole input resized in one go, with the cubic interpolation the window
    // has to reproduce.
    cv::resize(padded, whole, cv::Size(scale.DstWidth, scale.DstHeight), 0, 0, cv::INTER_CUBIC);
    // One window in the middle and two in opposite corners, where the interpolation reaches past
    // the picture's border.
    for (const cv::Rect window : {cv::Rect(448, 288, 448, 192), cv::Rect(0, 0, 448, 192),
                                  cv::Rect(scale.DstWidth - 896, scale.DstHeight - 384, 896, 384)}) {
        SCOPED_TRACE(testing::Message() << window.x << "," << window.y << " " << window.width << "x" << window.height);
        cv::Mat part;
        TextDetector::MakeWindowInput(padded, scale, window, part);
        ASSERT_EQ(part.size(), window.size());
        cv::Mat difference;
        cv::absdiff(part, whole(window), difference);
        double largest = 0;
        // minMaxLoc wants a single channel, so the three colours are laid out side by side first.
        cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
        EXPECT_LE(largest, 6) << "sub-pixel positions are quantised, never shifted";
        // The two limits catch different errors: the largest difference finds a single wrong spot,
        // the mean a small error spread over the window.
        EXPECT_LT(cv::mean(difference)[0], 0.2);
    }
}

TEST(LineRecords, BlankTextAndLowScoresAreDropped) {
    RecognitionOutput recognition;
    recognition.Texts = {u"kept", u" \t ", u"", u"at the threshold", u"below", u"with words"};
    // The blank texts score 0.99, so it is their text that drops them, while 0.6499 falls just
    // under the threshold of 0.65.
    recognition.Scores = {0.9f, 0.99f, 0.99f, 0.65f, 0.6499f, 0.8f};
    // The word boxes run parallel to the texts, one entry per line, and an empty entry means a
    // line without words.
    recognition.LineWordBoxes.resize(6);
    recognition.LineWordBoxes[5] = {{u"with", {}, 0.8f}, {u"words", {}, 0.7f}};
    std::vector<DetectedArea> working;
    std::vector<std::array<cv::Point2f, 4>> quads;
    for (int i = 0; i < 6; ++i) {
        working.push_back(Area(0, 30.0f * i, 100, 20, 0.81f + 0.01f * i));
        // The quads are the working areas moved by -20 both ways, so the test can tell which of
        // the two a line's points came from.
        quads.push_back(Area(-20, 30.0f * i - 20, 100, 20).Points);
    }
    const std::vector<OcrLine> lines = ::Glyphrake::Glyphrake::BuildLines(recognition, working, quads, 0.65f);
    // Entries 0, 3 and 5 remain. Texts, scores, areas and quads are matched by their original
    // index, so a dropped entry must not shift the ones after it.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Text, u"kept");
    EXPECT_TRUE(lines[0].Words.empty());
    EXPECT_EQ(lines[1].Text, u"at the threshold") << "a score equal to the threshold is kept";
    EXPECT_EQ(lines[1].Points, quads[3]);
    // 0.81 + 3 x 0.01: the detection score comes from the working area, while the points come from
    // the quads.
    EXPECT_FLOAT_EQ(lines[1].DetectionScore, 0.84f);
    // -1 marks a line that no paragraph has been assigned to yet.
    EXPECT_EQ(lines[1].ParagraphId, -1);
    ASSERT_EQ(lines[2].Words.size(), 2u);
    EXPECT_EQ(lines[2].Words[1].Text, u"words");
    EXPECT_FLOAT_EQ(lines[2].Words[1].Score, 0.7f);
    EXPECT_FLOAT_EQ(lines[2].Score, 0.8f);
}
