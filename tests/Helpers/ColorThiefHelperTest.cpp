/*
 * Paints synthetic pages with known page and ink colours and checks that ColorThiefHelper finds
 * both again. MakePage returns the image with a matching paragraph, and GetColors takes the two
 * together. Further tests cover its answers when there is nothing to sample and the sampling step
 * and colour averaging on their own.
 */
#include "Helpers/ColorThiefHelper.h"

#include "../OCR/OcrBuilders.h"
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {

using Lexiwand::Helpers::ColorThiefHelper;
using namespace Lexiwand::Testing::Ocr;

// A page of `page` colour holding one paragraph of two lines; inside each word box every other
// pair of rows is painted in `ink` (about 40 % of the box), the way glyph strokes cover a word.
struct Page {
    cv::Mat image;
    OcrParagraph paragraph;
};

Page MakePage(int type, cv::Scalar page, cv::Scalar ink, bool wordsFillParagraph = false) {
    Page out;
    // cv::Mat takes rows before columns, so the page is 400 wide and 300 high.
    out.image = cv::Mat(300, 400, type, page);
    std::vector<OcrLine> lines;
    if (wordsFillParagraph) {
        // The word, its line and so the paragraph share one box, which leaves no margin: the page
        // colour is visible only between the painted rows.
        lines.push_back(LineOf({Word(QStringLiteral("x"), Box(50, 50, 200, 40))}, Box(50, 50, 200, 40), 0));
    } else {
        lines.push_back(Line({QStringLiteral("one"), QStringLiteral("two")}, 0, 60, 60, 20));
        lines.push_back(Line({QStringLiteral("three")}, 1, 60, 100, 20));
        // A margin to the right of the words keeps the page visible inside the paragraph box.
        lines.push_back(LineOf({}, Box(60, 60, 220, 80), 2));
    }
    out.paragraph = Paragraph(std::move(lines));
    for (const auto& line : out.paragraph.Lines())
        for (const auto& word : line.Words()) {
            const cv::Rect box = word.BoundingRect();
            // Rows 0 and 1 of each five are inked. A box 20 high gets rows 0, 1, 5, 6, 10, 11, 15
            // and 16, which is 8 of 20, so the page colour keeps the majority even inside a word.
            for (int y = box.y; y < box.y + box.height; ++y)
                if ((y - box.y) % 5 < 2) out.image(cv::Rect(box.x, y, box.width, 1)).setTo(ink);
        }
    return out;
}

TEST(ColorThiefHelperTest, PicksPageAndInkColours) {
    struct Case {
        const char* name;
        int type;
        cv::Scalar page, ink;  // in the image's own channel order
        bool wordsFill;
        QColor background, text;
    };
    // Expected text colours when the ink found is too close to the background: dark grey on a
    // light page, light grey on a dark one. Ink 215 on page 200 differs by 15 and is replaced; 10
    // on 250 is kept.
    const QColor darkGrey(30, 30, 30), lightGrey(240, 240, 240);
    // OpenCV scalars are blue first while QColor is red first, so {0, 0, 120} is the dark red
    // QColor(120, 0, 0). In that case the red channels are 135 apart and the text still falls back
    // to light grey, so a wide gap in one channel is not enough.
    const std::vector<Case> cases{
        {"black text on a white page", CV_8UC3, {255, 255, 255}, {0, 0, 0}, false, QColor(255, 255, 255), QColor(0, 0, 0)},
        {"glyphs under 32 levels off on a light page", CV_8UC3, {200, 200, 200}, {215, 215, 215}, false,
         QColor(200, 200, 200), darkGrey},
        {"glyphs under 32 levels off on a dark page", CV_8UC3, {20, 20, 20}, {35, 35, 35}, false, QColor(20, 20, 20),
         lightGrey},
        {"red on dark red of like luminance", CV_8UC3, {0, 0, 120}, {0, 0, 255}, false, QColor(120, 0, 0), lightGrey},
        {"words covering the whole paragraph", CV_8UC3, {250, 250, 250}, {10, 10, 10}, true, QColor(250, 250, 250),
         QColor(10, 10, 10)},
        {"grey image", CV_8UC1, {230}, {10}, false, QColor(230, 230, 230), QColor(10, 10, 10)},
        {"BGRA channel order", CV_8UC4, {255, 0, 0, 255}, {0, 255, 255, 255}, false, QColor(0, 0, 255),
         QColor(255, 255, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Page page = MakePage(c.type, c.page, c.ink, c.wordsFill);
        const auto colors = ColorThiefHelper::GetColors(page.image, page.paragraph, 255);
        EXPECT_EQ(colors.Background, c.background) << colors.Background.name().toStdString();
        EXPECT_EQ(colors.Text, c.text) << colors.Text.name().toStdString();
    }
}

TEST(ColorThiefHelperTest, OutsideTheImageGivesBlackAndWhiteWithTheCallersAlpha) {
    const Page page = MakePage(CV_8UC3, {255, 255, 255}, {0, 0, 0});
    const OcrParagraph outside = Paragraph({Line({QStringLiteral("far")}, 0, 1000, 1000)});
    const auto colors = ColorThiefHelper::GetColors(page.image, outside, 128);
    EXPECT_EQ(colors.Background, QColor(0, 0, 0, 128));
    EXPECT_EQ(colors.Text, QColor(255, 255, 255, 128));
    // An empty image takes the same fallback instead of throwing, and the omitted alpha defaults
    // to opaque. A float image, by contrast, is refused as a bad argument.
    EXPECT_EQ(ColorThiefHelper::GetColors(cv::Mat(), page.paragraph).Background, QColor(0, 0, 0));
    EXPECT_THROW(ColorThiefHelper::GetColors(cv::Mat(10, 10, CV_32FC3), page.paragraph),
                 Lexiwand::Platform::ArgumentError);
}

TEST(ColorThiefHelperTest, StrideAndDominantBin) {
    EXPECT_EQ(ColorThiefHelper::Stride(400 * 100), 3);
    // The step stays at 1 for small inputs and even for zero pixels; a step of 0 would not advance
    // through the image.
    EXPECT_EQ(ColorThiefHelper::Stride(15999), 1);
    EXPECT_EQ(ColorThiefHelper::Stride(0), 1);
    // Two bins of two pixels each: the lower bin wins; its mean truncates.
    const std::vector<ColorThiefHelper::Rgb> pixels{{200, 0, 0}, {201, 0, 0}, {16, 0, 0}, {17, 0, 0}};
    // The mean red of the winning pair is (16 + 17) / 2 = 16.5, cut to 16.
    EXPECT_EQ(ColorThiefHelper::DominantColor(pixels, 255), QColor(16, 0, 0));
    // Two near-black pixels share a bin and outnumber the single red one. Their mean of 1.5, 2.5,
    // 3.5 becomes 1, 2, 3, and the alpha of 9 is passed through.
    const std::vector<ColorThiefHelper::Rgb> uneven{{1, 2, 3}, {2, 3, 4}, {200, 0, 0}};
    EXPECT_EQ(ColorThiefHelper::DominantColor(uneven, 9), QColor(1, 2, 3, 9));
}

}  // namespace
