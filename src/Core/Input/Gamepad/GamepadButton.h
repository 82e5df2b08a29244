#pragma once
// Gamepad buttons and the kinds of pads they come from.

#include <cstdint>

namespace Lexiwand::Core::Input::Gamepad {

// The XInput button bits plus two bits for the triggers.
enum class GamepadButton : uint32_t {
    DPadUp = 0x0001,
    DPadDown = 0x0002,
    DPadLeft = 0x0004,
    DPadRight = 0x0008,
    Start = 0x0010,
    Back = 0x0020,
    LeftThumb = 0x0040,
    RightThumb = 0x0080,
    LeftShoulder = 0x0100,
    RightShoulder = 0x0200,
    A = 0x1000,
    B = 0x2000,
    X = 0x4000,
    Y = 0x8000,
    LeftTrigger = 0x10000,
    RightTrigger = 0x20000,
};

enum class GamepadSource : int32_t {
    XInput = 0,
    Hid = 1,
};

enum class GamepadLayout : int32_t {
    Unknown = 0,
    XInput = 1,
    PlayStation = 2,
    Xbox = 3,
};

}  // namespace Lexiwand::Core::Input::Gamepad
