#pragma once
// The state of the one overlay: the capture of the current session, the word outlines, the open
// cards, and the operations a lookup session and the overlay's input are built from. The session
// bodies (ShowTeachingTipsOrRectangles, CancelAllAndClose and their steps) are in
// OverlaySession.cpp; input and selection in OverlayInput.cpp.
//
// UI thread only. Workers (foreground probe, capture, recognition) get values and a per-session
// shared state, never the view model, and hand their results back through awaits.

#include "Core/Input/Hotkeys/HotkeyEventArgs.h"
#include "Lookups/Logic/ScreenCapture.h"
#include "Lookups/Models/CaptureContext.h"
#include "Lookups/Models/CursorRectangle.h"
#include "Lookups/Models/ForegroundProcess.h"
#include "Lookups/Models/RecognizedScreen.h"
#include "Lookups/ViewModels/IOverlayDesktop.h"
#include "Lookups/ViewModels/IOverlayHost.h"
#include "Lookups/ViewModels/ITranslatorBanners.h"
#include "Lookups/ViewModels/IWordTeachingTip.h"
#include "Lookups/ViewModels/TranslationRectangle.h"
#include "OCR/Models/OcrWordContext.h"
#include "Platform/CancellationToken.h"
#include "Platform/Clock.h"
#include "Platform/ObservableObject.h"
#include "Platform/Task.h"

#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Core::Input {
class HotkeyService;
}
namespace Lexiwand::Core::Games {
class GameProfile;
class GamesService;
class ElevatedFreezeService;
}
namespace Lexiwand::OCR::Logic {
class OcrEngineService;
}
namespace Lexiwand::Helpers::System {
class KeyStateListenerHelper;
}

namespace Lexiwand::Lookups::ViewModels {

// What a card is made from.
struct WordTeachingTipRequest {
    std::vector<OCR::Models::OcrWord> Words;
    OCR::Models::OcrResult Result;
    OCR::Models::OcrWordContext Context;
    std::shared_ptr<Models::CaptureContext> Capture;
};
using WordTeachingTipFactory = std::function<WordTeachingTipPtr(const WordTeachingTipRequest&)>;

class OverlayViewModel : public Platform::ObservableObject, public ITranslatorBanners {
    Q_OBJECT
public:
    using Rect = Models::CursorRectangle::Ptr;

    // Everything the overlay uses that a test may replace; empty members take the program's own.
    struct Services {
        Core::Settings::SettingsController* Settings = nullptr;
        OCR::Logic::OcrEngineService* Ocr = nullptr;
        IOverlayDesktop* Desktop = nullptr;
        // Overlay keys and gamepad events while the overlay is shown; none in tests that drive
        // the input operations directly.
        Core::Input::HotkeyService* Hotkeys = nullptr;
        std::optional<Logic::ScreenCapture::Sources> CaptureSources;
        WordTeachingTipFactory CardFactory;
        // Throttles and gamepad scrolling; the system clock when null.
        Platform::IClock* Clock = nullptr;
        // Makes the window's process object; the real one asks X and /proc.
        std::function<std::unique_ptr<Models::ForegroundProcess>(Platform::X11::WindowId)> ProcessFactory;
        // Game profiles of the foreground executable; none means no game handling.
        Core::Games::GamesService* Games = nullptr;
        // The privileged helper for games this program may not stop itself; none in tests.
        Core::Games::ElevatedFreezeService* Freeze = nullptr;
        // Releases held keys and buttons before the game is stopped; the XTest one when empty.
        std::function<int()> SendKeyUps;
        // What translation boxes translate with (gateway, local translator, cache); the settings
        // and the notices are the overlay's own.
        TranslationRectangle::Services Translation;
    };

    OverlayViewModel(IOverlayHost& host, Services services, QObject* parent = nullptr);
    ~OverlayViewModel() override;

    // --- state ---
    const std::vector<Rect>& CursorRectangles() const { return m_rectangles; }
    const std::vector<WordTeachingTipPtr>& WordTeachingTips() const { return m_tips; }
    std::shared_ptr<Models::CaptureContext> CaptureContext() const { return m_captureContext; }
    Models::ForegroundProcess* ForegroundProcess() const { return m_foreground.get(); }
    const std::shared_ptr<Core::Games::GameProfile>& GameProfile() const { return m_gameProfile; }
    const std::optional<Models::RecognizedScreen>& LastRecognizedScreen() const { return m_lastRecognizedScreen; }
    Logic::ScreenCapture& ScreenCapture() { return *m_screenCapture; }
    // The monitor now under the pointer (physical pixels); empty without a desktop.
    QRect MonitorUnderPointer() const;
    // Work for a worker that prepares the capture of the monitor now under the pointer ahead of
    // the first session (ScreenCapture::Prepare): made here, on the UI thread; run anywhere.
    std::function<void()> CapturePreparation();
    const std::vector<OCR::Models::OcrResult>& DeferredResults() const { return m_deferredResults; }
    Rect FocusedRectangle() const { return m_focusedRectangle; }
    Rect GamepadAnchor() const { return m_gamepadAnchor; }
    bool OverlayTookFocus() const { return m_overlayTookFocus; }
    const QString& TranslatorErrorMessage() const { return m_translatorErrorMessage; }
    void SetTranslatorErrorMessage(const QString& value);
    const QString& TranslatorQuotaTitle() const { return m_translatorQuotaTitle; }
    const QString& TranslatorQuotaMessage() const { return m_translatorQuotaMessage; }
    bool IsTranslatorContentBlocked() const { return m_isTranslatorContentBlocked; }
    const std::vector<TranslationRectangle::Ptr>& TranslationRectangles() const { return m_translationRectangles; }
    bool IsWordMode() const;

    bool HasContent() const { return !m_rectangles.empty() || !m_tips.empty() || !m_translationRectangles.empty(); }
    // Word mode: a card is open; translation mode: a box is loading or shows text.
    bool HasPickedLookup() const;
    bool HasLookupOptions() const { return !m_rectangles.empty(); }

    // --- session steps (OverlaySession.cpp) ---
    // One capture session for the hotkey; cancels the previous one.
    Platform::Task<void> ShowTeachingTipsOrRectangles(Core::Input::Hotkeys::HotkeyEventArgs e);
    // Ends the session and hides the overlay; true when it showed something.
    Platform::Task<bool> CancelAllAndClose(bool force);
    // CancelAllAndClose(false) for fire-and-forget callers.
    Platform::Task<void> CloseAsync();
    Platform::Task<void> ClearAndMoveToNewMonitorIfNeeded(QRect monitorRect);
    // Throws ScreenCaptureBlackImage when the frame has no content.
    void ShowWindow(const Models::CapturedFrame& frame);

    // --- synchronous operations ---
    void SetCaptureContext(const Models::CapturedFrame& frame, const QRect& monitorRect, const QString& lookupId);
    // The language tag of the OCR language selected in the settings ("" without one).
    QString OcrLanguageTag() const;
    void SetWordRectangles(const OCR::Models::OcrResult& result, const Platform::CancellationToken& token);
    void SetGamepadAnchor(const OCR::Models::OcrResult& result);
    // Lays a box over every paragraph not yet in the target language that has no box at the same
    // place, coloured from `image`, and starts their translation: all boxes without a target
    // paragraph, else only the target's box. Returns that translation (empty when there is none);
    // throws OperationCanceled when the token is cancelled while the boxes are made.
    Platform::Task<void> SetTranslationRectangles(const OCR::Models::OcrResult& result, const cv::Mat& image,
                                                  const std::optional<OCR::Models::OcrParagraph>& target,
                                                  const Platform::CancellationToken& token);
    // What a report of translation mode's boxes carries: the source texts of all boxes, one a
    // line, and "engine=N; translateTo=TAG".
    std::pair<QString, QString> TranslationReport() const;
    // The first box whose paragraph's bounding rectangle contains the point (screenshot pixels).
    TranslationRectangle::Ptr TranslationRectangleAt(const cv::Point& point) const;

    // --- translator notices (from the boxes) ---
    void ShowTranslatorQuotaBanner() override;
    void ShowTranslatorRefusal(const QString& message) override;
    void ShowTranslatorError(const QString& message) override;
    WordTeachingTipPtr AddWordTeachingTip(const OCR::Models::OcrWord& word, const OCR::Models::OcrResult& result);
    WordTeachingTipPtr AddPhraseTeachingTip(const std::vector<OCR::Models::OcrWord>& words,
                                            const OCR::Models::OcrResult& result);
    Platform::Task<void> CloseAndRemoveTip(WordTeachingTipPtr tip);
    void CloseOtherLookups(const WordTeachingTipPtr& keep, const std::vector<Rect>& keepRectangles);
    void DeactivateWordRectangles(const std::vector<OCR::Models::OcrWord>& words);
    void CleanupPreviousSession();
    // Opens the card of a clicked outline (or of its whole wrapped word).
    Platform::Task<void> RectangleClicked(Rect rectangle);
    // Closes every open card and deactivates the outlines; without an open card closes the overlay.
    Platform::Task<void> DismissTopmost();
    // A press on the overlay's empty space (not on a card, an outline or a panel; Alt and Ctrl up):
    // closes the open cards. The overlay closes too when no card was open, when there are no
    // outlines, or when the card came straight from the hotkey (the tint hidden and at most one
    // outline visited; in translation mode whenever the tint is hidden): an overlay left without
    // tint and card would be an invisible window over the desktop.
    Platform::Task<void> EmptySpacePressed();

    // --- input and selection (OverlayInput.cpp) ---
    void StartInputListening();
    void StopInputListening();
    // Overlay keys: 0 close, 1 copy, 2 save, 3 audio.
    void OnOverlayHotkey(int key);
    void MoveGamepadFocus(int direction);
    // Gamepad back: the open card's page goes back when it can; otherwise DismissTopmost.
    void GamepadBack();
    // The stick's deflection (-1 to 1): scrolls the open card 1170 pixels a second at full
    // deflection, every 16 ms while deflected; 0 stops at once.
    void GamepadScroll(double deflection);
    double GamepadScrollVelocity() const { return m_scrollVelocity; }
    static constexpr double kScrollPixelsPerSecond = 1170;
    static constexpr std::chrono::milliseconds kCardFocusInterval{50};
    void FocusWord(const Rect& rectangle);
    Rect FirstWord() const;
    void Confirm();
    WordTeachingTipPtr OpenLookup() const;
    void EnableCtrlMultiSelect();
    void OnCtrlChanged(bool pressed);
    void SplitWordsIntoCharacters();
    std::vector<Rect> LookedUpRectangles() const;
    void ProcessPendingSelection();
    void RestoreSplitWords();
    void EnableAltKeyInteractions();
    void OnAltChanged(bool pressed);
    void MaterializeWordRectangles();

    static constexpr auto kOverlayTitle = "Lexiwand Overlay";

signals:
    void RectanglesAdded(const std::vector<Lexiwand::Lookups::Models::CursorRectangle::Ptr>& added);
    void RectanglesRemoved(const std::vector<Lexiwand::Lookups::Models::CursorRectangle::Ptr>& removed);
    void RectanglesReset();
    void TipAdded(const Lexiwand::Lookups::ViewModels::WordTeachingTipPtr& tip);
    void TipRemoved(const Lexiwand::Lookups::ViewModels::WordTeachingTipPtr& tip);
    void TipsReset();
    void TranslationRectanglesAdded(const std::vector<Lexiwand::Lookups::ViewModels::TranslationRectangle::Ptr>& added);
    void TranslationRectanglesReset();
    // Alt in translation mode: word outlines take the pointer while it is held (true), the boxes
    // again when it is released.
    void InteractionStateRequested(bool showRectangles);
    // A session ran to its end (whatever it found); for tests and the onboarding page.
    void SessionFinished();

private:
    friend class OverlaySessionRunner;
    void AppendRectangles(std::vector<Rect> rectangles);
    void RemoveRectangles(const std::vector<Rect>& rectangles);
    void ClearRectangles();
    void ClearTips();
    void ClearTranslationRectangles();
    void SetTranslatorQuota(const QString& title, const QString& message);
    void SetIsTranslatorContentBlocked(bool value);
    void ProbeForegroundWindow(Platform::X11::WindowId window, std::unique_ptr<Models::ForegroundProcess> fresh);
    Platform::CancellationToken StartSession();
    Platform::Task<void> RunSession(Core::Input::Hotkeys::HotkeyEventArgs e, Platform::CancellationToken token);
    void ShowFailure(const char* titleKey, const char* textKey);
    void ShowFailureText(const QString& title, const QString& text);
    // --- the game under the overlay (OverlayGames.cpp) ---
    void ResolveGameProfile();
    bool ShowsFrozenFrame() const;
    // Releases every key and button the X server holds down (the services' seam, else XTest).
    int SendKeyUps() const;
    // Runs after the window's first frame: takes the focus when the game's profile allows it.
    std::function<void()> FocusWhenAllowed();
    // Releases the hotkey's keys, waits 50 ms and stops the game when its profile asks for it.
    Platform::Task<void> PauseForegroundAppIfNeeded(Core::Input::Hotkeys::HotkeyEventArgs e,
                                                    Platform::CancellationToken token);
    // When the game is stopped: waits (at most 2 s) until no gamepad button is held.
    Platform::Task<void> WaitForGamepadReleaseIfSuspended();
    void ResumeGame();
    // A session failed: its pending stop is called off and the game runs on.
    void ResumeGameAfterFailure();
    // Runs the action on the UI thread later, unless listening stopped or (withContent) the
    // overlay shows nothing by then.
    void OnUiThread(std::function<void()> action, bool withContent);

    IOverlayHost& m_host;
    Services m_services;
    std::shared_ptr<Logic::ScreenCapture> m_screenCapture;
    std::vector<Rect> m_rectangles;
    std::vector<WordTeachingTipPtr> m_tips;
    std::shared_ptr<Models::CaptureContext> m_captureContext;
    std::unique_ptr<Models::ForegroundProcess> m_foreground;
    std::shared_ptr<Core::Games::GameProfile> m_gameProfile;
    // Set when the session that started the pending stop failed.
    std::shared_ptr<bool> m_pauseCalledOff = std::make_shared<bool>(false);
    std::optional<Models::RecognizedScreen> m_lastRecognizedScreen;
    std::mutex m_sessionLock;
    std::shared_ptr<Platform::CancellationTokenSource> m_sessionCancellation;
    std::vector<std::pair<Rect, std::vector<Rect>>> m_splitWords;
    std::vector<Rect> m_selectionAtPress;
    std::vector<OCR::Models::OcrResult> m_deferredResults;
    Rect m_focusedRectangle;
    Rect m_gamepadAnchor;
    bool m_listening = false;
    bool m_overlayTookFocus = false;
    bool m_failureShown = false;
    // The window is off the screen for a capture and was not shown again yet.
    bool m_hiddenForCapture = false;
    // Whether the running session showed the window (its busy cursor goes with the next frame).
    std::shared_ptr<bool> m_sessionShown;
    QString m_translatorErrorMessage;
    QString m_translatorQuotaTitle;
    QString m_translatorQuotaMessage;
    bool m_isTranslatorContentBlocked = false;
    std::vector<TranslationRectangle::Ptr> m_translationRectangles;
    std::shared_ptr<TranslationRectangle::Services> m_translationServices;
    Platform::IClock& Clock() const { return m_services.Clock ? *m_services.Clock : Platform::IClock::System(); }
    void ScrollStep();
    std::optional<Platform::SteadyTime> m_lastCardFocusMove;
    double m_scrollVelocity = 0;
    Platform::SteadyTime m_lastScrollStep{};
    QTimer* m_scrollTimer = nullptr;
    std::unique_ptr<Helpers::System::KeyStateListenerHelper> m_ctrlListener;
    std::unique_ptr<Helpers::System::KeyStateListenerHelper> m_altListener;
    struct InputSubscriptions;
    std::unique_ptr<InputSubscriptions> m_input;
    // Alive while this view model is; workers and late events check it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace Lexiwand::Lookups::ViewModels
