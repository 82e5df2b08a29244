// The whole word-mode lookup on a real X server: a window showing Chinese text, the pointer on a
// word, the real capture, OCR models, Chinese analyzer and CC-CEDICT behind a simple card. Writes
// screenshots of the overlay next to the test binary.
#include "Core/Dictionaries/Engine/ArticlePlainText.h"
#include "Core/Input/Gamepad/GamepadWatcher.h"
#include "Core/Input/Gamepad/SdlGamepadThread.h"
#include "Core/Input/HotkeyService.h"
#include "Core/Input/InputTestSupport.h"
#include "Core/Input/VirtualPad.h"
#include "Core/Dictionaries/Engine/CedictReader.h"
#include "Core/Segmentation/Chinese/ChineseSegmenterService.h"
#include "Core/Settings/SettingsController.h"
#include "Lookups/Views/CursorRectangleControl.h"
#include "Lookups/Views/OverlayView.h"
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

#include "OverlayTestSupport.h"
#include "Lookups/Models/ForegroundProcess.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <opencv2/imgcodecs.hpp>

#include "Platform/X11/X11TestSupport.h"

using namespace Lexiwand;
using Core::Input::Hotkeys::HotkeyEventArgs;
using Lookups::ViewModels::OverlayViewModel;
using Lookups::Windows::LookupFactoryService;
using Testing::Overlay::TextCard;

namespace {

const QString kSentence = QStringLiteral("我们在图书馆学习中文");

OCR::Models::OcrLanguagePtr LanguageOf(const QString& tag) {
    for (const auto& language : OCR::Models::OcrLanguageHelper::AvailableOcrLanguages())
        if (language->LanguageTag() == tag) return language;
    return nullptr;
}

void InstallChineseAnalyzer() {
    const auto& model = Core::Segmentation::Chinese::ChineseSegmenterService::Instance().Model();
    QDir().mkpath(model.FolderPath());
    for (const char* file : {"dict.txt", "hmm.txt", "pinyin.txt"}) {
        const QString target = model.FolderPath() + u'/' + QString::fromLatin1(file);
        QFile::remove(target);
        QFile::link(Testing::TestDataDir() + QStringLiteral("/chinese/model/") + QString::fromLatin1(file), target);
    }
}

cv::Mat RootImage() {
    OCR::Capture::XGetImageScreenshot screenshot(QRect(0, 0, 1920, 1080));
    return screenshot.Capture();
}

void Settle(int ms = 150) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A screenshot's path in the build folder, named after the scale it was taken at.
QString OutputPath(const QString& name) {
    const QString scale = QString::fromLocal8Bit(qgetenv("QT_SCALE_FACTOR"));
    return QDir(QString::fromLocal8Bit(qgetenv("LEXIWAND_BUILD_DIR")))
        .filePath(name + (scale.isEmpty() ? QString() : QStringLiteral("@") + scale) + QStringLiteral(".png"));
}

class OverlayX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        const QString cedict = Testing::TestDataDir() + QStringLiteral("/dictionaries/cedict");
        if (!QFile::exists(cedict + QStringLiteral("/cedict_ts.u8")) ||
            !QFile::exists(Testing::TestDataDir() + QStringLiteral("/ocr/ch_PP-OCRv4_rec_infer.onnx")))
            GTEST_SKIP() << "run scripts/setup first";
        InstallChineseAnalyzer();
        settings.SetSelectedOCRLanguage(LanguageOf(QStringLiteral("zh-CN")));
        reader = std::make_unique<Core::Dictionaries::Engine::CedictReader>(cedict, QStringLiteral("cedict"),
                                                                             Core::Dictionaries::Engine::ProgressCallback{});
        // The page under the overlay: white, with one line of Chinese.
        page.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        page.setStyleSheet(QStringLiteral("background: white;"));
        page.setGeometry(0, 0, 1920, 1080);
        text = new QLabel(kSentence, &page);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(48);
        text->setFont(font);
        text->setStyleSheet(QStringLiteral("color: black;"));
        text->move(300, 400);
        text->adjustSize();
        page.show();
        ASSERT_TRUE(Testing::WaitUntil([&] { return page.isVisible(); }));
        Settle(300);

        factory = std::make_unique<LookupFactoryService>([this] {
            OverlayViewModel::Services services;
            services.CaptureSources = RecordingSources();
            services.Settings = &settings;
            services.Ocr = &ocr;
            services.Desktop = &desktop;
            services.Hotkeys = hotkeys.get();
            services.CardFactory = [this](const Lookups::ViewModels::WordTeachingTipRequest& request) {
                auto card = std::make_shared<TextCard>(request, [this](const QString& word) {
                    const auto article = reader->GetArticle(word);
                    return article ? Core::Dictionaries::Engine::ArticlePlainText::Render(*article) : QString();
                });
                cards.push_back(card);
                return card;
            };
            return services;
        });
    }
    void TearDown() override {
        if (factory && factory->Window()) Platform::RunSync(factory->Window()->VM().CancelAllAndClose(false));
        factory.reset();
        if (hotkeys) hotkeys->Dispose();
        ocr.Dispose();
    }

    // The middle of the index-th character of the sentence, on the screen.
    QPoint Glyph(int index) const {
        const QFontMetrics metrics(text->font());
        const int left = metrics.horizontalAdvance(kSentence.left(index));
        const int width = metrics.horizontalAdvance(kSentence.mid(index, 1));
        return text->mapToGlobal(QPoint(text->contentsRect().left() + left + width / 2, text->height() / 2));
    }
    void Hotkey() {
        Platform::RunSync(factory->MakeLookupAsync(HotkeyEventArgs(QStringLiteral("KeyboardHotkey"), QStringLiteral("test"), 0, 0)));
        Settle();
    }
    // The program's capture, noting at each read whether the overlay window was viewable.
    Lookups::Logic::ScreenCapture::Sources RecordingSources() {
        using Lookups::Logic::ScreenCapture;
        struct Recording : ScreenCapture::IMonitorCapture {
            std::unique_ptr<ScreenCapture::IMonitorCapture> inner;
            std::function<void()> record;
            cv::Mat Capture() override {
                record();
                return inner->Capture();
            }
        };
        ScreenCapture::Sources sources = ScreenCapture::Sources::X11();
        auto record = [this] {
            Testing::TestDisplay x;
            XWindowAttributes attributes{};
            const unsigned long window = overlayWindow.load();
            const bool viewable = window && XGetWindowAttributes(x.Get(), window, &attributes) && attributes.map_state == IsViewable;
            std::lock_guard guard(viewableLock);
            viewableAtCapture.push_back(viewable);
        };
        sources.Fast = [fast = sources.Fast, record](const QRect& rect) -> std::unique_ptr<ScreenCapture::IMonitorCapture> {
            auto wrapped = std::make_unique<Recording>();
            wrapped->inner = fast(rect);
            wrapped->record = record;
            return wrapped;
        };
        sources.Plain = [plain = sources.Plain, record](const QRect& rect) {
            record();
            return plain(rect);
        };
        return sources;
    }
    std::vector<bool> ViewableAtCapture() {
        std::lock_guard guard(viewableLock);
        return viewableAtCapture;
    }

    QStringList Outlines() {
        QStringList texts;
        for (const auto& r : factory->Window()->VM().CursorRectangles()) texts << r->OcrWord().Text();
        return texts;
    }

    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::AvailableOcrLanguages()};
    OCR::Logic::OcrEngineService ocr{settings, [](const OCR::Models::OcrLanguagePtr& language) {
                                         return std::make_unique<OCR::Logic::OcrEngine>(language);
                                     }};
    Lookups::Windows::X11OverlayDesktop desktop;
    std::unique_ptr<Core::Dictionaries::Engine::CedictReader> reader;
    QWidget page;
    QLabel* text = nullptr;
    std::vector<std::shared_ptr<TextCard>> cards;
    // Gamepad tests only: the overlay follows these hotkeys (they outlive the factory).
    std::unique_ptr<Core::Input::Gamepad::SdlGamepadThread> pads;
    std::unique_ptr<Core::Input::HotkeyService> hotkeys;
    std::atomic<unsigned long> overlayWindow{0};
    std::mutex viewableLock;
    std::vector<bool> viewableAtCapture;
    std::unique_ptr<LookupFactoryService> factory;
};

}  // namespace

TEST_F(OverlayX11Test, HotkeyOverChineseTextOutlinesTheWordsAndOpensTheCardOfThePointedWord) {
    const QPoint pointer = Glyph(4);  // 书 of 图书馆
    QCursor::setPos(pointer);
    Settle();
    const cv::Mat before = RootImage();

    // Made ready ahead of the first hotkey (as after the program's start), the window stays off
    // the screen and its capture is made.
    auto& prepared = factory->EnsureOverlayWindow();
    prepared.PrepareFirstShow(QRect(0, 0, 1920, 1080));
    const auto prepareCapture = prepared.VM().CapturePreparation();
    ASSERT_TRUE(prepareCapture);
    prepareCapture();
    Settle();
    EXPECT_FALSE(prepared.isVisible());
    EXPECT_EQ(cv::norm(RootImage(), before, cv::NORM_INF), 0.0);

    QElapsedTimer timer;
    timer.start();
    Hotkey();
    const qint64 firstMs = timer.elapsed();
    auto& window = *factory->Window();
    ASSERT_TRUE(window.isVisible());
    EXPECT_FALSE(desktop.HasCompositor());

    const QStringList outlines = Outlines();
    EXPECT_TRUE(outlines.contains(QStringLiteral("图书馆"))) << qPrintable(outlines.join(u'|'));
    EXPECT_GE(outlines.size(), 4) << qPrintable(outlines.join(u'|'));
    ASSERT_EQ(cards.size(), 1u) << qPrintable(outlines.join(u'|'));
    EXPECT_EQ(cards[0]->Request().Context.TrimmedWord, QStringLiteral("图书馆"));
    EXPECT_TRUE(cards[0]->Text().contains(QStringLiteral("library"))) << qPrintable(cards[0]->Text());

    // The outline of 图书馆 lies on the word: it holds the pointer (view units = pixels here).
    const QPointF local = window.mapFromGlobal(pointer);
    bool onWord = false;
    for (auto* control : window.View().BoundControls())
        if (control->Rectangle()->OcrWord().Text() == QStringLiteral("图书馆"))
            onWord = Lookups::Views::CursorRectangleControl::Outline(*control->Rectangle()).containsPoint(local, Qt::OddEvenFill);
    EXPECT_TRUE(onWord);

    // Without a compositor the overlay shows the captured frame: away from the outlines and the
    // card the screen is unchanged.
    const cv::Mat shown = RootImage();
    EXPECT_EQ(shown.at<cv::Vec4b>(1000, 1800), before.at<cv::Vec4b>(1000, 1800));
    EXPECT_EQ(shown.at<cv::Vec4b>(50, 50), before.at<cv::Vec4b>(50, 50));
    window.grab().save(OutputPath(QStringLiteral("overlay-word-mode")));
    cv::imwrite(OutputPath(QStringLiteral("overlay-word-mode-root")).toStdString(), shown);

    // A hotkey with the card open captures again and opens the card of the word now pointed at.
    // The overlay leaves the screen first: the new frame is the page alone, card and frozen
    // background not baked in.
    const auto firstContext = window.VM().CaptureContext();
    overlayWindow = window.winId();
    const size_t firstReads = ViewableAtCapture().size();
    QCursor::setPos(Glyph(6));  // 学 of 学习
    Settle();
    timer.restart();
    Hotkey();
    const qint64 secondMs = timer.elapsed();
    EXPECT_NE(window.VM().CaptureContext(), firstContext);
    const std::vector<bool> viewable = ViewableAtCapture();
    ASSERT_GT(viewable.size(), firstReads);
    for (size_t i = firstReads; i < viewable.size(); ++i) EXPECT_FALSE(viewable[i]) << "read " << i;
    const std::optional<cv::Mat> second = window.VM().CaptureContext()->TryShareMat();
    ASSERT_TRUE(second);
    EXPECT_EQ(cv::norm(*second, before, cv::NORM_INF), 0.0) << "the second frame holds overlay pixels";
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[1]->Request().Context.TrimmedWord, QStringLiteral("学习"));
    EXPECT_TRUE(cards[1]->Text().contains(QStringLiteral("learn"))) << qPrintable(cards[1]->Text());
    std::printf("stage timings: first hotkey to card %lld ms (engine load included), second %lld ms\n",
                static_cast<long long>(firstMs), static_cast<long long>(secondMs));

    // Esc closes the overlay and gives the desktop back exactly.
    window.VM().OnOverlayHotkey(0);
    ASSERT_TRUE(Testing::WaitUntil([&] { return !window.isVisible(); }));
    Settle();
    const cv::Mat after = RootImage();
    EXPECT_EQ(cv::norm(after, before, cv::NORM_INF), 0.0);
}

TEST_F(OverlayX11Test, ABlackFullScreenWindowGivesOneWarningPanel) {
    QWidget black(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    black.setStyleSheet(QStringLiteral("background: black;"));
    black.setGeometry(0, 0, 1920, 1080);
    black.show();
    black.raise();
    Settle(300);
    Hotkey();
    auto& window = *factory->Window();
    ASSERT_TRUE(window.isVisible());
    ASSERT_NE(window.View().FailurePanel(), nullptr);
    window.grab().save(OutputPath(QStringLiteral("overlay-fullscreen-warning")));
    EXPECT_TRUE(cards.empty());
    // The hotkey again while the panel is open: a visible overlay without content closes.
    auto* ok = window.View().FailurePanel()->findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    ok->click();
    ASSERT_TRUE(Testing::WaitUntil([&] { return !window.isVisible(); }));
}

TEST(ForegroundProcessX11, SignalsOnlyTheProcessTheServerNames) {
    // A window of this test process that claims, through _NET_WM_PID, to belong to another one.
    Testing::ChildProcess other("/usr/bin/sleep", {"sleep", "60"});
    QWidget window;
    window.setWindowTitle(QStringLiteral("Claiming"));
    window.show();
    ASSERT_TRUE(Testing::WaitUntil([&] { return window.isVisible(); }));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const unsigned long claimed = static_cast<unsigned long>(other.Pid());
    XChangeProperty(display, window.winId(), XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&claimed), 1);
    XSync(display, False);
    XCloseDisplay(display);

    auto process = Lookups::Models::ForegroundProcess::OfServerClient(window.winId());
    EXPECT_EQ(process->WindowTitle(), QStringLiteral("Claiming"));
    EXPECT_EQ(process->ProcessId(), static_cast<uint32_t>(::getpid())) << "the server names this test";
    process->SuspendProcess();
    EXPECT_FALSE(process->IsSuspended());
    Settle(100);
    EXPECT_NE(Testing::ProcessState(other.Pid()), 'T') << "the claimed process is never stopped";
}

// The pad alone drives a lookup: the gamepad hotkey shows the outlines with the focus on the anchor
// word, the D-pad moves it, A opens that word's card, X saves, B closes the card and then the overlay.
// The pad is one of SDL's virtual pads, read by the real pad thread, watcher and hotkey service.
TEST_F(OverlayX11Test, GamepadDrivesTheLookup) {
    using namespace Core::Input;
    pads = std::make_unique<Gamepad::SdlGamepadThread>();
    ASSERT_TRUE(pads->IsAvailable());
    hotkeys = std::make_unique<HotkeyService>(
        settings, Platform::IClock::System(), [] { return std::make_unique<Testing::FakeInputThread>(); },
        [this] { return std::make_unique<Gamepad::GamepadWatcher>(*pads); });
    settings.SetLookupGamepadHotkey(QStringLiteral("Back"));
    settings.SetGamepadOverlayNavigation(true);
    // As the program does: the hotkey event comes from the pad thread and is posted to the UI thread.
    auto lookups = hotkeys->GamepadHotkeyPressed().Subscribe([this](const Hotkeys::HotkeyEventArgs& args) {
        QMetaObject::invokeMethod(qApp, [this, args] {
            Platform::FireAndForget(factory->MakeLookupAsync(args), QStringLiteral("GamepadTest"));
        });
    });
    hotkeys->StartGamepadHotkey();
    Testing::VirtualPad pad = Testing::VirtualPad::Controller();
    const auto press = [&](SDL_GameControllerButton button) {
        pad.Button(button, true);
        Settle(100);
        pad.Button(button, false);
        Settle(100);
    };
    const auto focused = [&] {
        const auto rectangle = factory->Window() ? factory->Window()->VM().FocusedRectangle() : nullptr;
        return rectangle ? rectangle->OcrWord().Text() : QString();
    };
    QCursor::setPos(Glyph(8));  // over 中文: the pad's focus starts on the anchor all the same
    Settle();

    press(SDL_CONTROLLER_BUTTON_BACK);
    ASSERT_TRUE(Testing::WaitUntil([&] { return !focused().isEmpty(); }, 60000)) << "the pad's hotkey made no lookup";
    auto& vm = factory->Window()->VM();
    EXPECT_EQ(vm.FocusedRectangle(), vm.GamepadAnchor());
    EXPECT_TRUE(cards.empty()) << "the pad's lookup opens no card by itself";
    const QString anchor = focused();
    const double anchorX = vm.FocusedRectangle()->X();

    press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    ASSERT_TRUE(Testing::WaitUntil([&] { return focused() != anchor; }, 5000));
    EXPECT_GT(vm.FocusedRectangle()->X(), anchorX) << qPrintable(focused());
    const QString word = focused();

    press(SDL_CONTROLLER_BUTTON_A);
    ASSERT_TRUE(Testing::WaitUntil([&] { return !cards.empty() && cards.back()->IsOpen(); }, 10000));
    EXPECT_EQ(cards.back()->Request().Context.TrimmedWord, word);

    press(SDL_CONTROLLER_BUTTON_X);
    EXPECT_TRUE(Testing::WaitUntil([&] { return cards.back()->toggles == 1; }, 5000)) << "X saves the word";

    press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(Testing::WaitUntil([&] { return !cards.back()->IsOpen(); }, 5000)) << "B closes the card";
    EXPECT_TRUE(factory->Window()->isVisible());
    press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(Testing::WaitUntil([&] { return !factory->Window()->isVisible(); }, 5000)) << "then the overlay";
}
