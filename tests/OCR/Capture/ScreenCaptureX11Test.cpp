// Both captures against a real X server: a window painted with known colours must come back
// exactly, with alpha 255, on one monitor and on the right half of two.
#include "OCR/Capture/CaptureError.h"
#include "OCR/Capture/XShmScreenshot.h"
#include "OCR/Capture/MatExtensions.h"
#include "OCR/Capture/XGetImageScreenshot.h"
#include "Platform/Exceptions.h"

#include <opencv2/core.hpp>

#include <optional>

#include "Platform/X11/X11TestSupport.h"

using namespace Lexiwand::OCR::Capture;
using Lexiwand::Testing::RunProgram;
using Lexiwand::Testing::TestDisplay;
using Lexiwand::Testing::TestWindow;

namespace {

const QRect kScreen(0, 0, 1920, 1080);

// These tests need an X server (run them under xvfb-run); without one they are skipped.
bool HasXServer() {
    TestDisplay display;
    return display.Get() != nullptr;
}

#define SKIP_WITHOUT_X_SERVER() \
    if (!HasXServer()) GTEST_SKIP() << "no X server: DISPLAY is unset or unreachable"

// A 200x100 window at (900, 300), straddling the middle of the screen, in four colours.
class PaintedScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.Get()) GTEST_SKIP() << "no X server: DISPLAY is unset or unreachable";
        m_window.emplace(m_display, 900, 300, 200, 100);
        m_window->Map()
            .Fill(0, 0, 100, 50, 0xFF0000)
            .Fill(100, 0, 100, 50, 0x00FF00)
            .Fill(0, 50, 100, 50, 0x0000FF)
            .Fill(100, 50, 100, 50, 0x123456);
    }

    // Checks the painted window inside `image`, whose top-left is `origin` on the desktop.
    static void ExpectPainted(const cv::Mat& image, QPoint origin) {
        ASSERT_EQ(image.type(), CV_8UC4);
        struct Probe {
            int x, y;
            cv::Vec4b bgra;
        } probes[] = {{900, 300, {0, 0, 255, 255}},   {999, 349, {0, 0, 255, 255}},  {1000, 300, {0, 255, 0, 255}},
                      {1099, 349, {0, 255, 0, 255}},  {900, 350, {255, 0, 0, 255}},  {999, 399, {255, 0, 0, 255}},
                      {1000, 350, {0x56, 0x34, 0x12, 255}}, {1099, 399, {0x56, 0x34, 0x12, 255}}};
        for (const auto& p : probes) {
            const int x = p.x - origin.x(), y = p.y - origin.y();
            if (x < 0 || y < 0 || x >= image.cols || y >= image.rows) continue;
            SCOPED_TRACE(testing::Message() << "desktop pixel " << p.x << "," << p.y);
            EXPECT_EQ(image.at<cv::Vec4b>(y, x), p.bgra);
        }
        // Every pixel, the bare root around the window included, is opaque.
        std::vector<cv::Mat> channels;
        cv::split(image, channels);
        EXPECT_EQ(cv::countNonZero(channels[3] != 255), 0);
    }

    TestDisplay m_display;
    std::optional<TestWindow> m_window;  // made in SetUp: it needs the display
};

// Splits the screen into two monitors as RandR sees them, and always joins it again.
class TwoMonitors {
public:
    TwoMonitors() {
        m_ok = RunProgram(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("L"),
                                              QStringLiteral("960/254x1080/286+0+0"), QStringLiteral("screen")}) == 0 &&
               RunProgram(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("R"),
                                              QStringLiteral("960/254x1080/286+960+0"), QStringLiteral("none")}) == 0;
    }
    ~TwoMonitors() {
        RunProgram(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("R")});
        RunProgram(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("L")});
    }
    bool Ok() const { return m_ok; }

private:
    bool m_ok;
};

}  // namespace

TEST_F(PaintedScreenTest, SharedMemoryCaptureOfTheWholeMonitorIsExact) {
    XShmScreenshot capture(kScreen);
    const cv::Mat image = capture.Capture();
    ASSERT_EQ(image.cols, 1920);
    ASSERT_EQ(image.rows, 1080);
    ExpectPainted(image, {0, 0});
    EXPECT_TRUE(MatExtensions::HasContent(image));
    // A second capture of an unchanged screen is the same picture.
    EXPECT_EQ(MatExtensions::ContentHash(capture.Capture()), MatExtensions::ContentHash(image));
    capture.Dispose();
    EXPECT_THROW(capture.Capture(), Lexiwand::Platform::ObjectDisposed);
}

TEST_F(PaintedScreenTest, PlainCaptureIsExactToo) {
    XGetImageScreenshot capture(QRect(850, 250, 300, 200));
    const cv::Mat image = capture.Capture();
    ASSERT_EQ(image.size(), cv::Size(300, 200));
    ExpectPainted(image, {850, 250});
    capture.Dispose();
    EXPECT_FALSE(MatExtensions::HasContent(capture.Capture()));  // a failed copy is a black frame
}

TEST_F(PaintedScreenTest, CapturesTheRightHalfOfTwoMonitors) {
    TwoMonitors monitors;
    ASSERT_TRUE(monitors.Ok());
    XShmScreenshot right(QRect(960, 0, 960, 1080));
    const cv::Mat image = right.Capture();
    ASSERT_EQ(image.size(), cv::Size(960, 1080));
    ExpectPainted(image, {960, 0});
    // The whole screen is no longer one monitor.
    EXPECT_THROW(XShmScreenshot{kScreen}, Lexiwand::Platform::NotSupported);
}

TEST(XShmScreenshot, ARectangleNoMonitorHasIsNotSupported) {
    SKIP_WITHOUT_X_SERVER();
    try {
        XShmScreenshot capture(QRect(0, 0, 100, 100));
        FAIL() << "constructed";
    } catch (const Lexiwand::Platform::NotSupported& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No monitor covers 100x100 at 0,0."));
    }
}

TEST(XShmScreenshot, AShrunkScreenIsAModeChange) {
    SKIP_WITHOUT_X_SERVER();
    XShmScreenshot capture(kScreen);
    // xrandr complains that the output no longer fits, but the screen does shrink.
    RunProgram(QStringLiteral("xrandr"), {QStringLiteral("--fb"), QStringLiteral("1024x768")});
    CaptureFailure kind = CaptureFailure::Other;
    bool failed = false;
    try {
        capture.Capture();
    } catch (const CaptureError& e) {
        failed = true;
        kind = e.Kind();
    }
    RunProgram(QStringLiteral("xrandr"), {QStringLiteral("--fb"), QStringLiteral("1920x1080")});
    // The shrink switched the output off; later tests on this server need it back.
    RunProgram(QStringLiteral("xrandr"), {QStringLiteral("--auto")});
    ASSERT_TRUE(failed);
    EXPECT_EQ(kind, CaptureFailure::ModeChange);
    TestDisplay display;
    EXPECT_EQ(DisplayWidth(display.Get(), 0), 1920);
}
