// What the overlay does to the game under it: the game's profile, the still frame, the focus, and
// stopping the game while the overlay is open and continuing it afterwards.
#include "Lookups/ViewModels/OverlayViewModel.h"

#include "Core/Games/ElevatedFreezeService.h"
#include "Core/Games/GamesService.h"
#include "Core/Input/HotkeyService.h"
#include "Helpers/System/ClipCursorHelper.h"
#include "Platform/Tasks.h"

namespace Lexiwand::Lookups::ViewModels {

using Core::Games::GameFreezeMode;

namespace {
constexpr std::chrono::milliseconds kKeyUpSettle{50};
constexpr std::chrono::milliseconds kGamepadReleaseLimit{2000};
}  // namespace

void OverlayViewModel::ResolveGameProfile() {
    m_gameProfile.reset();
    if (!m_services.Games) return;
    const Models::ForegroundProcess* process = m_foreground.get();
    m_gameProfile = process ? m_services.Games->Resolve(process->ExecutableName(), process->WindowTitle(),
                                                        process->ExecutablePath(), process->WindowHandle())
                            : m_services.Games->Resolve({}, {}, {});
    if (m_gameProfile && process && !process->CanDelegateSuspend())
        m_gameProfile->SetIsSuspendBlocked(process->SuspendRightStripped());
}

int OverlayViewModel::SendKeyUps() const {
    return m_services.SendKeyUps ? m_services.SendKeyUps() : Models::ForegroundProcess::SendKeyUps();
}

bool OverlayViewModel::ShowsFrozenFrame() const {
    return m_gameProfile && m_gameProfile->FreezeMode() == GameFreezeMode::Frame;
}

std::function<void()> OverlayViewModel::FocusWhenAllowed() {
    if (!m_gameProfile || !m_gameProfile->FocusOverlay()) return [] {};
    auto alive = m_alive;
    return [this, alive] {
        if (!*alive) return;
        // The game loses the keyboard: the keys it saw go down must not stay down for it.
        SendKeyUps();
        m_overlayTookFocus = true;
        m_host.FocusOverlay();
    };
}

Platform::Task<void> OverlayViewModel::PauseForegroundAppIfNeeded(Core::Input::Hotkeys::HotkeyEventArgs e,
                                                                  Platform::CancellationToken token) {
    Models::ForegroundProcess* process = m_foreground.get();
    const auto profile = m_gameProfile;
    if (!process || !profile || profile->FreezeMode() != GameFreezeMode::Process || !profile->CanSuspend()) co_return;
    auto alive = m_alive;
    m_pauseCalledOff = std::make_shared<bool>(false);
    const auto calledOff = m_pauseCalledOff;
    if (!process->HasProcessHandle()) {
        if (!process->CanDelegateSuspend() || !m_services.Freeze) {
            process->ReportSuspendRefused();
            co_return;
        }
        Core::Games::ElevatedFreezeService* freeze = m_services.Freeze;
        if (!co_await freeze->EnsureAsync(token) || token.IsCancellationRequested()) co_return;
        if (!*alive || m_foreground.get() != process) co_return;
        process->SetElevatedHelper([freeze](const QString& verb, uint32_t pid) { return freeze->Command(verb, pid); });
    }
    if (process->IsSuspended()) co_return;
    // The hotkey's keys (and any other held ones) go up before the game stops or loses the focus:
    // all keys the server holds down, so `e` names nothing more.
    (void)e;
    co_await Platform::RunOnPool([sendKeyUps = m_services.SendKeyUps] {
        sendKeyUps ? sendKeyUps() : Models::ForegroundProcess::SendKeyUps();
    });
    try {
        co_await Platform::Delay(kKeyUpSettle, token);
    } catch (const Platform::OperationCanceled&) {
        co_return;
    }
    // Closing or a newer session may have come first: then the game must not be stopped any more.
    if (!*alive || *calledOff || token.IsCancellationRequested() || m_foreground.get() != process || !m_host.IsVisible())
        co_return;
    process->SuspendProcess();
    if (process->SuspendRightStripped()) profile->SetIsSuspendBlocked(true);
    if (process->IsSuspended()) {
        Helpers::System::ClipCursorHelper::ReleaseCursorIfClipped();
        m_overlayTookFocus = true;
        m_host.FocusOverlay();
    }
}

Platform::Task<void> OverlayViewModel::WaitForGamepadReleaseIfSuspended() {
    if (!m_foreground || !m_foreground->IsSuspended() || !m_services.Hotkeys) co_return;
    co_await m_services.Hotkeys->WaitForGamepadReleaseAsync(kGamepadReleaseLimit);
}

void OverlayViewModel::ResumeGameAfterFailure() {
    *m_pauseCalledOff = true;
    ResumeGame();
}

void OverlayViewModel::ResumeGame() {
    if (m_foreground) m_foreground->ResumeProcess();
}

}  // namespace Lexiwand::Lookups::ViewModels
