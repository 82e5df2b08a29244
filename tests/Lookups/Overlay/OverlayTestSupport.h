#pragma once
// Fakes of the overlay's seams for session tests: a desktop with a set pointer, an OCR engine that
// answers a hand-made result, a card that records what it was asked, and a host that records what
// the view model did to the window.

#include "Core/Settings/SettingsController.h"
#include "Lookups/ViewModels/OverlayViewModel.h"
#include "Lookups/Windows/LookupFactoryService.h"
#include "OCR/Capture/CaptureError.h"
#include "OCR/Logic/IOcrEngine.h"
#include "OCR/Logic/OcrEngineService.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"
#include "Platform/Tasks.h"

#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace Lexiwand::Testing::Overlay {

// Capture without shared memory: every frame comes from `frame` through the plain path.
inline Lookups::Logic::ScreenCapture::Sources PlainCapture(std::function<cv::Mat()> frame, std::atomic<bool>* unsupported) {
    Lookups::Logic::ScreenCapture::Sources capture;
    capture.Fast = [](const QRect&) -> std::unique_ptr<Lookups::Logic::ScreenCapture::IMonitorCapture> {
        throw OCR::Capture::CaptureError(QStringLiteral("no shared memory"), OCR::Capture::CaptureFailure::Unsupported);
    };
    capture.Plain = [frame = std::move(frame)](const QRect&) { return frame(); };
    capture.Unsupported = unsupported;
    return capture;
}

class FakeDesktop : public Lookups::ViewModels::IOverlayDesktop {
public:
    QPoint cursor{100, 100};
    std::vector<QRect> monitors{QRect(0, 0, 1920, 1080)};
    Platform::X11::WindowId foreground = 0;
    bool compositor = false;
    int focused = 0;
    QPoint CursorPosition() override { return cursor; }
    QRect MonitorAt(const QPoint& point) override {
        for (const QRect& m : monitors)
            if (m.contains(point)) return m;
        return monitors.front();
    }
    Platform::X11::WindowId ForegroundWindow() override { return foreground; }
    bool FocusWindow(Platform::X11::WindowId) override { return ++focused > 0; }
    bool HasCompositor() override { return compositor; }
};

// Answers whatever `result` holds when it is asked.
class FixedEngine final : public OCR::Logic::IOcrEngine {
public:
    FixedEngine(OCR::Models::OcrLanguagePtr language, std::shared_ptr<std::atomic<int>> calls,
                std::function<OCR::Models::OcrResultPtr()> result)
        : m_language(std::move(language)), m_calls(std::move(calls)), m_result(std::move(result)) {}
    const OCR::Models::OcrLanguagePtr& Language() const override { return m_language; }
    OCR::Models::OcrResultPtr Recognize(const cv::Mat&, const Platform::CancellationToken&) override { return m_result(); }
    OCR::Models::OcrResultPtr RecognizeWordOnPoint(const cv::Mat&, cv::Point, const OCR::Models::OcrDetectedAreaList&,
                                                   const Platform::CancellationToken&) override {
        ++*m_calls;
        return m_result();
    }

private:
    OCR::Models::OcrLanguagePtr m_language;
    std::shared_ptr<std::atomic<int>> m_calls;
    std::function<OCR::Models::OcrResultPtr()> m_result;
};

// A card that shows its word; `describe` gives its text (a real dictionary in the x11 test).
class TextCard : public Lookups::ViewModels::IWordTeachingTip {
public:
    TextCard(Lookups::ViewModels::WordTeachingTipRequest request, std::function<QString(const QString&)> describe)
        : m_request(std::move(request)), m_describe(std::move(describe)), m_label(new QLabel) {
        m_label->setStyleSheet(QStringLiteral("background: #fffbe6; color: black; padding: 6px; border: 1px solid #888;"));
        m_label->setWordWrap(true);
        m_label->setFixedWidth(320);
    }
    ~TextCard() override { delete m_label; }
    const std::vector<OCR::Models::OcrWord>& Words() const override { return m_request.Words; }
    bool IsOpen() const override { return m_open; }
    bool IsPinned() const override { return false; }
    void Open() override {
        m_open = true;
        const QString word = m_request.Context.TrimmedWord;
        m_label->setText(word + QStringLiteral("\n") + (m_describe ? m_describe(word) : QString()));
        m_label->adjustSize();
    }
    Platform::Task<void> CloseAsync(bool immediately) override {
        m_open = false;
        ++closes;
        if (!immediately && closeDelay.count() > 0) co_await Platform::Delay(closeDelay);
    }
    QWidget* Widget() override { return m_label; }
    QPointF Position() const override {
        const cv::Rect2f& box = m_request.Context.WordViewBoxRect;
        return QPointF(box.x, box.y + box.height + 4);
    }
    void MoveCardFocus(int direction) override { moves << direction; }
    bool InvokeFocusedTarget() override {
        invokes += hasFocusTarget;
        return hasFocusTarget;
    }
    bool TryGoBack() override {
        wentBack += canGoBack;
        return canGoBack;
    }
    void ScrollBy(double delta) override { scrolled += delta; }
    void ToggleSave() override { ++toggles; }
    void PlayHeadwordAudio() override { ++plays; }

    QString Text() const { return m_label ? m_label->text() : QString(); }
    const Lookups::ViewModels::WordTeachingTipRequest& Request() const { return m_request; }
    int closes = 0;
    // What the overlay's keys and the pad did in the card.
    QList<int> moves;
    int invokes = 0, wentBack = 0, toggles = 0, plays = 0;
    double scrolled = 0;
    bool hasFocusTarget = false, canGoBack = false;
    // How long the closing animation takes (none by default).
    std::chrono::milliseconds closeDelay{0};

private:
    Lookups::ViewModels::WordTeachingTipRequest m_request;
    std::function<QString(const QString&)> m_describe;
    QLabel* m_label;
    bool m_open = false;
};

// What session tests share: settings on a private file, the OCR service answering `result`, a
// fake desktop, counted plain captures of `Frame()` and the factory, which a test makes with its
// own services.
class SessionFixture : public ::testing::Test {
protected:
    SessionFixture() {
        settings.SetSelectedOCRLanguage(OCR::Models::OcrLanguageHelper::AvailableOcrLanguages().front());
        capture = PlainCapture(
            [this] {
                ++captures;
                return Frame();
            },
            &unsupported);
    }
    ~SessionFixture() override {
        factory.reset();
        ocr.Dispose();
    }
    virtual cv::Mat Frame() = 0;
    // The services every session test starts from.
    Lookups::ViewModels::OverlayViewModel::Services BaseServices() {
        Lookups::ViewModels::OverlayViewModel::Services services;
        services.Settings = &settings;
        services.Ocr = &ocr;
        services.Desktop = &desktop;
        services.CaptureSources = capture;
        services.ProcessFactory = [](Platform::X11::WindowId) {
            return std::unique_ptr<Lookups::Models::ForegroundProcess>();
        };
        return services;
    }
    Lookups::ViewModels::OverlayViewModel& VM() { return factory->EnsureOverlayWindow().VM(); }
    void Hotkey(const char* name = "KeyboardHotkey") {
        Platform::RunSync(factory->MakeLookupAsync(
            Core::Input::Hotkeys::HotkeyEventArgs(QString::fromLatin1(name), QStringLiteral("test"), 0, 0)));
    }

    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::AvailableOcrLanguages()};
    std::shared_ptr<std::atomic<int>> recognitions = std::make_shared<std::atomic<int>>(0);
    OCR::Models::OcrResultPtr result;
    // Set before a fixture is made (the engine may start building at once) to make the engine build
    // fail as it does when the model files are missing.
    static inline std::atomic<bool> s_modelsMissing{false};
    OCR::Logic::OcrEngineService ocr{settings, [this](const OCR::Models::OcrLanguagePtr& language) {
                                         if (s_modelsMissing)
                                             throw Platform::FileNotFound(QStringLiteral("The detection model is missing."));
                                         return std::make_unique<FixedEngine>(language, recognitions, [this] { return result; });
                                     }};
    FakeDesktop desktop;
    std::atomic<bool> unsupported{false};
    int captures = 0;
    Lookups::Logic::ScreenCapture::Sources capture;
    std::unique_ptr<Lookups::Windows::LookupFactoryService> factory;
};

}  // namespace Lexiwand::Testing::Overlay
