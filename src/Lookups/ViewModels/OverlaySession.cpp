// The asynchronous bodies of a lookup session and of closing the overlay.
#include "Lookups/ViewModels/OverlayViewModel.h"
#include "Lookups/ViewModels/ScreenCaptureBlackImageException.h"
#include "Core/Input/HotkeyService.h"

#include "Helpers/System/GlobalCursorHelper.h"
#include "Helpers/System/ProcessBoostHelper.h"
#include "OCR/Logic/OcrEngineService.h"
#include "OCR/Logic/OcrLayoutExtensions.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"
#include "Platform/Tasks.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "OCR/Capture/MatExtensions.h"
#include "Platform/LookupTrace.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <cmath>

namespace Lexiwand::Lookups::ViewModels {

using Core::Input::Hotkeys::HotkeyEventArgs;
using OCR::Models::OcrResult;
using OCR::Models::OcrWord;

// Stage timings stay quiet unless asked for: QT_LOGGING_RULES="lexiwand.overlay.session.debug=true".
Q_LOGGING_CATEGORY(lcOverlaySession, "lexiwand.overlay.session", QtInfoMsg)

namespace {

QString Text(const char* key) {
    return Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key));
}

bool IsOutOfMemory(const std::exception_ptr& error) {
    return Platform::MessageOf(error).contains(QStringLiteral("Failed to allocate memory for requested buffer"));
}

bool IsRecognitionUnavailable(const std::exception_ptr& error) {
    bool unavailable = false;
    Platform::VisitException(error, [&](const std::exception& e) {
        unavailable = unavailable || dynamic_cast<const OCR::Logic::OcrEngineUnavailable*>(&e) != nullptr;
    });
    return unavailable;
}

}  // namespace

Platform::CancellationToken OverlayViewModel::StartSession() {
    std::lock_guard guard(m_sessionLock);
    m_sessionCancellation->Cancel();
    m_sessionCancellation = std::make_shared<Platform::CancellationTokenSource>();
    return m_sessionCancellation->Token();
}

Platform::Task<void> OverlayViewModel::ShowTeachingTipsOrRectangles(HotkeyEventArgs e) {
    auto alive = m_alive;
    std::shared_ptr<Helpers::System::GlobalCursorHelper::Hold> hold = Helpers::System::GlobalCursorHelper::Show();
    const Platform::CancellationToken token = StartSession();
    const std::shared_ptr<bool> shown = m_sessionShown = std::make_shared<bool>(false);
    try {
        co_await RunSession(std::move(e), token);
    } catch (const Platform::OperationCanceled&) {
        // A newer session or a close took over.
    } catch (const ScreenCaptureBlackImageException&) {
        if (*alive) {
            m_screenCapture->Release();
            m_host.SetBackgroundImage({});
            m_overlayTookFocus = true;
            m_host.FocusOverlay();
            ShowFailure("GameInFullscreenWarningDialog_Title", "GameInFullscreenWarningDialog_Text");
        }
    } catch (...) {
        const auto error = std::current_exception();
        Utils::CrashReporting::CrashReports::CaptureException(error);
        // A failed session never holds the game: it runs on under what the overlay still shows.
        if (*alive) ResumeGameAfterFailure();
        if (*alive && IsOutOfMemory(error)) {
            m_overlayTookFocus = true;
            m_host.FocusOverlay();
            ShowFailure("Overlay_OutOfMemoryWarning_Title", "Overlay_OutOfMemoryWarning_Text");
        } else if (*alive && IsRecognitionUnavailable(error)) {
            // Missing models: the hotkey must not silently do nothing; the message names the reason.
            // It comes before the capture placed the window: the panel goes on the pointer's monitor.
            const QRect monitor = m_services.Desktop->MonitorAt(m_services.Desktop->CursorPosition());
            if (!HasContent() && m_host.IsMonitorChanged(monitor)) m_host.MoveToMonitorToRect(monitor);
            m_overlayTookFocus = true;
            m_host.FocusOverlay();
            ShowFailureText(Text("Overlay_RecognitionUnavailable_Title"), Platform::MessageOf(error));
        } else if (*alive && m_hiddenForCapture) {
            // The overlay left the screen for a capture that failed: closing it frees the keys
            // it holds, which an overlay nobody sees would otherwise keep.
            Platform::FireAndForget(CloseAsync(), QStringLiteral("OverlayCaptureFailed"));
        }
    }
    // The busy cursor stays until what the session found has reached the screen.
    if (*alive && *shown) m_host.AfterNextFrame([hold] {});
    hold.reset();
    if (*alive) emit SessionFinished();
}

Platform::Task<void> OverlayViewModel::RunSession(HotkeyEventArgs e, Platform::CancellationToken token) {
    auto alive = m_alive;
    QElapsedTimer stage;
    stage.start();
    co_await m_services.Ocr->EnsureEngineAsync(token);
    token.ThrowIfCancellationRequested();
    qCDebug(lcOverlaySession) << "engine ready" << stage.restart() << "ms";
    Platform::LookupTrace::Stamp("engine");
    Helpers::System::ProcessBoostHelper::Boost();

    IOverlayDesktop& desktop = *m_services.Desktop;
    const QPoint cursor = desktop.CursorPosition();
    const QRect monitor = desktop.MonitorAt(cursor);
    const bool wordMode = IsWordMode();
    const bool cardsWereOpen = wordMode && !m_tips.empty();
    const bool newCapture = !m_captureContext || m_captureContext->IsDisposed()
        || m_captureContext->MonitorRect() != monitor || (wordMode && cardsWereOpen)
        || (wordMode && m_rectangles.empty() && m_tips.empty()) || (!wordMode && m_translationRectangles.empty());

    // Translation mode: the recognition of an unchanged screen, reused with its lookup id.
    std::optional<Models::RecognizedScreen> reused;
    std::optional<Platform::Task<OCR::Models::OcrResultPtr>> early;
    if (newCapture) {
        if (!cardsWereOpen) m_host.ToggleTint(false, true);
        co_await ClearAndMoveToNewMonitorIfNeeded(monitor);
        token.ThrowIfCancellationRequested();

        // The window under the overlay, probed on a worker; the held one stays when the
        // foreground is the same window or the overlay itself.
        auto makeProcess = m_services.ProcessFactory;
        const Platform::X11::WindowId window = desktop.ForegroundWindow();
        if (!m_foreground || m_foreground->WindowHandle() != window) {
            std::unique_ptr<Models::ForegroundProcess> fresh =
                co_await Platform::RunOnPool([makeProcess, window] { return makeProcess(window); });
            token.ThrowIfCancellationRequested();
            ProbeForegroundWindow(window, std::move(fresh));
        }
        ResolveGameProfile();
        Platform::LookupTrace::Stamp("foreground");

        std::shared_ptr<Logic::ScreenCapture> capture = m_screenCapture;
        const bool wantHash = !wordMode;
        // X cannot leave a window out of a screenshot: an overlay still on screen (a card open, a
        // hotkey over the outlines) goes off it first, or the new frame would hold the old card.
        // (A session that a newer one cancelled may have taken it off already.)
        const bool unmapped = m_host.IsVisible() || m_hiddenForCapture;
        if (m_host.IsVisible()) m_host.HideForCapture();
        m_hiddenForCapture = unmapped;
        const bool compositor = unmapped && desktop.HasCompositor();
        Models::CapturedFrame frame = co_await Platform::RunOnPool([capture, monitor, wantHash, unmapped, compositor] {
            return unmapped ? capture->CaptureAfterUnmap(monitor, wantHash, compositor) : capture->Capture(monitor, wantHash);
        });
        token.ThrowIfCancellationRequested();
        qCDebug(lcOverlaySession) << "probe and capture" << stage.restart() << "ms";
        Platform::LookupTrace::Stamp("capture");
        if (!wordMode && m_lastRecognizedScreen && m_lastRecognizedScreen->Matches(frame, monitor, OcrLanguageTag()))
            reused = m_lastRecognizedScreen;
        // Recognition starts now, on the frame the session keeps: showing the overlay and clearing
        // the last session's marks happen on this thread while it runs.
        if (!reused && frame.HasContent) {
            early.emplace(m_services.Ocr->RecognizeWordOnPointAsync(
                frame.Mat, cv::Point(cursor.x() - monitor.x(), cursor.y() - monitor.y()), {}, token));
        }

        ShowWindow(frame);
        *m_sessionShown = true;
        Platform::LookupTrace::Stamp("shown");
        ClearRectangles();
        m_deferredResults.clear();
        ClearTips();
        if (cardsWereOpen) m_host.ToggleTint(false, false);
        token.ThrowIfCancellationRequested();
        SetCaptureContext(frame, monitor, reused ? reused->LookupId : QString());
        Platform::FireAndForget(PauseForegroundAppIfNeeded(e, token), QStringLiteral("OverlayPauseGame"));
    }

    const std::shared_ptr<Models::CaptureContext> context = m_captureContext;
    if (!context || context->IsDisposed())
        throw Platform::InvalidOperation(QStringLiteral("CaptureContext is null after initialization."));
    const cv::Point relative(cursor.x() - context->MonitorRect().x(), cursor.y() - context->MonitorRect().y());

    // Translation mode over a kept capture: a hotkey over a box translates that box, nothing more.
    if (!wordMode && !newCapture) {
        if (const TranslationRectangle::Ptr box = TranslationRectangleAt(relative)) {
            Platform::FireAndForget(box->FetchTranslationAsync(token), QStringLiteral("OverlayTranslateBox"));
            co_return;
        }
    }

    OCR::Models::OcrDetectedAreaList knownAreas;
    if (!newCapture) {
        if (const auto previous = context->Result()) knownAreas = previous->DetectedAreas();
    }
    OCR::Models::OcrResultPtr result;
    if (reused) {
        result = std::make_shared<const OcrResult>(reused->OcrResult);
    } else if (early) {
        result = co_await *early;
    } else if (std::optional<cv::Mat> image = context->TryShareMat()) {
        result = co_await m_services.Ocr->RecognizeWordOnPointAsync(*image, relative, knownAreas, token);
    }
    if (!*alive || !result || context->IsDisposed() || token.IsCancellationRequested()) co_return;
    qCDebug(lcOverlaySession) << "recognition" << stage.restart() << "ms";
    Platform::LookupTrace::Stamp("recognized");

    context->SetResult(*result);
    const OcrWord* atPoint = OCR::Logic::OcrLayoutExtensions::GetWordAtPoint(*result, cv::Point2f(relative));
    if (atPoint) Platform::LookupTrace::Note("word", atPoint->Text());
    if (wordMode) {
        SetWordRectangles(*result, token);
        const bool gamepad = e.Name() == QStringLiteral("LookupGamepadHotkey");
        if (!atPoint || gamepad) {
            m_host.ToggleTint(true, true);
            if (gamepad) {
                SetGamepadAnchor(*result);
                if (m_gamepadAnchor) FocusWord(m_gamepadAnchor);
            }
        } else {
            const cv::Rect& target = atPoint->BoundingRect();
            for (const Rect& rect : std::vector<Rect>(m_rectangles)) {
                const cv::Rect& box = rect->OcrWord().BoundingRect();
                if (std::abs(box.x - target.x) < 5 && std::abs(box.y - target.y) < 5) {
                    co_await RectangleClicked(rect);
                    break;
                }
            }
        }
    } else {
        if (context->Hash() && !result->IsPointFiltered())
            m_lastRecognizedScreen = Models::RecognizedScreen{*context->Hash(), context->MonitorRect(), context->OcrLanguageTag(),
                                                              *result, context->LookupId()};
        // The paragraph under the cursor: the word's line's paragraph, else the first paragraph
        // whose box holds the cursor (edges included).
        std::optional<OCR::Models::OcrParagraph> target;
        if (atPoint) {
            if (const auto* line = result->GetLineByIndex(atPoint->LineIndex()))
                if (const auto* paragraph = result->GetParagraphById(line->ParagraphId())) target = *paragraph;
        }
        if (!target) {
            for (const auto& paragraph : result->Paragraphs()) {
                const cv::Rect& r = paragraph.BoundingRect();
                if (relative.x >= r.x && relative.y >= r.y && relative.x <= r.x + r.width && relative.y <= r.y + r.height) {
                    target = paragraph;
                    break;
                }
            }
        }
        std::optional<cv::Mat> image = context->TryShareMat();
        if (!image) co_return;
        const size_t before = m_translationRectangles.size();
        Platform::FireAndForget(SetTranslationRectangles(*result, *image, target, token),
                                QStringLiteral("OverlayTranslation"));
        image.reset();
        if (m_translationRectangles.size() == before) m_host.ToggleTint(true, true);
        // Word outlines of this recognition wait for Alt.
        m_deferredResults.push_back(*result);
        EnableAltKeyInteractions();
    }
    EnableCtrlMultiSelect();
    qCDebug(lcOverlaySession) << "outlines and card" << stage.restart() << "ms";
    Platform::LookupTrace::Stamp("card");
}

void OverlayViewModel::ProbeForegroundWindow(Platform::X11::WindowId window,
                                             std::unique_ptr<Models::ForegroundProcess> fresh) {
    if (m_foreground && fresh
        && (m_foreground->WindowHandle() == window || fresh->WindowTitle() == QLatin1String(kOverlayTitle)))
        return;  // `fresh` never suspended anything; dropping it changes nothing
    m_foreground = std::move(fresh);
}

void OverlayViewModel::ShowWindow(const Models::CapturedFrame& frame) {
    // Without a compositor translucent pixels come out black: the frame becomes the background.
    if ((!m_services.Desktop->HasCompositor() || ShowsFrozenFrame()) && frame.HasContent) m_host.SetBackgroundImage(frame.Mat);
    // The overlay takes the focus only through FocusOverlay (when the game's profile allows it),
    // anew in every session.
    m_host.SetNoActivate(true);
    m_host.ShowWindow(FocusWhenAllowed());
    m_hiddenForCapture = false;
    StartInputListening();
    if (!frame.HasContent) throw ScreenCaptureBlackImageException(QStringLiteral("The captured screen is blank."));
    // Read here, while recognition runs, rather than before it starts.
    m_host.SetDarkTheme(OCR::Capture::MatExtensions::IsDark(frame.Mat));
}

QRect OverlayViewModel::MonitorUnderPointer() const {
    return m_services.Desktop ? m_services.Desktop->MonitorAt(m_services.Desktop->CursorPosition()) : QRect();
}

std::function<void()> OverlayViewModel::CapturePreparation() {
    if (!m_services.Desktop) return {};
    return [capture = m_screenCapture, monitor = MonitorUnderPointer()] { capture->Prepare(monitor); };
}

Platform::Task<void> OverlayViewModel::ClearAndMoveToNewMonitorIfNeeded(QRect monitorRect) {
    if (!m_host.IsMonitorChanged(monitorRect)) co_return;
    auto alive = m_alive;
    if (HasContent()) {
        m_host.SetBackgroundImage({});
        ClearRectangles();
        m_deferredResults.clear();
        ClearTranslationRectangles();
        for (const WordTeachingTipPtr& tip : m_tips)
            Platform::FireAndForget(tip->CloseAsync(true), QStringLiteral("OverlayMonitorMove"));
        ClearTips();
        co_await Platform::Delay(std::chrono::milliseconds(300));
        if (!*alive) co_return;
    }
    m_host.MoveToMonitorToRect(monitorRect);
}

Platform::Task<void> OverlayViewModel::CloseAsync() {
    co_await CancelAllAndClose(false);
}

Platform::Task<bool> OverlayViewModel::CancelAllAndClose(bool /*force*/) {
    auto alive = m_alive;
    const bool hadContent = HasContent();
    const std::shared_ptr<Platform::CancellationTokenSource> closed = m_sessionCancellation;
    closed->Cancel();
    StopInputListening();
    std::exception_ptr failure;
    try {
        if (hadContent) {
            m_host.ToggleTint(false, true);
            // Every card starts closing at once; then wait for each.
            std::vector<Platform::Task<void>> closing;
            for (const WordTeachingTipPtr& tip : std::vector<WordTeachingTipPtr>(m_tips))
                if (tip->IsOpen()) closing.push_back(tip->CloseAsync(false));
            for (auto& task : closing) co_await task;
        }
        // A hotkey during the cards' closing animation started a session that owns the overlay
        // now: clearing and hiding would swallow it.
        if (*alive && m_sessionCancellation != closed) co_return hadContent;
        if (*alive) {
            CleanupPreviousSession();
            if (m_overlayTookFocus) {
                m_overlayTookFocus = false;
                if (m_foreground) {
                    IOverlayDesktop* desktop = m_services.Desktop;
                    m_foreground->FocusBackAndRestore([desktop](auto window) { return desktop->FocusWindow(window); });
                }
            }
            m_host.HideWindow();
            m_hiddenForCapture = false;
            // Buttons still held would reach the game the moment it runs again.
            co_await WaitForGamepadReleaseIfSuspended();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The game is resumed whatever failed before.
    if (*alive) ResumeGame();
    if (failure) std::rethrow_exception(failure);
    co_return hadContent;
}

void OverlayViewModel::ShowFailure(const char* titleKey, const char* textKey) {
    ShowFailureText(Text(titleKey), Text(textKey));
}

void OverlayViewModel::ShowFailureText(const QString& title, const QString& text) {
    if (m_failureShown) return;
    m_failureShown = true;
    auto alive = m_alive;
    m_host.ShowFailurePanel(title, text,
                            [this, alive] {
                                if (!*alive) return;
                                m_failureShown = false;
                                Platform::FireAndForget(CloseAsync(), QStringLiteral("OverlayFailurePanel"));
                            });
}

}  // namespace Lexiwand::Lookups::ViewModels
