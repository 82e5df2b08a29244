/*
 * Shows the busy or arrow cursor on the root window through one shared routine. It connects when
 * needed, makes the cursor on first use of a shape, defines it and then waits for the server's
 * verdict.
 */
#include "Platform/X11/X11RootBusyCursor.h"

#include "Platform/CrashReporting.h"
#include "Platform/X11/X11ErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>

namespace Lexiwand::Platform::X11 {

X11RootBusyCursor::X11RootBusyCursor() = default;
X11RootBusyCursor::~X11RootBusyCursor() {
    if (!m_connection) return;
    // This runs before the members are destroyed, so the connection is still open. The root keeps
    // showing its cursor, because the server holds a freed cursor until no window uses it.
    for (const auto& [shape, cursor] : m_cursors) XFreeCursor(m_connection->Get(), cursor);
    XFlush(m_connection->Get());
}

bool X11RootBusyCursor::SetRootCursor(unsigned int shape, const QString& what) {
    if (!m_connection) m_connection = X11Connection::TryOpen();
    if (!m_connection) {
        CrashReporting::CaptureMessage(what + QStringLiteral(": no X display"), ReportLevel::Info);
        return false;
    }
    Display* display = m_connection->Get();
    X11ErrorTrap trap(display);
    // Font cursors follow the user's cursor theme when one is installed.
    auto it = m_cursors.find(shape);
    // Xlib returns an id before the server has accepted the request, so the entry is provisional
    // until Sync below.
    if (it == m_cursors.end()) it = m_cursors.emplace(shape, XCreateFontCursor(display, shape)).first;
    XDefineCursor(display, m_connection->Root(), it->second);
    if (auto error = trap.Sync()) {
        // A cursor that failed to be made is made again next time.
        XFreeCursor(display, it->second);
        // Erased last, since the free above still reads the id through the iterator.
        m_cursors.erase(it);
        CrashReporting::CaptureMessage(what + QStringLiteral(": ") + X11ErrorTrap::ErrorText(display, error->ErrorCode),
                                       ReportLevel::Info);
        return false;
    }
    return true;
}

bool X11RootBusyCursor::Install() { return SetRootCursor(XC_watch, QStringLiteral("Failed to set system cursor")); }

void X11RootBusyCursor::Restore() { SetRootCursor(XC_left_ptr, QStringLiteral("Failed to restore cursor")); }

}  // namespace Lexiwand::Platform::X11
