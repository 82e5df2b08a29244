#pragma once
// A mouse hotkey: virtual-key modifier flags and an optional button (none = no mouse hotkey).
// Stored in the settings as a composite {"modifiers": registration flags, "mouseButton": name}.

#include "Core/Input/Hotkeys/MouseButton.h"
#include "Platform/SettingValue.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace Lexiwand::Core::Input::Hotkeys {

struct MouseHotkey {
    int32_t Modifiers = 0;  // VirtualKeyModifiers flags
    std::optional<MouseButton> Button;

    bool IsEmpty() const { return !Button.has_value(); }
    // A plain left click would make every click a lookup.
    bool IsAllowed() const { return !(Button == MouseButton::LeftButton && Modifiers == 0); }

    // The hotkey when the composite holds "modifiers" and a "mouseButton" text that parses;
    // otherwise the empty hotkey. Throws InvalidData when the button parsed but "modifiers" is
    // not a 32-bit integer.
    static MouseHotkey FromComposite(const Platform::CompositePtr& composite);
    // A new composite that always holds both members ("mouseButton" is "" when empty).
    Platform::CompositePtr ToComposite() const;
    // The modifiers as KeyboardHotkey writes them (each followed by the separator), then the
    // button's localised name: Ctrl+Middle button.
    QString ToReadableString(const QString& padding = {}) const;
    // The localised name of a button from the UI strings.
    static QString ButtonName(MouseButton button);

    bool operator==(const MouseHotkey&) const = default;
};

}  // namespace Lexiwand::Core::Input::Hotkeys
