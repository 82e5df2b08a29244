#pragma once
// Key state from the X server's keymap (the whole desktop's keys, not one window's). Opens its own
// connection on first use; without an X server no key is ever down. Thread-safe.

#include "Platform/X11/IKeyboardState.h"
#include "Platform/X11/X11Connection.h"

#include <memory>
#include <mutex>

namespace Lexiwand::Platform::X11 {

class X11KeyboardState : public IKeyboardState {
public:
    X11KeyboardState();
    ~X11KeyboardState() override;
    bool IsKeyDown(uint32_t virtualKey) override;

private:
    std::mutex m_mutex;
    std::unique_ptr<X11Connection> m_connection;
    bool m_triedOpen = false;
};

}  // namespace Lexiwand::Platform::X11
