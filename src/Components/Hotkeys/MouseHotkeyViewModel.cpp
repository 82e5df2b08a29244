/*
 * Runs the recording of a mouse hotkey as a small state machine over the capture flag, the pending
 * hotkey and the held modifiers. A press during a capture makes a pending hotkey, and the release
 * of the same button binds it, which stores it and ends the capture. The setters announce a
 * property only when its value changed, and also announce the display properties that depend on
 * it.
 */
#include "Components/Hotkeys/MouseHotkeyViewModel.h"

#include "Core/Input/HotkeyService.h"
#include "Core/Input/Hotkeys/ModifiersHelper.h"
#include "Core/Settings/SettingsController.h"
#include "Platform/AppHandles.h"
#include "Platform/X11/IKeyboardState.h"
#include "Platform/X11/VirtualKeys.h"

namespace Lexiwand::Components::Hotkeys {

using Core::Input::Hotkeys::MouseButton;
using Core::Input::Hotkeys::MouseHotkey;
using Platform::X11::VirtualKeys;
namespace Vkm = Core::Input::Hotkeys::VirtualKeyModifiers;

MouseHotkeyViewModel::MouseHotkeyViewModel(Core::Settings::SettingsController& settings,
                                           Core::Input::HotkeyService* service, Platform::X11::IKeyboardState& keyboard,
                                           QObject* parent)
    : ObservableObject(parent), m_settings(settings), m_service(service), m_keyboard(keyboard) {
    Reload();
}

void MouseHotkeyViewModel::SetIsCapturing(bool capturing) {
    // Runs only when a capture starts, as a repeated true would otherwise wipe a button already
    // pending. It comes before the flag changes, so listeners to IsCapturing find fresh state.
    if (capturing && !m_capturing) {
        SetPending({});
        ReadHeldModifiers();
    }
    if (!SetProperty(m_capturing, capturing, QStringLiteral("IsCapturing"))) return;
    for (const char* name : {"DisplayText", "PlaceholderText", "IsClearVisible"}) OnPropertyChanged(QLatin1String(name));
    if (m_service) m_service->SetMouseCapture(capturing);
}

QString MouseHotkeyViewModel::DisplayText() const {
    const QString space = QStringLiteral(" ");
    if (!m_capturing) return m_hotkey.ToReadableString(space);
    if (!m_pending.IsEmpty()) return m_pending.ToReadableString(space);
    return MouseHotkey{m_heldModifiers, std::nullopt}.ToReadableString(space);
}

QString MouseHotkeyViewModel::PlaceholderText() const {
    return Platform::AppHandles::ResourceLoader().GetString(m_capturing ? QStringLiteral("MouseHotkeyBox_Placeholder")
                                                                        : QStringLiteral("HotkeyBox_NotSet"));
}

bool MouseHotkeyViewModel::IsClearVisible() const { return !m_capturing && !m_hotkey.IsEmpty(); }

void MouseHotkeyViewModel::Reload() {
    try {
        SetHotkey(MouseHotkey::FromComposite(m_settings.LookupMouseHotkey()));
    } catch (const Platform::InvalidData&) {
        // A stored value that cannot be read shows as no hotkey. The setting itself stays as it
        // is, because SetHotkey does not write it.
        SetHotkey({});
    }
}

void MouseHotkeyViewModel::Bind(const MouseHotkey& hotkey) {
    // The hotkey is set and stored before the capture ends, so DisplayText already gives the new
    // one when the flag drops and the service is told after the store.
    SetHotkey(hotkey);
    m_settings.SetLookupMouseHotkey(hotkey.ToComposite());
    SetIsCapturing(false);
}

void MouseHotkeyViewModel::Clear() { Bind({}); }

void MouseHotkeyViewModel::Press(MouseButton button) {
    if (!m_capturing) return;
    ReadHeldModifiers();
    const MouseHotkey candidate{m_heldModifiers, button};
    // A combination that is not allowed ends the capture without touching m_hotkey or the setting.
    if (!candidate.IsAllowed()) {
        SetIsCapturing(false);
        return;
    }
    SetPending(candidate);
}

void MouseHotkeyViewModel::Release(MouseButton button) {
    // The modifiers are those of the press: Control + middle button is stored with Control even if
    // Control is let go first. Pressing a second allowed button replaces the pending one, so
    // releasing the first then stores nothing.
    if (m_capturing && !m_pending.IsEmpty() && m_pending.Button == button) Bind(m_pending);
}

void MouseHotkeyViewModel::ReadHeldModifiers() {
    int32_t held = 0;
    if (m_keyboard.IsKeyDown(VirtualKeys::Control)) held |= Vkm::Control;
    if (m_keyboard.IsKeyDown(VirtualKeys::Menu)) held |= Vkm::Menu;
    if (m_keyboard.IsKeyDown(VirtualKeys::Shift)) held |= Vkm::Shift;
    // Either Windows key sets the same flag, so the hotkey does not tell left from right.
    if (m_keyboard.IsKeyDown(VirtualKeys::LeftWindows) || m_keyboard.IsKeyDown(VirtualKeys::RightWindows))
        held |= Vkm::Windows;
    if (!SetProperty(m_heldModifiers, held, QStringLiteral("HeldModifiers"))) return;
    OnPropertyChanged(QStringLiteral("DisplayText"));
}

void MouseHotkeyViewModel::SetHotkey(const MouseHotkey& hotkey) {
    if (!SetProperty(m_hotkey, hotkey, QStringLiteral("Hotkey"))) return;
    OnPropertyChanged(QStringLiteral("DisplayText"));
    OnPropertyChanged(QStringLiteral("IsClearVisible"));
}

void MouseHotkeyViewModel::SetPending(const MouseHotkey& pending) {
    if (!SetProperty(m_pending, pending, QStringLiteral("Pending"))) return;
    OnPropertyChanged(QStringLiteral("DisplayText"));
}

}  // namespace Lexiwand::Components::Hotkeys
