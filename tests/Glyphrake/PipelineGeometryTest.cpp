// Arithmetic of the pipeline: detection sizes, padding, crops, the target point and the script tests.
#include "Glyphrake/ClusteringHelper.h"
#include "Glyphrake/DetectedArea.h"
#include "Glyphrake/Glyphrake.h"
#include "Glyphrake/GlyphrakeOptions.h"
#include "Glyphrake/OcrHelpers.h"
#include "Glyphrake/TargetPointHelpers.h"
#include "Glyphrake/UnicodeHelper.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <unordered_set>

using namespace Glyphrake;

namespace {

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
    EXPECT_EQ(GlyphrakeOptions{}.WhitePadding, 0) << "a plain instance is all zero";

    GlyphrakeOptions o = d;
    o.DetModelPath = "det.onnx";
    EXPECT_EQ(o.ToString(),
              "GlyphrakeOptions { DetModelPath = det.onnx, DetModelPathOnCPU = , RecModelPath = , KeysPath = , "
              "WhitePadding = 20, PreprocessSrcResize = 1920, PreprocessSrcResizeOnCPU = 1280, "
              "DetectionConfidenceThreshold = 0.8, RecognitionConfidenceThreshold = 0.65, WordBoxes = True, "
              "CharBoxesInsteadOfWordBoxes = False }");
    GlyphrakeOptions same = o;
    EXPECT_EQ(same, o);
    EXPECT_EQ(std::hash<GlyphrakeOptions>{}(same), std::hash<GlyphrakeOptions>{}(o));
    same.DetModelPathOnCPU = "";
    EXPECT_NE(same, o) << "an empty CPU path differs from an absent one";
    EXPECT_NE(o, d);
}

TEST(DetectedArea, TextForm) {
    EXPECT_EQ(Area(10, 20, 100, 20, 0.93f).ToString(),
              "TextBox[score(0.93),[x: 10, y: 20], [x: 110, y: 20], [x: 110, y: 40], [x: 10, y: 40]]");
}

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
        EXPECT_FLOAT_EQ(p.ScaleWidth, static_cast<float>(c.dstWidth) / c.width);
    }
    const ScaleParam p = ::Glyphrake::Glyphrake::GetScaleParam(cv::Mat(640, 840, CV_8UC3), 840);
    EXPECT_EQ(p.ToString(), "ScaleParam { SrcWidth = 840, SrcHeight = 640, DstWidth = 864, DstHeight = 640, "
                            "ScaleWidth = 1.0285715, ScaleHeight = 1 }");
}

TEST(OcrHelpers, PaddingIsWhiteAndAlwaysACopy) {
    const cv::Mat image(4, 6, CV_8UC3, cv::Scalar(10, 20, 30));
    const cv::Mat copy = OcrHelpers::MakePadding(image, 0);
    EXPECT_EQ(copy.size(), image.size());
    EXPECT_NE(copy.data, image.data);
    const cv::Mat padded = OcrHelpers::MakePadding(image, 3);
    EXPECT_EQ(padded.size(), cv::Size(12, 10));
    EXPECT_EQ(padded.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(padded.at<cv::Vec3b>(3, 3), cv::Vec3b(10, 20, 30));
}

TEST(OcrHelpers, CropsTurnTallQuadsAQuarter) {
    cv::Mat image(200, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    // A dark top edge shows where the quad's top went.
    cv::rectangle(image, cv::Rect(50, 50, 20, 3), cv::Scalar(0, 0, 0), cv::FILLED);
    const cv::Mat tall = OcrHelpers::GetRotateCropImage(image, {{50, 50}, {70, 50}, {70, 150}, {50, 150}});
    EXPECT_EQ(tall.size(), cv::Size(100, 20)) << "turned: text running down now runs right";
    EXPECT_LT(tall.at<cv::Vec3b>(10, 1)[0], 128) << "the quad's top edge is now the crop's left edge";
    EXPECT_EQ(OcrHelpers::GetRotateCropImage(image, {{50, 50}, {70, 50}, {70, 79}, {50, 79}}).size(), cv::Size(20, 29));
    EXPECT_TRUE(OcrHelpers::GetRotateCropImage(image, {{1, 1}, {2, 2}, {3, 3}}).empty()) << "not four points";
    EXPECT_TRUE(OcrHelpers::GetRotateCropImage(image, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}).empty()) << "no size";
    const auto crops = OcrHelpers::ExtractAreas(image, {Area(10, 10, 30, 10), Area(0, 0, 50, 20)});
    ASSERT_EQ(crops.size(), 2u);
    EXPECT_EQ(crops[1].size(), cv::Size(50, 20));
}

TEST(TargetPoint, MarginWidensTheShorterSide) {
    const cv::RotatedRect rect(cv::Point2f(100, 100), cv::Size2f(100, 20), 0);
    EXPECT_TRUE(TargetPointHelpers::IsPointInRotatedRect(rect, {100, 87}, 0.2f)) << "13 above the centre line";
    EXPECT_FALSE(TargetPointHelpers::IsPointInRotatedRect(rect, {100, 85}, 0.2f)) << "15 above";
    EXPECT_FALSE(TargetPointHelpers::IsPointInRotatedRect(rect, {152, 100}, 0.2f)) << "the long side keeps its length";
    EXPECT_TRUE(TargetPointHelpers::IsPointInPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {5, 5}));
    EXPECT_FALSE(TargetPointHelpers::IsPointInPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {15, 5}));
}

TEST(TargetPoint, KeepsTheClusterAroundThePoint) {
    // Two paragraphs far apart; the point is in the second line of the second.
    const std::vector<DetectedArea> areas{Area(10, 10, 300, 20), Area(10, 36, 280, 20), Area(10, 300, 300, 20),
                                          Area(10, 326, 250, 20), Area(10, 352, 200, 20)};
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
    const std::vector<int> clusters = ClusteringHelper::ClusterRects(rects, 1.6f, 0.7f, 0.5f);
    EXPECT_NE(clusters[0], clusters[1]) << "the heading stays apart from the paragraph below it";
    EXPECT_EQ(clusters[1], clusters[2]);
    // Small text above large text joins it.
    const std::vector<int> above = ClusteringHelper::ClusterRects(
        {cv::RotatedRect(cv::Point2f(150, 10), cv::Size2f(200, 16), 0), cv::RotatedRect(cv::Point2f(150, 40), cv::Size2f(200, 40), 0)},
        1.6f, 0.7f, 0.5f);
    EXPECT_EQ(above[0], above[1]);
}

TEST(UnicodeHelper, ScriptTests) {
    EXPECT_FALSE(UnicodeHelper::IsRtlText(u"abcسل")) << "three Latin letters against two Arabic";
    EXPECT_TRUE(UnicodeHelper::IsRtlText(u"abسلم"));
    EXPECT_TRUE(UnicodeHelper::IsRtlText(u"שלום 123!"));
    EXPECT_FALSE(UnicodeHelper::IsRtlText(u""));
    EXPECT_TRUE(UnicodeHelper::IsHangul(0xAC00));
    EXPECT_TRUE(UnicodeHelper::IsEastAsian(0xAC00));
    EXPECT_FALSE(UnicodeHelper::IsHangul(0xFF21));
    EXPECT_FALSE(UnicodeHelper::IsEastAsian(0xFF21)) << "fullwidth forms are not East Asian here";
    EXPECT_TRUE(UnicodeHelper::IsEastAsian(u'の'));
    EXPECT_FALSE(UnicodeHelper::IsEastAsian(0x31C0)) << "CJK strokes are outside the table";
    EXPECT_EQ(UnicodeHelper::ReverseTextElements(u"abc"), u"cba");
    EXPECT_EQ(UnicodeHelper::ReverseTextElements(u"e\u0301x"), u"xe\u0301") << "a combining sequence stays together";
    EXPECT_EQ(UnicodeHelper::FromUtf8("日本"), u"日本");
    EXPECT_EQ(UnicodeHelper::ToUtf8(u"日本"), "日本");
}
