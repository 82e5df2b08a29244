#pragma once
// The window messages of each mouse button, as the input thread reports them in a hotkey event's
// Key and as the overlay sends them to a game window.

#include "Core/Input/Hotkeys/MouseButton.h"

#include <cstdint>

namespace Lexiwand::Core::Input::Hotkeys {

class MouseButtonHelper {
public:
    // 0x201, 0x204, 0x207, 0x20B, 0x20B; 0 for any other value.
    static int32_t GetMouseButtonDownMessage(MouseButton button);
    // 0x202, 0x205, 0x208, 0x20C, 0x20C; 0 for any other value.
    static int32_t GetMouseButtonUpMessage(MouseButton button);
    // The extra-button number: 1 for Button4, 2 for Button5, otherwise 0.
    static int32_t GetAdditionalMouseData(MouseButton button);
};

}  // namespace Lexiwand::Core::Input::Hotkeys
