// Translation mode on a real X server: a window with a Chinese paragraph on a coloured page and an
// English line, the real capture and OCR models, translations from a fake gateway. The boxes must
// lie on the recognised paragraph in the page's colours; Alt brings the word outlines. Writes a
// screenshot next to the test binary.
#include "Core/Settings/AppMode.h"
#include "Core/Settings/SettingsController.h"
#include "Helpers/ColorThiefHelper.h"
#include "Lookups/Views/CursorRectangleControl.h"
#include "Lookups/Views/OverlayView.h"
#include "Lookups/Views/TranslationRectangleControl.h"
#include "Lookups/Windows/LookupFactoryService.h"
#include "Lookups/Windows/OverlayWindow.h"
#include "Lookups/Windows/X11OverlayDesktop.h"
#include "OCR/Capture/XGetImageScreenshot.h"
#include "OCR/Logic/OcrEngine.h"
#include "OCR/Logic/OcrEngineService.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"
#include "Platform/Tasks.h"
#include "support/TestSupport.h"

#include "../ViewModels/TranslationTestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

using namespace Lexiwand;
using Core::Input::Hotkeys::HotkeyEventArgs;
using Lookups::ViewModels::OverlayViewModel;
using Lookups::Windows::LookupFactoryService;

namespace {

// The test compares the box with these two colours. The background must match kPage within 8 per
// channel. The text colour gets 48, because smoothed glyph edges mix ink with page.
const QColor kPage(32, 48, 96);
const QColor kInk(240, 224, 128);

// Matches the tag exactly, case included, and gives nullptr when no available language carries it.
// SetUp passes the result straight on as the selected recognition language.
OCR::Models::OcrLanguagePtr LanguageOf(const QString& tag) {
    for (const auto& language : OCR::Models::OcrLanguageHelper::AvailableOcrLanguages())
        if (language->LanguageTag() == tag) return language;
    return nullptr;
}

// Keeps the event loop turning for at least `ms` instead of sleeping, so paints, timers and X
// events that are due get handled. One pass is limited to about 20 ms, so the wait can run
// slightly over.
void Settle(int ms = 150) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Compares channel by channel, limit included, and ignores alpha. With tolerance 8, kPage (32, 48,
// 96) accepts (40, 48, 96) but not (41, 48, 96).
bool Near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Gives the colour as #rrggbb for failure messages; kPage reads #203060.
std::string Name(const QColor& c) {
    return c.name().toStdString();
}

// Member order matters: the factory is declared last and so destroyed first, while the settings,
// engine service, desktop and cache that its services point to still exist.
class TranslationModeX11Test : public ::testing::Test {
protected:
    // A skip or a failed assertion here leaves the test body out, but GoogleTest still runs
    // TearDown. The factory can therefore still be null there.
    void SetUp() override {
        if (!QFile::exists(Testing::TestDataDir() + QStringLiteral("/ocr/ch_PP-OCRv4_rec_infer.onnx")))
            GTEST_SKIP() << "run scripts/setup first";
        settings.SetSelectedOCRLanguage(LanguageOf(QStringLiteral("zh-CN")));
        settings.SetLexiwandMode(static_cast<int32_t>(Core::Settings::AppMode::ScreenTranslator));
        settings.SetSelectedTranslateToLanguage(Platform::Language(QStringLiteral("en")));
        settings.SetTranslationEngine(0);
        // Without a window manager nothing decorates, moves or resizes the page, so it stays at
        // the screen's origin. A label's geometry inside the page is then also its place on the
        // screen, which the test relies on when it compares boxes with labels.
        page.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        // The rule has no selector, so it reaches the child labels too; their own style sheets set
        // only the text colour.
        page.setStyleSheet(QStringLiteral("background: %1;").arg(kPage.name()));
        page.setGeometry(0, 0, 1920, 1080);
        // The line feed makes two lines in one label. The test expects recognition to join them
        // into a single paragraph with a single box.
        chinese = AddText(QStringLiteral("我们每天下午在图书馆学习中文\n然后一起去公园散步"), QStringLiteral("Noto Sans CJK SC"),
                          QPoint(300, 300));
        english = AddText(QStringLiteral("Hello world, this line is English."), QStringLiteral("DejaVu Sans"),
                          QPoint(300, 700));
        page.show();
        ASSERT_TRUE(Testing::WaitUntil([&] { return page.isVisible(); }));
        // Being visible only means that Qt has shown the widget. The extra time lets the X server
        // receive the painted page before anything captures it.
        Settle(300);
        gateway->items = {{0, QStringLiteral("Every afternoon we study Chinese in the library, then walk in the park.")},
                          {1, QStringLiteral("Second paragraph")}};
        // The factory gets a function that builds the services, not the services themselves. The
        // lambda captures the fixture and hands out plain pointers to its members, so the fixture
        // has to outlive the factory.
        factory = std::make_unique<LookupFactoryService>([this] {
            OverlayViewModel::Services services;
            services.Settings = &settings;
            services.Ocr = &ocr;
            services.Desktop = &desktop;
            services.Translation.Cache = &cache;
            // Returns the same shared fake on each call, so the test can read the requests it
            // recorded from `gateway->screens`.
            services.Translation.Gateway = [this] { return gateway; };
            return services;
        });
    }
    void TearDown() override {
        // Pending lookups are cancelled and waited for first, then the factory goes, and the
        // engine service is disposed of last, when no window can ask it for text any more.
        if (factory && factory->Window()) Platform::RunSync(factory->Window()->VM().CancelAllAndClose(false));
        factory.reset();
        ocr.Dispose();
    }
    // The page owns the label; the returned pointer is only borrowed. Call this before the page is
    // shown, since a child added to a visible parent stays hidden until it is shown itself.
    QLabel* AddText(const QString& text, const QString& family, QPoint at) {
        auto* label = new QLabel(text, &page);
        QFont font(family);
        // A pixel size, unlike a point size, does not depend on the screen's DPI.
        font.setPixelSize(44);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(kInk.name()));
        label->move(at);
        // Comes after text, font and style are set, so that the geometry used later encloses the
        // final text.
        label->adjustSize();
        return label;
    }
    // Blocks until the lookup task is done, then lets the window paint. The translation itself may
    // arrive later, so the test waits for it separately.
    void Hotkey() {
        Platform::RunSync(factory->MakeLookupAsync(HotkeyEventArgs(QStringLiteral("KeyboardHotkey"), QStringLiteral("test"), 0, 0)));
        Settle();
    }

    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::AvailableOcrLanguages()};
    OCR::Logic::OcrEngineService ocr{settings, [](const OCR::Models::OcrLanguagePtr& language) {
                                         return std::make_unique<OCR::Logic::OcrEngine>(language);
                                     }};
    Lookups::Windows::X11OverlayDesktop desktop;
    Platform::MemoryCache cache;
    std::shared_ptr<Testing::Translation::FakeGateway> gateway = std::make_shared<Testing::Translation::FakeGateway>();
    QWidget page;
    QLabel* chinese = nullptr;
    QLabel* english = nullptr;
    std::unique_ptr<LookupFactoryService> factory;
};

}  // namespace

TEST_F(TranslationModeX11Test, BoxesCoverTheRecognisedParagraphInTheScreensColours) {
    QCursor::setPos(1800, 1000);  // over no paragraph: the whole screen at once
    Settle();
    // Taken before the hotkey, while no overlay covers the page; the colour check below reads this
    // frame.
    const cv::Mat before = OCR::Capture::XGetImageScreenshot(QRect(0, 0, 1920, 1080)).Capture();
    Hotkey();
    auto& window = *factory->Window();
    ASSERT_TRUE(window.isVisible());
    const auto& boxes = window.VM().TranslationRectangles();
    // Stops here on any other count, because `front()` below needs a box. Two boxes would mean
    // that the Chinese lines were split or the English line was not left out.
    ASSERT_EQ(boxes.size(), 1u) << "the English line needs no box; requests: "
                                << gateway->screens.join(QStringLiteral(" / ")).toStdString();
    const auto box = boxes.front();
    EXPECT_TRUE(box->Paragraph().Text().contains(QStringLiteral("图书馆"))) << box->Paragraph().Text().toStdString();
    // Box and label are both measured from the screen's top left corner, so they compare without
    // conversion.
    const QRectF shown(box->X(), box->Y(), box->Width(), box->Height());
    const QRect label = chinese->geometry();
    EXPECT_TRUE(shown.contains(QPointF(label.center()))) << "the box lies on the paragraph";
    EXPECT_FALSE(shown.intersects(QRectF(english->geometry())));
    EXPECT_TRUE(Near(box->BackBrush(), kPage, 8)) << Name(box->BackBrush());
    EXPECT_TRUE(Near(box->FrontBrush(), kInk, 48)) << Name(box->FrontBrush());

    // The colours straight from the captured frame agree (the helper on a real paragraph).
    const auto colors = Helpers::ColorThiefHelper::GetColors(before, box->Paragraph(), 255);
    // Exact equality, unlike the Near checks above: the earlier frame must yield the very colours
    // the overlay found, so the page must not change between the two captures.
    EXPECT_EQ(colors.Background, box->BackBrush());
    EXPECT_EQ(colors.Text, box->FrontBrush());

    ASSERT_TRUE(Testing::WaitUntil([&] { return !box->Translation().isEmpty(); }));
    ASSERT_EQ(window.View().TranslationControls().size(), 1u);
    auto* control = window.View().TranslationControls().front();
    // Both fades have to end first. A pixel read half way would be a blend of the box with what
    // lies behind it.
    ASSERT_TRUE(Testing::WaitUntil([&] { return control->BorderOpacity() == 1 && control->TextOpacity() == 1; }));
    ASSERT_TRUE(control->LastFit());
    Settle(300);

    // On the screen the box is painted in the page's colour: a pixel inside the box's padding
    // band (left of the text) shows the page, not the overlay's tint.
    const cv::Mat after = OCR::Capture::XGetImageScreenshot(QRect(0, 0, 1920, 1080)).Capture();
    // One pixel in from the left edge and on the last row but one: for a control 100 pixels high
    // the offset is 98, within rows 0 to 99.
    const QPoint inside = window.mapToGlobal(control->geometry().topLeft()) + QPoint(1, control->height() - 2);
    // OpenCV takes the row first, hence y before x. Channels are stored blue, green, red, so red
    // is read from index 2.
    const cv::Vec4b pixel = after.at<cv::Vec4b>(inside.y(), inside.x());
    EXPECT_TRUE(Near(QColor(pixel[2], pixel[1], pixel[0]), box->BackBrush(), 4))
        << Name(QColor(pixel[2], pixel[1], pixel[0]));
    const QString scale = QString::fromLocal8Bit(qgetenv("QT_SCALE_FACTOR"));
    window.grab().save(QDir(QString::fromLocal8Bit(qgetenv("LEXIWAND_BUILD_DIR")))
                           .filePath(QStringLiteral("overlay-translation-mode") +
                                     (scale.isEmpty() ? QString() : QStringLiteral("@") + scale) + QStringLiteral(".png")));

    // Alt brings the word outlines of the recognition, over the boxes.
    window.VM().OnAltChanged(true);
    Settle(400);
    // Without this check the loop below would pass with no outlines at all.
    EXPECT_FALSE(window.View().BoundControls().empty());
    for (auto* outline : window.View().BoundControls()) EXPECT_GT(outline->Opacity(), 0.9);
    // While Alt is held, the translation box lets the mouse through to what lies beneath it; after
    // release it must take the mouse again.
    EXPECT_TRUE(control->testAttribute(Qt::WA_TransparentForMouseEvents));
    window.VM().OnAltChanged(false);
    Settle(400);
    EXPECT_FALSE(control->testAttribute(Qt::WA_TransparentForMouseEvents));
}
