/*
 * Makes a window borderless over the primary monitor through X requests, and decides from the
 * window's class name whether that happens at once or in two stages. WithConnection carries the X
 * work: it opens a connection for one lambda, traps errors and syncs, so no connection is held
 * between calls or across the engine delay. Results come back through variables the lambdas
 * capture by reference, which works because the lambda has finished before WithConnection returns.
 */
#include "Core/Games/Manipulation.h"

#include "Platform/Tasks.h"
#include "Platform/X11/X11ErrorTrap.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace Lexiwand::Core::Games {

using Platform::X11::WindowId;
using Platform::X11::X11Connection;

namespace {

// The monitor flagged primary wins wherever it stands in the list. Otherwise the first one is
// kept, and the whole screen is the last resort when RandR lists nothing usable. The list is freed
// on both ways out.
QRect PrimaryOf(Display* display) {
    int count = 0;
    QRect first;
    if (XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count)) {
        for (int i = 0; i < count; ++i) {
            const QRect rect(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
            if (monitors[i].primary) {
                XRRFreeMonitors(monitors);
                return rect;
            }
            if (i == 0) first = rect;
        }
        XRRFreeMonitors(monitors);
    }
    if (first.isValid()) return first;
    const int screen = DefaultScreen(display);
    return QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
}

void RemoveDecorations(const X11Connection& x, WindowId window) {
    // flags = MWM_HINTS_DECORATIONS, decorations = none.
    long hints[5] = {2, 0, 0, 0, 0};
    const Atom motif = x.Intern("_MOTIF_WM_HINTS");
    // For format 32 Xlib reads an array of long, even where long has 64 bits, so hints must keep
    // that type.
    XChangeProperty(x.Get(), window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
    // A managed window asks its window manager; the property itself is set too for one that is not.
    const Atom state = x.Intern("_NET_WM_STATE");
    const Atom removed[] = {x.Intern("_NET_WM_STATE_FULLSCREEN"), x.Intern("_NET_WM_STATE_MAXIMIZED_VERT"),
                            x.Intern("_NET_WM_STATE_MAXIMIZED_HORZ")};
    for (int i = 0; i < 3; i += 2) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 0;  // _NET_WM_STATE_REMOVE
        event.xclient.data.l[1] = long(removed[i]);
        event.xclient.data.l[2] = i == 0 ? 0 : long(removed[2]);
        event.xclient.data.l[3] = 1;  // a normal application asks
        XSendEvent(x.Get(), x.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    XDeleteProperty(x.Get(), window, state);
}

void Place(const X11Connection& x, WindowId window) {
    // The monitor is looked up on each call, so a second placement follows a layout that changed
    // during the delay.
    const QRect screen = PrimaryOf(x.Get());
    XMapRaised(x.Get(), window);
    XMoveResizeWindow(x.Get(), window, screen.x(), screen.y(), unsigned(screen.width()), unsigned(screen.height()));
}

// Runs `change` on a fresh connection and waits until the server handled it; errors (a window
// that went away) are swallowed.
template <typename Fn>
void WithConnection(Fn change) {
    auto x = X11Connection::TryOpen();
    // Without a connection the lambda does not run, and callers keep their starting values: an
    // empty name or a null rectangle.
    if (!x) return;
    // Declared after the connection, so it is destroyed first, while the display is still open.
    Platform::X11::X11ErrorTrap trap(x->Get());
    change(*x);
    trap.Sync();
}

}  // namespace

QString Manipulation::GetWindowClassName(WindowId window) {
    QString name;
    WithConnection([&](const X11Connection& x) {
        XClassHint hint{};
        if (window && XGetClassHint(x.Get(), window, &hint)) {
            if (hint.res_class) name = QString::fromLocal8Bit(hint.res_class).left(256);
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
    });
    return name;
}

// "UnrealWindow" matches because the first test ignores case and position; "yygamemakeryy" does
// not, since the second test is exact.
bool Manipulation::NeedsDelay(const QString& className) {
    return className.contains(QLatin1String("unreal"), Qt::CaseInsensitive) || className == QLatin1String("YYGameMakerYY");
}

bool Manipulation::IsUnreal(WindowId window) {
    return GetWindowClassName(window).contains(QLatin1String("unreal"), Qt::CaseInsensitive);
}

bool Manipulation::NeedsDelay(WindowId window) {
    return NeedsDelay(GetWindowClassName(window));
}

QRect Manipulation::PrimaryScreen() {
    QRect screen;
    WithConnection([&](const X11Connection& x) { screen = PrimaryOf(x.Get()); });
    return screen;
}

Platform::Task<void> Manipulation::MakeWindowBorderless(WindowId window) {
    if (NeedsDelay(window)) {
        co_await MakeWindowBorderlessDelayed(window);
        co_return;
    }
    WithConnection([&](const X11Connection& x) {
        RemoveDecorations(x, window);
        Place(x, window);
    });
}

Platform::Task<void> Manipulation::MakeWindowBorderlessDelayed(WindowId window) {
    WithConnection([&](const X11Connection& x) { Place(x, window); });
    co_await Platform::Delay(kEngineDelay);
    WithConnection([&](const X11Connection& x) {
        RemoveDecorations(x, window);
        // The placement is repeated because the engine may have moved or resized its window during
        // the wait.
        Place(x, window);
    });
}

}  // namespace Lexiwand::Core::Games
