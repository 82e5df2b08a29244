#pragma once
// A keyboard hotkey: virtual-key modifier flags and a virtual-key code; key 0 means no hotkey.
// Stored in the settings as a composite {"modifiers": registration flags, "key": code}.

#include "Platform/SettingValue.h"

#include <QString>
#include <cstdint>

namespace Lexiwand::Core::Input::Hotkeys {

struct KeyboardHotkey {
    int32_t Modifiers = 0;  // VirtualKeyModifiers flags
    int32_t Key = 0;        // virtual-key code; 0 = none

    bool IsEmpty() const { return Key == 0; }

    // The empty hotkey for no composite or one lacking "modifiers" or "key". Throws InvalidData
    // when either member is present but not a 32-bit integer. The no-repeat flag is dropped.
    static KeyboardHotkey FromComposite(const Platform::CompositePtr& composite);
    // A new composite; empty for key 0, otherwise "modifiers" (registration flags) and "key".
    Platform::CompositePtr ToComposite() const;
    // "Win", "Shift", "Alt", "Ctrl" (in this order, for the set modifiers), each followed by
    // padding + "+" + padding, then the key's name (nothing for key 0): Alt+Ctrl+K, Ctrl+.
    QString ToReadableString(const QString& padding = {}) const;

    bool operator==(const KeyboardHotkey&) const = default;
};

}  // namespace Lexiwand::Core::Input::Hotkeys
