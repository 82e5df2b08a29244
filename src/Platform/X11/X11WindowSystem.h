#pragma once
// Windows of the X display: top-level windows from the root's children (resolved to the client
// window that holds WM_STATE when a window manager frames them), titles from _NET_WM_NAME or
// WM_NAME, process ids from _NET_WM_PID with the X-Resource extension as the fall-back.
//
// Thread-safe: one private connection, opened on first use and guarded by a mutex. Without an X
// server every answer is empty (no windows, no title, pid 0).

#include "Platform/X11/IWindowSystem.h"

#include <memory>
#include <mutex>

namespace Lexiwand::Platform::X11 {

class X11WindowSystem : public IWindowSystem {
public:
    X11WindowSystem();
    ~X11WindowSystem() override;

    std::vector<WindowId> TopLevelWindows() override;
    QString WindowTitle(WindowId window) override;
    bool IsWindowVisible(WindowId window) override;
    uint32_t WindowProcessId(WindowId window) override;
    // The process the X server knows as the window's client (X-Resource), not the window's own
    // claim; 0 when the server cannot tell (a remote client, no extension). What may be signalled.
    uint32_t ServerProcessId(WindowId window);

private:
    // The connection, or null without an X server; call with m_mutex held.
    X11Connection* Connection();
    WindowId ClientWindow(WindowId frame);
    bool HasWmState(WindowId window, long* state = nullptr);
    uint32_t PidFromProperty(WindowId window);
    uint32_t PidFromClientIds(WindowId window);

    std::mutex m_mutex;
    std::unique_ptr<X11Connection> m_connection;
    bool m_triedOpen = false;
};

}  // namespace Lexiwand::Platform::X11
