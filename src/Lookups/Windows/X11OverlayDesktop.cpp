/*
 * Answers the overlay's questions about the pointer, monitors, active window and compositor over
 * its own X connection. Each method that uses the connection holds the mutex for its whole run;
 * the mutex is not recursive, so these methods must not call one another. Work on windows of other
 * programs, which can vanish at any moment, runs under an error trap whose Sync result decides the
 * answer. PickMonitor is plain geometry and needs neither lock nor connection.
 */
#include "Lookups/Windows/X11OverlayDesktop.h"

#include "Platform/X11/X11ErrorTrap.h"
#include "Platform/X11/X11Monitors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <climits>
#include <cstring>

namespace Lexiwand::Lookups::Windows {

X11OverlayDesktop::X11OverlayDesktop() : m_connection(Platform::X11::X11Connection::Open()) {}
X11OverlayDesktop::~X11OverlayDesktop() = default;

QPoint X11OverlayDesktop::CursorPosition() {
    std::lock_guard guard(m_lock);
    Display* display = m_connection->Get();
    ::Window root = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    XQueryPointer(display, m_connection->Root(), &root, &child, &x, &y, &windowX, &windowY, &mask);
    return QPoint(x, y);
}

// Compares squared distances to the rectangles' edges. For a 1920x1080 monitor at (0,0), right()
// is 1919, so the point (2000,500) gives dx 81, dy 0 and distance 6561. On a tie the earlier
// monitor wins. The squares need long long: an offset of 50000 gives 2500000000, too large for a
// 32-bit int.
QRect X11OverlayDesktop::PickMonitor(const std::vector<QRect>& monitors, const QPoint& point) {
    const QRect* nearest = nullptr;
    long long best = LLONG_MAX;
    for (const QRect& monitor : monitors) {
        if (monitor.contains(point)) return monitor;
        const long long dx = point.x() < monitor.left() ? monitor.left() - point.x()
            : point.x() > monitor.right()              ? point.x() - monitor.right()
                                                       : 0;
        const long long dy = point.y() < monitor.top() ? monitor.top() - point.y()
            : point.y() > monitor.bottom()             ? point.y() - monitor.bottom()
                                                       : 0;
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = &monitor;
        }
    }
    return nearest ? *nearest : QRect(point, QSize(1, 1));
}

QRect X11OverlayDesktop::MonitorAt(const QPoint& point) {
    std::lock_guard guard(m_lock);
    return PickMonitor(Platform::X11::X11Monitors::Query(m_connection->Get()), point);
}

Platform::X11::WindowId X11OverlayDesktop::ForegroundWindow() {
    std::lock_guard guard(m_lock);
    Display* display = m_connection->Get();
    Platform::X11::X11ErrorTrap trap(display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window active = 0;
    // Xlib hands back format 32 items as longs, even where a long has 64 bits, so the value can be
    // read as a ::Window.
    if (XGetWindowProperty(display, m_connection->Root(), m_connection->Intern("_NET_ACTIVE_WINDOW"), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success
        && data && count == 1 && format == 32)
        active = *reinterpret_cast<::Window*>(data);
    // The buffer is freed even when its contents were rejected above.
    if (data) XFree(data);
    if (!active) {
        int revert = 0;
        XGetInputFocus(display, &active, &revert);
        // PointerRoot and None are focus modes, not windows, so both become 0.
        if (active == PointerRoot || active == None) active = 0;
    }
    return trap.Sync() ? 0 : active;
}

bool X11OverlayDesktop::FocusWindow(Platform::X11::WindowId window) {
    std::lock_guard guard(m_lock);
    Display* display = m_connection->Get();
    Platform::X11::X11ErrorTrap trap(display);
    XWindowAttributes attributes;
    // The window may be gone by now; this stops before anything is sent to it.
    if (!XGetWindowAttributes(display, window, &attributes) || trap.Sync()) return false;
    // XSetInputFocus fails with BadMatch on a window that is not viewable, hence the map request
    // first.
    if (attributes.map_state != IsViewable) XMapRaised(display, window);
    // Ask the window manager first (source 2: a pager-like request it honours); without one the
    // focus is set directly.
    XEvent event;
    // Zeroing also clears the data fields that are not set below.
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = m_connection->Intern("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, m_connection->Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    // True means that the X server reported no error, not that the window now has the focus.
    return !trap.Sync();
}

bool X11OverlayDesktop::HasCompositor() {
    std::lock_guard guard(m_lock);
    Display* display = m_connection->Get();
    // For screen 0 the name is _NET_WM_CM_S0.
    const QByteArray name = QByteArray("_NET_WM_CM_S") + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, m_connection->Intern(name.constData())) != 0;
}

}  // namespace Lexiwand::Lookups::Windows
