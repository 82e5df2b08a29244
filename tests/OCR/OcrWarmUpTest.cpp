// The warm-up recognises the monitor under the pointer, taken with the plain X capture.
#include "support/TestSupport.h"

#include "Core/Settings/SettingsController.h"
#include "OCR/Logic/CursorMonitorCapture.h"
#include "OCR/Logic/OcrEngineService.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

using namespace Lexiwand;
using OCR::Models::OcrLanguagePtr;

namespace {

// Shared by the test and the engine, so the numbers stay valid whichever of them goes first. They
// are atomic because recognition may run on another thread than the waiting test.
struct Seen {
    std::atomic<int> calls{0};
    std::atomic<int> width{0}, height{0}, channels{0};
};

// Stands in for a real engine: it notes the size of the image it is given and recognises nothing.
class SizeEngine final : public OCR::Logic::IOcrEngine {
public:
    SizeEngine(OcrLanguagePtr language, std::shared_ptr<Seen> seen) : m_language(std::move(language)), m_seen(std::move(seen)) {}
    const OcrLanguagePtr& Language() const override { return m_language; }
    OCR::Models::OcrResultPtr Recognize(const cv::Mat& image, const Platform::CancellationToken&) override {
        m_seen->width = image.cols;
        m_seen->height = image.rows;
        m_seen->channels = image.channels();
        // Counted last, so a test that sees calls at 1 also sees the size stored before it.
        ++m_seen->calls;
        return std::make_shared<const OCR::Models::OcrResult>();
    }
    OCR::Models::OcrResultPtr RecognizeWordOnPoint(const cv::Mat&, cv::Point, const OCR::Models::OcrDetectedAreaList&,
                                                   const Platform::CancellationToken&) override {
        return nullptr;
    }

private:
    OcrLanguagePtr m_language;
    std::shared_ptr<Seen> m_seen;
};

}  // namespace

TEST(OcrWarmUp, RecognisesTheMonitorUnderThePointer) {
    // Needs a display whose monitor under the pointer is 1920 by 1080. CV_8UC4 means four 8-bit
    // channels per pixel.
    const cv::Mat screen = OCR::Logic::CursorMonitorCapture::Capture();
    EXPECT_EQ(screen.cols, 1920);
    EXPECT_EQ(screen.rows, 1080);
    EXPECT_EQ(screen.type(), CV_8UC4);

    // A temporary folder keeps the test away from the user's own settings.
    QTemporaryDir folder;
    Platform::SettingsContainer container(folder.filePath(QStringLiteral("settings.json")));
    Core::Settings::SettingsController settings(container, OCR::Models::OcrLanguageHelper::AvailableOcrLanguages());
    auto seen = std::make_shared<Seen>();
    OCR::Logic::OcrEngineService service(
        settings, [seen](const OcrLanguagePtr& language) { return std::make_unique<SizeEngine>(language, seen); });
    service.WarmUpEngine();
    // The engine may be called after WarmUpEngine has returned, so the test waits, and stops if
    // the call does not come.
    ASSERT_TRUE(Testing::WaitUntil([&] { return seen->calls == 1; }));
    EXPECT_EQ(seen->width, 1920);
    EXPECT_EQ(seen->height, 1080);
    // Four channels show that the capture reaches the engine without a colour conversion.
    EXPECT_EQ(seen->channels, 4);
    EXPECT_TRUE(service.HasEngine());
}
