#pragma once
// The X key symbols that stand for a virtual-key code of the modifier keys the overlay watches
// (Shift, Ctrl, Alt and the logo key, either side or one side).

#include <cstdint>
#include <vector>

namespace Lexiwand::Platform::X11 {

class VirtualKeys {
public:
    static constexpr uint32_t Shift = 0x10, Control = 0x11, Menu = 0x12;
    static constexpr uint32_t LeftWindows = 0x5B, RightWindows = 0x5C;
    static constexpr uint32_t LeftShift = 0xA0, RightShift = 0xA1, LeftControl = 0xA2, RightControl = 0xA3;
    static constexpr uint32_t LeftMenu = 0xA4, RightMenu = 0xA5;

    // The key symbols that hold the virtual key down; empty for a code not listed above.
    static std::vector<unsigned long> KeySymsOf(uint32_t virtualKey);
};

}  // namespace Lexiwand::Platform::X11
