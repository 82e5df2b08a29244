// From the detection model's probability map to scored, grown areas in reading order.
#include "Glyphrake/CancellationFlag.h"
#include "Glyphrake/Exceptions.h"
#include "Glyphrake/TextDetector.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace Glyphrake;

namespace {

// The factors lead from source to detection size, so results are divided by them: 256 / 512 = 0.5,
// and x = 40 on the map becomes 80 in the image.
ScaleParam Scale(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    return {srcWidth, srcHeight, dstWidth, dstHeight, static_cast<float>(dstWidth) / srcWidth,
            static_cast<float>(dstHeight) / srcHeight};
}

// Hands over a bare pointer, so the map's rows must lie in memory without gaps, as they do in a
// matrix made by cv::Mat::zeros.
std::vector<DetectedArea> PostProcess(const cv::Mat& map, const ScaleParam& scale, float threshold = 0.8f) {
    return TextDetector::PostProcess(map.ptr<float>(), map.rows, map.cols, scale, threshold, ICancellation::None());
}

// This and the next three helpers look at all four corners, so the tests do not depend on which
// corner a quad starts with.
float MinX(const DetectedArea& a) { return std::min({a.Points[0].x, a.Points[1].x, a.Points[2].x, a.Points[3].x}); }
float MinY(const DetectedArea& a) { return std::min({a.Points[0].y, a.Points[1].y, a.Points[2].y, a.Points[3].y}); }
float MaxX(const DetectedArea& a) { return std::max({a.Points[0].x, a.Points[1].x, a.Points[2].x, a.Points[3].x}); }
float MaxY(const DetectedArea& a) { return std::max({a.Points[0].y, a.Points[1].y, a.Points[2].y, a.Points[3].y}); }

}  // namespace

TEST(DetectionPostProcess, BlankMapGivesNothing) {
    const cv::Mat map = cv::Mat::zeros(64, 128, CV_32F);
    EXPECT_TRUE(PostProcess(map, Scale(128, 64, 128, 64)).empty());
}

TEST(DetectionPostProcess, RegionBecomesGrownScaledQuad) {
    cv::Mat map = cv::Mat::zeros(128, 256, CV_32F);
    // Fills columns 40 to 139 and rows 50 to 69. The last filled pixel is 40 + 100 - 1, hence 139
    // and 69 in the bounds below.
    map(cv::Rect(40, 50, 100, 20)).setTo(0.95f);
    // The padded image was twice the detection size.
    const auto areas = PostProcess(map, Scale(512, 256, 256, 128));
    ASSERT_EQ(areas.size(), 1u);
    const DetectedArea& a = areas[0];
    EXPECT_NEAR(a.Score, 0.95f, 1e-4);
    // Grown by area * 1.35 / perimeter = 2000 * 1.35 / 236 ~ 11.4 on every side, moved down by 0.15 *
    // area / perimeter ~ 1.3, then doubled.
    EXPECT_NEAR(MinX(a), 2 * (40 - 11.4), 3);
    EXPECT_NEAR(MaxX(a), 2 * (139 + 11.4), 3);
    EXPECT_NEAR(MinY(a), 2 * (50 - 11.4 + 1.3), 3);
    EXPECT_NEAR(MaxY(a), 2 * (69 + 11.4 + 1.3), 3);
    // Growing and scaling give fractions, so whole numbers show that the corners were rounded at
    // the end.
    for (const cv::Point2f& p : a.Points) {
        EXPECT_EQ(p.x, std::round(p.x)) << "integral corners";
        EXPECT_EQ(p.y, std::round(p.y));
    }
}

TEST(DetectionPostProcess, ThinAndWeakRegionsAreDropped) {
    cv::Mat map = cv::Mat::zeros(100, 200, CV_32F);
    map(cv::Rect(10, 10, 80, 2)).setTo(0.99f);  // 2 pixels thick
    map(cv::Rect(10, 40, 80, 10)).setTo(0.79f);  // below the box threshold
    map(cv::Rect(10, 70, 80, 10)).setTo(0.5f);   // text by the binary threshold, weak score
    EXPECT_TRUE(PostProcess(map, Scale(200, 100, 200, 100)).empty());
    // The same float value as the default threshold, so the comparison has to include equality.
    // The three dropped regions remain in the map.
    map(cv::Rect(110, 40, 80, 10)).setTo(0.8f);  // exactly the threshold is kept
    const auto areas = PostProcess(map, Scale(200, 100, 200, 100));
    ASSERT_EQ(areas.size(), 1u);
    // Tells which region was kept: growing by 800 * 1.35 / 180 = 6 puts its left edge near 104,
    // while the others start at 10.
    EXPECT_GT(MinX(areas[0]), 95);
}

TEST(DetectionPostProcess, CornersAreClampedToTheImage) {
    cv::Mat map = cv::Mat::zeros(64, 128, CV_32F);
    // Growing by 480 * 1.35 / 104, about 6, would push this region past the top left corner. The
    // next one does the same at the bottom right.
    map(cv::Rect(0, 0, 40, 12)).setTo(0.9f);
    map(cv::Rect(90, 50, 38, 14)).setTo(0.9f);
    const auto areas = PostProcess(map, Scale(256, 128, 128, 64));
    ASSERT_EQ(areas.size(), 2u);
    // The upper region comes first in reading order, so index 0 is the one at the top left.
    EXPECT_EQ(MinX(areas[0]), 0);
    EXPECT_EQ(MinY(areas[0]), 0);
    EXPECT_EQ(MaxX(areas[1]), 256) << "the upper bound is inclusive";
    EXPECT_EQ(MaxY(areas[1]), 128);
}

TEST(DetectionPostProcess, ReadingOrder) {
    // Makes a box 50 wide and 20 high, so the tests can name an area by its top left corner.
    auto area = [](float x, float y) {
        return DetectedArea{{cv::Point2f(x, y), cv::Point2f(x + 50, y), cv::Point2f(x + 50, y + 20), cv::Point2f(x, y + 20)}, 1};
    };
    struct Case {
        const char* name;
        DetectedArea first, second;
        bool swapped;
    } cases[] = {
        {"tops 10 apart: by left", area(300, 110), area(10, 100), true},
        {"tops 11 apart: by top", area(10, 111), area(300, 100), true},
        {"same row, already in order", area(10, 100), area(300, 104), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DetectedArea> areas{c.first, c.second};
        TextDetector::SortReadingOrder(areas);
        EXPECT_EQ(areas[0] == c.second, c.swapped);
    }
    // Rows of a page come out row by row even when the comparison is not transitive.
    std::vector<DetectedArea> page{area(400, 58), area(10, 50), area(200, 54), area(10, 10), area(200, 12)};
    // Tops 0, 8 and 16 show the problem: the first two share a row and so do the last two, but not
    // the first and the third. Here 50, 54 and 58 form one row, to be read by their left edges 10,
    // 200 and 400.
    TextDetector::SortReadingOrder(page);
    EXPECT_EQ(page[0], area(10, 10));
    EXPECT_EQ(page[1], area(200, 12));
    EXPECT_EQ(page[2], area(10, 50));
    EXPECT_EQ(page[4], area(400, 58));
}

TEST(DetectionPostProcess, ScoreAndUnclip) {
    // Half of the square lies on ones and half on zeros, so the mean is 0.5. The tolerance leaves
    // room for how the polygon's border pixels are counted.
    cv::Mat map = cv::Mat::zeros(20, 20, CV_32F);
    map(cv::Rect(0, 0, 10, 20)).setTo(1.0f);
    const std::vector<cv::Point> square{{0, 0}, {19, 0}, {19, 19}, {0, 19}};
    EXPECT_NEAR(TextDetector::GetScore(square, map), 0.5, 0.03);
    const auto grown = TextDetector::UnclipContour({{10, 10}, {30, 10}, {30, 20}, {10, 20}}, 5);
    const cv::Rect bounds = cv::boundingRect(grown);
    // boundingRect counts both end pixels: 5 to 35 are 31 columns and 5 to 25 are 21 rows.
    EXPECT_EQ(bounds, cv::Rect(5, 5, 31, 21)) << "offset by 5 on every side with mitred corners";
    EXPECT_TRUE(TextDetector::UnclipContour({}, 5).empty());
}

TEST(DetectionPostProcess, CancellationStopsIt) {
    CancellationFlag flag;
    // Set before the call, on a map that holds a good region. Cancelling must raise the exception
    // and not return an empty or partial list.
    flag.Cancel();
    cv::Mat map = cv::Mat::zeros(64, 128, CV_32F);
    map(cv::Rect(10, 10, 40, 12)).setTo(0.9f);
    EXPECT_THROW(TextDetector::PostProcess(map.ptr<float>(), 64, 128, Scale(128, 64, 128, 64), 0.8f, flag),
                 OperationCanceledError);
}
