#pragma once
// The table between the program's virtual-key codes (the Windows codes stored hotkeys keep) and X
// key symbols, used both ways: a stored hotkey is grabbed through the symbol of its code, and a
// key the user presses is recorded through the code of its symbol.
//
// Letters, digits, F1-F24, navigation, editing, the numeric keypad, the modifiers (either side or
// one side), the OEM punctuation keys at their US-layout positions, and the browser and media keys.
// Pure table lookups: thread-safe, no X connection.

#include <cstdint>
#include <vector>

namespace Lexiwand::Platform::X11 {

class VirtualKeys {
public:
    static constexpr uint32_t Shift = 0x10, Control = 0x11, Menu = 0x12;
    static constexpr uint32_t LeftWindows = 0x5B, RightWindows = 0x5C;
    static constexpr uint32_t LeftShift = 0xA0, RightShift = 0xA1, LeftControl = 0xA2, RightControl = 0xA3;
    static constexpr uint32_t LeftMenu = 0xA4, RightMenu = 0xA5;

    // Every key symbol that holds the virtual key down (Control: both Control keys); empty for a
    // code without a key on X.
    static std::vector<unsigned long> KeySymsOf(uint32_t virtualKey);
    // The symbol a hotkey on this code is grabbed through (lower-case letters, the left-hand
    // modifier); 0 (NoSymbol) when there is none.
    static unsigned long KeySymOf(uint32_t virtualKey);
    // The code of a pressed key's symbol, upper and lower case alike; shifted US symbols (exclam,
    // colon...) give the code of their key; the modifiers give their either-side code (Control_R
    // gives Control). 0 when the symbol has no code.
    static uint32_t VirtualKeyOf(unsigned long keySym);
};

}  // namespace Lexiwand::Platform::X11
