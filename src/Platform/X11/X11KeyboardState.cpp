/*
 * Answers whether a virtual key is held by taking one snapshot of the server's keymap and testing
 * the key of each symbol the code stands for, so Control is down when either side is.
 */
#include "Platform/X11/X11KeyboardState.h"

#include "Platform/X11/VirtualKeys.h"

#include <X11/Xlib.h>

namespace Lexiwand::Platform::X11 {

X11KeyboardState::X11KeyboardState() = default;
X11KeyboardState::~X11KeyboardState() = default;

bool X11KeyboardState::IsKeyDown(uint32_t virtualKey) {
    const std::vector<unsigned long> symbols = VirtualKeys::KeySymsOf(virtualKey);
    if (symbols.empty()) return false;
    std::lock_guard lock(m_mutex);
    if (!m_triedOpen) {
        m_triedOpen = true;
        m_connection = X11Connection::TryOpen();
    }
    if (!m_connection) return false;
    Display* display = m_connection->Get();
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (unsigned long symbol : symbols) {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        // The keymap holds one bit per keycode: keycode 38 is byte 4, bit 6. Keycode 0 means the
        // layout has no key for the symbol.
        if (code && (keys[code / 8] & (1 << (code % 8)))) return true;
    }
    return false;
}

}  // namespace Lexiwand::Platform::X11
