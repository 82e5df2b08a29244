#pragma once
// The source of global hotkey reports the hotkey service listens to (the real one is InputThread;
// tests drive a fake). Configure calls are safe from any thread and take effect asynchronously.
// Events may be raised on any thread; handlers must return quickly and must not wait for the
// source (they may run on its only thread).

#include "Core/Input/Hotkeys/HotkeyEventArgs.h"
#include "Core/Input/Hotkeys/MouseButton.h"
#include "Core/Input/Hotkeys/OverlayKey.h"
#include "Platform/Event.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Input {

class IInputThread {
public:
    virtual ~IInputThread() = default;

    // The lookup shortcut: registration flags (Alt 1, Ctrl 2, Shift 4, Win 8) and a virtual key;
    // key 0 turns it off.
    virtual void ConfigureKeyboardHotkey(int32_t modifiers, int32_t key) = 0;
    // The mouse hotkey: registration flags held with the button; no button turns it off.
    virtual void ConfigureMouseHotkey(int32_t modifiers, std::optional<Hotkeys::MouseButton> button) = 0;
    // The keys an open overlay reacts to; empty turns them off.
    virtual void SetOverlayKeys(std::vector<Hotkeys::OverlayKey> keys) = 0;

    Platform::Event<Hotkeys::HotkeyEventArgs>& KeyboardHotkeyPressed() { return m_keyboardHotkeyPressed; }
    Platform::Event<Hotkeys::OverlayHotkey>& OverlayKeyPressed() { return m_overlayKeyPressed; }
    Platform::Event<Hotkeys::HotkeyEventArgs>& MouseHotkeyClicked() { return m_mouseHotkeyClicked; }

private:
    Platform::Event<Hotkeys::HotkeyEventArgs> m_keyboardHotkeyPressed;
    Platform::Event<Hotkeys::OverlayHotkey> m_overlayKeyPressed;
    Platform::Event<Hotkeys::HotkeyEventArgs> m_mouseHotkeyClicked;
};

}  // namespace Lexiwand::Core::Input
