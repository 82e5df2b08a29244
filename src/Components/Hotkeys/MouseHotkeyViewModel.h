#pragma once
// What the mouse hotkey box shows and records: the stored mouse hotkey, the button pressed during a
// capture (stored when that same button is released), the modifiers held, and the store into
// "LookupMouseHotkey". Every change of the capture state is passed to the hotkey service, which
// turns the stored mouse hotkey off while recording. UI thread only.

#include "Core/Input/Hotkeys/MouseHotkey.h"
#include "Platform/ObservableObject.h"

namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Core::Input {
class HotkeyService;
}
namespace Lexiwand::Platform::X11 {
class IKeyboardState;
}

namespace Lexiwand::Components::Hotkeys {

class MouseHotkeyViewModel : public Platform::ObservableObject {
    Q_OBJECT
public:
    // service may be null; keyboard tells which modifier keys are held on the desktop.
    MouseHotkeyViewModel(Core::Settings::SettingsController& settings, Core::Input::HotkeyService* service,
                         Platform::X11::IKeyboardState& keyboard, QObject* parent = nullptr);

    Core::Input::Hotkeys::MouseHotkey Hotkey() const { return m_hotkey; }
    Core::Input::Hotkeys::MouseHotkey Pending() const { return m_pending; }
    int32_t HeldModifiers() const { return m_heldModifiers; }
    bool IsCapturing() const { return m_capturing; }
    // Starting a capture forgets the pending button and reads the held modifiers.
    void SetIsCapturing(bool capturing);
    QString DisplayText() const;
    // The localised "MouseHotkeyBox_Placeholder" while capturing, else "HotkeyBox_NotSet".
    QString PlaceholderText() const;
    bool IsClearVisible() const;

    void Reload();
    void Bind(const Core::Input::Hotkeys::MouseHotkey& hotkey);
    void Clear();
    // A button went down during the capture: a plain left click ends the capture and keeps the
    // old hotkey; anything else becomes pending.
    void Press(Core::Input::Hotkeys::MouseButton button);
    // Stores the pending hotkey when this is its button.
    void Release(Core::Input::Hotkeys::MouseButton button);
    // The VirtualKeyModifiers flags of the modifier keys held now.
    void ReadHeldModifiers();

private:
    void SetHotkey(const Core::Input::Hotkeys::MouseHotkey& hotkey);
    void SetPending(const Core::Input::Hotkeys::MouseHotkey& pending);

    Core::Settings::SettingsController& m_settings;
    Core::Input::HotkeyService* m_service;
    Platform::X11::IKeyboardState& m_keyboard;
    Core::Input::Hotkeys::MouseHotkey m_hotkey;
    Core::Input::Hotkeys::MouseHotkey m_pending;
    int32_t m_heldModifiers = 0;
    bool m_capturing = false;
};

}  // namespace Lexiwand::Components::Hotkeys
