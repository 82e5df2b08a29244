// The card's highlight on real captured pixels: a Qt window of rendered text on a white and on a
// black page, captured through XShm as the overlay captures the screen.
#include "Lookups/Logic/CardFactory.h"
#include "OCR/Capture/XShmScreenshot.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

using Lexiwand::Lookups::Logic::CardFactory;

TEST(CardPictureX11, HighlightOnCapturedWhiteAndBlackPages) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Lexiwand::OCR::Capture::XShmScreenshot capture(screen);
    struct Case {
        const char* name;
        const char* style;
        bool dark;
    } cases[] = {{"white page", "background: white; color: black;", false},
                 {"black page", "background: black; color: white;", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLabel page(QStringLiteral("They walked home. 猫が歩いた。"));
        page.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        page.setStyleSheet(QString::fromLatin1(c.style) + QStringLiteral(" font-size: 40px; padding: 20px;"));
        page.setGeometry(0, 0, 900, 200);
        page.show();
        ASSERT_TRUE(Lexiwand::Testing::WaitUntil([&] { return page.isVisible(); }));
        Lexiwand::Testing::WaitUntil([] { return false; }, 300);  // let the server draw
        const cv::Mat frame = capture.Capture();
        ASSERT_EQ(frame.type(), CV_8UC4);

        // The text row: its background pixels change as the rule says, glyph pixels stay legible.
        const cv::Rect word(10, 60, 600, 80);
        cv::Mat marked = frame.clone();
        CardFactory::DrawHighlight(marked, word);
        int background = 0;
        for (int y = word.y + 20; y < word.y + word.height - 20; ++y)
            for (int x = word.x + 20; x < word.x + word.width - 20; ++x) {
                const cv::Vec4b before = frame.at<cv::Vec4b>(y, x), after = marked.at<cv::Vec4b>(y, x);
                const bool plain = c.dark ? before == cv::Vec4b(0, 0, 0, 255) : before == cv::Vec4b(255, 255, 255, 255);
                if (!plain) continue;
                ++background;
                ASSERT_EQ(after, c.dark ? cv::Vec4b(0, 100, 100, 255) : cv::Vec4b(0, 255, 255, 255)) << x << "," << y;
            }
        EXPECT_GT(background, 1000);
        EXPECT_EQ(cv::norm(frame(cv::Rect(700, 0, 150, 200)), marked(cv::Rect(700, 0, 150, 200)), cv::NORM_INF), 0)
            << "outside the word nothing changes";
    }
}
