/*
 * Records a keyboard shortcut from key codes and keeps the stored setting, the displayed text and
 * the hotkey service in step. During a capture OnKeyPressed collects modifiers until another key
 * arrives, and Bind then shows, stores and finishes. The setters announce the derived properties
 * DisplayText and IsResetVisible themselves, because views refresh on those notifications.
 */
#include "Components/Hotkeys/KeyboardHotkeyViewModel.h"

#include "Core/Input/HotkeyService.h"
#include "Core/Input/Hotkeys/ModifiersHelper.h"
#include "Core/Settings/DefaultSettings.h"
#include "Core/Settings/SettingsController.h"

namespace Lexiwand::Components::Hotkeys {

using Core::Input::Hotkeys::KeyboardHotkey;
namespace Vkm = Core::Input::Hotkeys::VirtualKeyModifiers;

KeyboardHotkeyViewModel::KeyboardHotkeyViewModel(Core::Settings::SettingsController& settings,
                                                 Core::Input::HotkeyService* service, QObject* parent)
    : ObservableObject(parent), m_settings(settings), m_service(service) {
    Reload();
}

KeyboardHotkey KeyboardHotkeyViewModel::DefaultShortcut() {
    static const KeyboardHotkey shortcut = KeyboardHotkey::FromComposite(Platform::ValueAs<Platform::CompositePtr>(
        Core::Settings::DefaultSettings::TryGetValue(QStringLiteral("LookupKeyboardShortcut")))
                                                                             .value_or(nullptr));
    return shortcut;
}

int32_t KeyboardHotkeyViewModel::ModifierOf(int32_t virtualKey) {
    switch (virtualKey) {
        case 0x10: return Vkm::Shift;
        case 0x11: return Vkm::Control;
        case 0x12: return Vkm::Menu;
        case 0x5B:
        case 0x5C: return Vkm::Windows;
        default: return 0;
    }
}

void KeyboardHotkeyViewModel::SetIsCapturing(bool capturing) {
    // Modifiers can be left over: binding Alt+Q ends the capture while Alt is still down, so its
    // release is not reported here.
    if (capturing && !m_capturing) SetHeldModifiers(0);
    // An unchanged state returns here, so the service is told only of real starts and stops.
    if (!SetProperty(m_capturing, capturing, QStringLiteral("IsCapturing"))) return;
    OnPropertyChanged(QStringLiteral("DisplayText"));
    OnPropertyChanged(QStringLiteral("IsResetVisible"));
    if (m_service) m_service->SetKeyboardCapture(capturing);
}

QString KeyboardHotkeyViewModel::DisplayText() const {
    const QString space = QStringLiteral(" ");
    return m_capturing ? KeyboardHotkey{m_heldModifiers, 0}.ToReadableString(space) : m_hotkey.ToReadableString(space);
}

bool KeyboardHotkeyViewModel::IsResetVisible() const { return !m_capturing && m_hotkey != DefaultShortcut(); }

void KeyboardHotkeyViewModel::Reload() {
    try {
        SetHotkey(KeyboardHotkey::FromComposite(m_settings.LookupKeyboardShortcut()));
    } catch (const Platform::InvalidData&) {
        // Only the shown value is cleared; the setting is not written until the next Bind.
        SetHotkey({});  // a damaged stored value shows as no shortcut until one is recorded
    }
}

// The order matters: the hotkey is set and stored before the capture ends, so the text switches
// straight from the held modifiers to the new shortcut and the service resumes after the store.
// Outside a capture, as on a reset, the last call changes nothing.
void KeyboardHotkeyViewModel::Bind(const KeyboardHotkey& hotkey) {
    SetHotkey(hotkey);
    m_settings.SetLookupKeyboardShortcut(hotkey.ToComposite());
    SetIsCapturing(false);
}

void KeyboardHotkeyViewModel::ResetToDefault() { Bind(DefaultShortcut()); }

void KeyboardHotkeyViewModel::OnKeyPressed(int32_t virtualKey) {
    // Code 0 means an unknown key; binding it would store a shortcut without a key.
    if (!m_capturing || virtualKey == 0) return;
    if (const int32_t modifier = ModifierOf(virtualKey)) {
        SetHeldModifiers(m_heldModifiers | modifier);
        return;
    }
    // Pressing 0x11, 0x10 and then 0x51 gathers Control and Shift and binds them with 0x51. With
    // no modifier held the key is bound alone.
    Bind(KeyboardHotkey{m_heldModifiers, virtualKey});
}

void KeyboardHotkeyViewModel::OnKeyReleased(int32_t virtualKey) {
    // Clears just this key's flag, so releasing Shift while Control is held leaves Control.
    if (const int32_t modifier = ModifierOf(virtualKey)) SetHeldModifiers(m_heldModifiers & ~modifier);
}

void KeyboardHotkeyViewModel::SetHotkey(const KeyboardHotkey& hotkey) {
    if (!SetProperty(m_hotkey, hotkey, QStringLiteral("Hotkey"))) return;
    OnPropertyChanged(QStringLiteral("DisplayText"));
    OnPropertyChanged(QStringLiteral("IsResetVisible"));
}

void KeyboardHotkeyViewModel::SetHeldModifiers(int32_t modifiers) {
    if (!SetProperty(m_heldModifiers, modifiers, QStringLiteral("HeldModifiers"))) return;
    OnPropertyChanged(QStringLiteral("DisplayText"));
}

}  // namespace Lexiwand::Components::Hotkeys
