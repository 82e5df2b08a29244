#pragma once
// Catches the X errors of one connection while it lives, instead of Xlib's default handler (which
// ends the program). X errors arrive asynchronously: Sync() waits for the server and tells whether
// any request sent since the trap was set failed.
//
// Xlib has one error handler per process. Each new trap (re)installs a handler that sends each
// error to the innermost trap of its connection and passes errors of other connections to the
// handler that was there before; it stays installed. Code that needs to catch X errors should use
// a trap rather than its own handler. Traps of different connections may live on different threads
// at once.

#include "Platform/X11/X11Connection.h"

#include <QString>
#include <optional>

namespace Lexiwand::Platform::X11 {

// One failed request.
struct X11Error {
    int ErrorCode = 0;    // BadWindow, BadMatch, ...
    int RequestCode = 0;  // the failed request's major opcode
    int MinorCode = 0;
};

class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far; the first error raised since
    // the trap was set (or since the last Sync that returned one), or nothing.
    std::optional<X11Error> Sync();

    // "BadWindow (invalid Window parameter)" and the like, for messages.
    static QString ErrorText(Display* display, int errorCode);

private:
    friend struct TrapRegistry;
    Display* m_display;
    std::optional<X11Error> m_error;
};

}  // namespace Lexiwand::Platform::X11
