/*
 * Maps each mouse button to the Windows message numbers for its press and release, plus the extra
 * number that tells the two side buttons apart.
 */
#include "Core/Input/Hotkeys/MouseButtonHelper.h"

namespace Lexiwand::Core::Input::Hotkeys {

int32_t MouseButtonHelper::GetMouseButtonDownMessage(MouseButton button) {
    switch (button) {
        case MouseButton::LeftButton: return 0x201;
        case MouseButton::RightButton: return 0x204;
        case MouseButton::MiddleButton: return 0x207;
        // Both side buttons share one message, so a receiver also needs GetAdditionalMouseData to
        // tell them apart.
        case MouseButton::Button4:
        case MouseButton::Button5: return 0x20B;
    }
    // Reached by a number cast to MouseButton that matches no case.
    return 0;
}

int32_t MouseButtonHelper::GetMouseButtonUpMessage(MouseButton button) {
    switch (button) {
        case MouseButton::LeftButton: return 0x202;
        case MouseButton::RightButton: return 0x205;
        case MouseButton::MiddleButton: return 0x208;
        case MouseButton::Button4:
        case MouseButton::Button5: return 0x20C;
    }
    return 0;
}

int32_t MouseButtonHelper::GetAdditionalMouseData(MouseButton button) {
    switch (button) {
        case MouseButton::Button4: return 1;
        case MouseButton::Button5: return 2;
        default: return 0;
    }
}

}  // namespace Lexiwand::Core::Input::Hotkeys
