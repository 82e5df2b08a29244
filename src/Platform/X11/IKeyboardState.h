#pragma once
// Whether a key is held right now, by the program's virtual-key code (the codes stored hotkeys use).

#include <cstdint>

namespace Lexiwand::Platform::X11 {

class IKeyboardState {
public:
    virtual ~IKeyboardState() = default;
    // True while the key is down; false for a key this desktop cannot tell.
    virtual bool IsKeyDown(uint32_t virtualKey) = 0;
};

}  // namespace Lexiwand::Platform::X11
