#pragma once
// A gamepad button combination: where it comes from and the button bits. For XInput pads the bits
// are GamepadButton values; for HID pads button n (1 to 28) is bit n - 1 and the hat switch uses
// the four high bits.

#include "Core/Input/Gamepad/GamepadButton.h"

#include <QString>
#include <cstdint>

namespace Lexiwand::Core::Input::Gamepad {

struct GamepadHotkey {
    GamepadSource Source = GamepadSource::XInput;
    uint32_t Buttons = 0;

    bool IsEmpty() const { return Buttons == 0; }
    bool operator==(const GamepadHotkey&) const = default;
    // "GamepadHotkey { Source = Hid, Buttons = 18 }"
    QString ToString() const;
};

}  // namespace Lexiwand::Core::Input::Gamepad
