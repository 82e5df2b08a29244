#include "Platform/X11/VirtualKeys.h"

#include <X11/keysym.h>

namespace Lexiwand::Platform::X11 {

std::vector<unsigned long> VirtualKeys::KeySymsOf(uint32_t virtualKey) {
    switch (virtualKey) {
        case Shift: return {XK_Shift_L, XK_Shift_R};
        case Control: return {XK_Control_L, XK_Control_R};
        case Menu: return {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R};
        case LeftShift: return {XK_Shift_L};
        case RightShift: return {XK_Shift_R};
        case LeftControl: return {XK_Control_L};
        case RightControl: return {XK_Control_R};
        case LeftMenu: return {XK_Alt_L, XK_Meta_L};
        case RightMenu: return {XK_Alt_R, XK_Meta_R, XK_ISO_Level3_Shift};
        case LeftWindows: return {XK_Super_L};
        case RightWindows: return {XK_Super_R};
        default: return {};
    }
}

}  // namespace Lexiwand::Platform::X11
