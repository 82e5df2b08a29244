#pragma once
// What the keyboard hotkey box shows and records: the stored lookup shortcut, the modifiers held
// during a capture, and the store into "LookupKeyboardShortcut". While capturing, the current
// shortcut is suspended through the hotkey service, so pressing it records it instead of starting
// a lookup. UI thread only.

#include "Core/Input/Hotkeys/KeyboardHotkey.h"
#include "Platform/ObservableObject.h"

namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Core::Input {
class HotkeyService;
}

namespace Lexiwand::Components::Hotkeys {

class KeyboardHotkeyViewModel : public Platform::ObservableObject {
    Q_OBJECT
public:
    // service may be null (no suspension while capturing).
    KeyboardHotkeyViewModel(Core::Settings::SettingsController& settings, Core::Input::HotkeyService* service,
                            QObject* parent = nullptr);

    Core::Input::Hotkeys::KeyboardHotkey Hotkey() const { return m_hotkey; }
    int32_t HeldModifiers() const { return m_heldModifiers; }  // VirtualKeyModifiers flags
    bool IsCapturing() const { return m_capturing; }
    // Starting a capture forgets the held modifiers.
    void SetIsCapturing(bool capturing);
    // Capturing: the held modifiers ("Shift + Ctrl + "); otherwise the shortcut ("Alt + Q").
    QString DisplayText() const;
    bool IsResetVisible() const;

    // The built-in default shortcut (Alt+Q).
    static Core::Input::Hotkeys::KeyboardHotkey DefaultShortcut();

    void Reload();
    // Shows and stores the hotkey and ends the capture.
    void Bind(const Core::Input::Hotkeys::KeyboardHotkey& hotkey);
    void ResetToDefault();
    // A key went down or up during a capture: modifiers are gathered, any other key completes it.
    void OnKeyPressed(int32_t virtualKey);
    void OnKeyReleased(int32_t virtualKey);

    // The modifier flag of a modifier key's code (Shift 0x10, Control 0x11, Menu 0x12, either
    // logo key); 0 for other keys.
    static int32_t ModifierOf(int32_t virtualKey);

private:
    void SetHotkey(const Core::Input::Hotkeys::KeyboardHotkey& hotkey);
    void SetHeldModifiers(int32_t modifiers);

    Core::Settings::SettingsController& m_settings;
    Core::Input::HotkeyService* m_service;
    Core::Input::Hotkeys::KeyboardHotkey m_hotkey;
    int32_t m_heldModifiers = 0;
    bool m_capturing = false;
};

}  // namespace Lexiwand::Components::Hotkeys
