#include "Platform/X11/X11RootBusyCursor.h"

#include "Platform/CrashReporting.h"
#include "Platform/X11/X11ErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>

namespace Lexiwand::Platform::X11 {

X11RootBusyCursor::X11RootBusyCursor() = default;
X11RootBusyCursor::~X11RootBusyCursor() = default;

bool X11RootBusyCursor::SetRootCursor(unsigned int shape, const QString& what) {
    if (!m_connection) m_connection = X11Connection::TryOpen();
    if (!m_connection) {
        CrashReporting::CaptureMessage(what + QStringLiteral(": no X display"), ReportLevel::Info);
        return false;
    }
    Display* display = m_connection->Get();
    X11ErrorTrap trap(display);
    // Font cursors follow the user's cursor theme when one is installed.
    const Cursor cursor = XCreateFontCursor(display, shape);
    XDefineCursor(display, m_connection->Root(), cursor);
    // The root keeps its own reference; the cursor lives on after the id is freed.
    XFreeCursor(display, cursor);
    if (auto error = trap.Sync()) {
        CrashReporting::CaptureMessage(what + QStringLiteral(": ") + X11ErrorTrap::ErrorText(display, error->ErrorCode),
                                       ReportLevel::Info);
        return false;
    }
    return true;
}

bool X11RootBusyCursor::Install() { return SetRootCursor(XC_watch, QStringLiteral("Failed to set system cursor")); }

void X11RootBusyCursor::Restore() { SetRootCursor(XC_left_ptr, QStringLiteral("Failed to restore cursor")); }

}  // namespace Lexiwand::Platform::X11
