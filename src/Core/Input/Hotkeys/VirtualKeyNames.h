#pragma once
// The names of the virtual-key codes that stored hotkeys use (the Windows VirtualKey member
// names: "A", "Number5", "NumberPad5", "Escape", "Up", …).

#include <cstdint>

namespace Lexiwand::Core::Input::Hotkeys {

// The member name for `virtualKey`, or null when the code has none (for example the OEM
// punctuation keys, whose names come from the keyboard layout).
const char* VirtualKeyName(int32_t virtualKey);

}  // namespace Lexiwand::Core::Input::Hotkeys
