/*
 * Holds two combinations, each with its layout: the stored one and the one being recorded.
 * SetIsCapturing(true) empties the recorded one, subscribes to the service and then switches the
 * watcher to capture mode. Reports are queued to the UI thread, where OnCaptureUpdated gathers
 * buttons until all are released; Bind then stores the result and ends the recording. m_capturing
 * decides which combination the texts describe and whether a report still counts.
 */
#include "Components/Hotkeys/GamepadHotkeyViewModel.h"

#include "Core/Input/Gamepad/GamepadCombination.h"
#include "Core/Input/Gamepad/GamepadLayoutProbe.h"
#include "Core/Input/HotkeyService.h"
#include "Core/Settings/SettingsController.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"

#include <QPointer>

namespace Lexiwand::Components::Hotkeys {

using Core::Input::Gamepad::GamepadCaptureState;
using Core::Input::Gamepad::GamepadCombination;
using Core::Input::Gamepad::GamepadHotkey;
using Core::Input::Gamepad::GamepadLayout;

GamepadHotkeyViewModel::GamepadHotkeyViewModel(Core::Settings::SettingsController& settings,
                                               Core::Input::HotkeyService* service, LayoutDetector detect,
                                               QObject* parent)
    : ObservableObject(parent),
      m_settings(settings),
      m_service(service),
      m_detect(detect ? std::move(detect) : LayoutDetector([] { return Core::Input::Gamepad::GamepadLayoutProbe::Detect(); })) {
    // Reload may call m_detect, which is why the initialiser replaces an empty detector with the
    // probe.
    Reload();
}

GamepadHotkeyViewModel::~GamepadHotkeyViewModel() {
    // Without notifications: the view bound to them may be half destroyed already.
    m_updated.Reset();
    m_timedOut.Reset();
    // Destroyed in the middle of a recording, the view model would otherwise leave the watcher in
    // capture mode.
    if (m_capturing && m_service)
        if (Core::Input::Gamepad::IGamepadWatcher* watcher = m_service->EnsureGamepadWatcher()) watcher->SetCapturing(false);
}

void GamepadHotkeyViewModel::SetIsCapturing(bool capturing) {
    if (capturing == m_capturing) return;
    if (capturing) {
        SetCaptured({});
        // A pad is assumed until a report says otherwise, so a recording starts with the listening
        // text.
        SetConnected(true);
        m_captureLayout = m_detect();
    }
    SetProperty(m_capturing, capturing, QStringLiteral("IsCapturing"));
    NotifyTexts();
    // Without a service the flag and the texts still change, but no reports arrive.
    if (!m_service) return;
    if (!capturing) {
        // Unsubscribing stops further reports from being queued; those already waiting are dropped
        // by the m_capturing test in OnCaptureUpdated.
        m_updated.Reset();
        m_timedOut.Reset();
        if (Core::Input::Gamepad::IGamepadWatcher* watcher = m_service->EnsureGamepadWatcher()) watcher->SetCapturing(false);
        return;
    }
    // Reports come from the pad thread: only the UI thread touches the view model.
    QPointer<GamepadHotkeyViewModel> self(this);
    m_updated = m_service->GamepadCaptureUpdated().Subscribe([self](const GamepadCaptureState& state) {
        QMetaObject::invokeMethod(
            self.data(), [self, state] { if (self) self->OnCaptureUpdated(state); }, Qt::QueuedConnection);
    });
    m_timedOut = m_service->GamepadCaptureTimedOut().Subscribe([self] {
        QMetaObject::invokeMethod(
            self.data(), [self] { if (self) self->SetIsCapturing(false); }, Qt::QueuedConnection);
    });
    // Comes after both subscriptions, so that the first report already finds its receiver.
    if (Core::Input::Gamepad::IGamepadWatcher* watcher = m_service->EnsureGamepadWatcher()) watcher->SetCapturing(true);
}

QString GamepadHotkeyViewModel::DisplayText() const {
    const GamepadHotkey& shown = m_capturing ? m_captured : m_hotkey;
    if (shown.IsEmpty()) return QString(QLatin1String(""));
    return GamepadCombination::ToReadableString(shown, m_capturing ? m_captureLayout : m_hotkeyLayout);
}

QString GamepadHotkeyViewModel::PlaceholderText() const {
    const char* key = !m_capturing  ? "HotkeyBox_NotSet"
                      : m_connected ? "Settings_GamepadHotkeyControl_Listening"
                                    : "Settings_GamepadHotkeyControl_NoGamepad";
    return Platform::AppHandles::ResourceLoader().GetString(QLatin1String(key));
}

bool GamepadHotkeyViewModel::IsClearVisible() const { return !m_capturing && !m_hotkey.IsEmpty(); }

void GamepadHotkeyViewModel::Reload() {
    const QString text = m_settings.LookupGamepadHotkey();
    m_hotkeyLayout = GamepadCombination::ParseLayout(text);
    // A stored text that names no layout is shown in that of the connected pad. The layout is
    // settled before Hotkey is announced, since DisplayText reads both.
    if (m_hotkeyLayout == GamepadLayout::Unknown) m_hotkeyLayout = m_detect();
    SetProperty(m_hotkey, GamepadCombination::Parse(text), QStringLiteral("Hotkey"));
    NotifyTexts();
}

void GamepadHotkeyViewModel::Bind(const GamepadHotkey& hotkey) {
    m_hotkeyLayout = m_captureLayout;
    SetProperty(m_hotkey, hotkey, QStringLiteral("Hotkey"));
    m_settings.SetLookupGamepadHotkey(GamepadCombination::Format(hotkey, m_hotkeyLayout));
    // The new combination is in place before capturing ends, because DisplayText then switches
    // from m_captured to m_hotkey.
    SetIsCapturing(false);
    // Needed for Clear: outside a recording SetIsCapturing(false) returns at once and announces
    // nothing.
    NotifyTexts();
}

void GamepadHotkeyViewModel::Clear() { Bind({}); }

void GamepadHotkeyViewModel::OnCaptureUpdated(const GamepadCaptureState& state) {
    if (!m_capturing) return;
    SetConnected(state.AnyControllerConnected);
    // With no pad left, the buttons gathered so far are kept and nothing is stored.
    if (!state.AnyControllerConnected) return;
    if (state.HeldButtons == 0) {
        if (!m_captured.IsEmpty()) Bind(m_captured);  // every button released: done
        return;
    }
    // An unknown layout does not replace the one detected at the start.
    if (state.Layout != GamepadLayout::Unknown) m_captureLayout = state.Layout;
    // Buttons of one source add up, so they need not be released together: held masks 1, 3, 2, 0
    // gather 1, 3, 3 and then bind 3. A report from another source starts over with its own
    // buttons.
    if (m_captured.Source == state.Source)
        SetCaptured({state.Source, m_captured.Buttons | state.HeldButtons});
    else
        SetCaptured({state.Source, state.HeldButtons});
}

void GamepadHotkeyViewModel::SetConnected(bool connected) {
    // The placeholder depends on the connection, so it is announced just when that really changed.
    if (SetProperty(m_connected, connected, QStringLiteral("IsGamepadConnected"))) OnPropertyChanged(QStringLiteral("PlaceholderText"));
}

void GamepadHotkeyViewModel::SetCaptured(const GamepadHotkey& captured) {
    if (SetProperty(m_captured, captured, QStringLiteral("Captured"))) OnPropertyChanged(QStringLiteral("DisplayText"));
}

void GamepadHotkeyViewModel::NotifyTexts() {
    for (const char* name : {"DisplayText", "PlaceholderText", "IsClearVisible"}) OnPropertyChanged(QLatin1String(name));
}

}  // namespace Lexiwand::Components::Hotkeys
