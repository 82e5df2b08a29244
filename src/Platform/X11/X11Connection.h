#pragma once
// One connection to the X server. Areas that talk to X from their own thread (capture, cursor,
// window queries) each own one, so no connection is shared between threads without a lock.

#include <memory>

// Xlib's own declaration; its macros (None, Bool, CursorShape...) clash with Qt, so public headers
// never include Xlib.
typedef struct _XDisplay Display;

namespace Lexiwand::Platform::X11 {

// An X window id; 0 is no window.
using WindowId = unsigned long;

class X11Connection {
public:
    // Connects to the display named by DISPLAY. Throws IoError naming it when no server answers.
    static std::unique_ptr<X11Connection> Open();
    // As Open, but null when no server answers.
    static std::unique_ptr<X11Connection> TryOpen();

    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* Get() const { return m_display; }
    WindowId Root() const;
    // The atom of that name, created when missing (Xlib caches the answer).
    unsigned long Intern(const char* name) const;

private:
    explicit X11Connection(Display* display) : m_display(display) {}
    Display* m_display;
};

}  // namespace Lexiwand::Platform::X11
