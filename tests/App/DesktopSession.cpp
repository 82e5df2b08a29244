/*
 * Starts the desktop programs one after another as child processes, waits until each owns its X
 * selection, and stops them in reverse order. The queries keep no X connection: each opens its
 * own, reads root window properties or walks the window tree, and matches windows to a process
 * through _NET_WM_PID. Finding tray icons also depends on the start order, since the last started
 * process is taken for the tray host. Linking the dictionaries and models is separate from all
 * this and needs no running desktop.
 */
#include "App/DesktopSession.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <QByteArray>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace Lexiwand::Testing {

namespace {
// Windows come and go while the tests look at them; a vanished one is simply skipped.
int IgnoreErrors(Display*, XErrorEvent*) {
    // Xlib ignores this value. Replacing the default handler is what matters, since that one ends
    // the process on an error such as BadWindow; the failed call still reports through its own
    // result.
    return 0;
}

// One connection per query, closed at scope end. `display` is null when no server answers, so
// users check it first. The error handler is process-wide and stays installed after the handle is
// gone.
struct DisplayHandle {
    DisplayHandle() { XSetErrorHandler(IgnoreErrors); }
    Display* display = XOpenDisplay(nullptr);
    ~DisplayHandle() {
        if (display) XCloseDisplay(display);
    }
};

// Fills "%d" with the default screen's number, so "WM_S%d" becomes "WM_S0" on screen 0. An owner
// of 0 means that no client holds the selection.
bool SelectionOwned(const char* name) {
    DisplayHandle x;
    if (!x.display) return false;
    QByteArray selection(name);
    if (selection.contains("%d")) selection = QByteArray(name).replace("%d", QByteArray::number(DefaultScreen(x.display)));
    return XGetSelectionOwner(x.display, XInternAtom(x.display, selection.constData(), False)) != 0;
}

// Reads at most 4096 items. Xlib hands out format 32 data as an array of longs, even where a long
// has 64 bits, hence the element type. A missing property, another format or a vanished window
// gives an empty list.
std::vector<unsigned long> WindowListProperty(Display* display, Window window, const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> result;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 4096, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        auto* values = reinterpret_cast<unsigned long*>(data);
        result.assign(values, values + count);
    }
    if (data) XFree(data);
    return result;
}

// 0 stands for a window that carries no _NET_WM_PID or has vanished, so callers should not search
// for pid 0.
long PidOf(Display* display, Window window) {
    const auto pid = WindowListProperty(display, window, "_NET_WM_PID");
    return pid.empty() ? 0 : static_cast<long>(pid.front());
}

// Every window under `parent`, depth first.
void Descendants(Display* display, Window parent, std::vector<Window>& out) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window that vanished since its parent was listed ends only its own branch; the siblings
    // are still visited.
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        out.push_back(children[i]);
        Descendants(display, children[i], out);
    }
    if (children) XFree(children);
}
// The window manager owns its selection before it has asked to manage windows and before it has
// looked at the windows already there; a window mapped in between stays unmanaged. It is ready
// once a window mapped now shows up in _NET_CLIENT_LIST (a probe that came too early is dropped and
// mapped anew).
bool WindowManagerManages() {
    DisplayHandle x;
    if (!x.display) return false;
    const Window root = DefaultRootWindow(x.display);
    // Up to 20 probes of 500 ms each, so a window manager that never manages a window costs about
    // ten seconds.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const Window probe = XCreateSimpleWindow(x.display, root, 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(x.display, probe);
        XFlush(x.display);
        const bool managed = WaitUntil([&] {
            for (unsigned long window : WindowListProperty(x.display, root, "_NET_CLIENT_LIST"))
                if (window == probe) return true;
            return false;
        }, 500);
        XDestroyWindow(x.display, probe);
        // Waits until the server has handled the destruction, so that one probe is gone before the
        // next is mapped.
        XSync(x.display, False);
        if (managed) return true;
    }
    return false;
}
}  // namespace

DesktopSession::DesktopSession(bool compositor) {
    // A test before this one may have left the screen without an active output (Qt then has no
    // screen to place windows on): switch every output back on.
    QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("--auto")});
    // The order counts: the window manager comes first, and the tray host has to stay last because
    // TrayIconsOf takes the last process for it.
    const struct {
        const char* program;
        QStringList arguments;
        const char* selection;
    } parts[] = {
        {"openbox", {QStringLiteral("--sm-disable")}, "WM_S%d"},
        {"xcompmgr", {}, "_NET_WM_CM_S%d"},
        {"trayer", {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"), QStringLiteral("right"),
                    QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")},
         "_NET_SYSTEM_TRAY_S%d"},
    };
    for (const auto& part : parts) {
        if (!compositor && QByteArray(part.selection).startsWith("_NET_WM_CM")) continue;
        auto process = std::make_unique<QProcess>();
        process->setProgram(QString::fromLatin1(part.program));
        process->setArguments(part.arguments);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Standard output is discarded, while errors go to the test's own standard error.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start();
        EXPECT_TRUE(process->waitForStarted(5000)) << part.program;
        // A started process may not serve the desktop yet; owning the selection shows that it has
        // taken its role. EXPECT records a failure and goes on, so the process is still stored and
        // later stopped.
        EXPECT_TRUE(WaitUntil([&] { return SelectionOwned(part.selection); }, 10000)) << part.program << " did not start";
        m_processes.push_back(std::move(process));
        if (QByteArray(part.selection).startsWith("WM_S")) EXPECT_TRUE(WindowManagerManages()) << "openbox manages no window";
    }
}

DesktopSession::~DesktopSession() {
    // Last started, first stopped: the window manager outlives the tray host and the compositor.
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
        (*it)->terminate();
        // A process that ignores the polite request for 3 seconds is killed; the wait after it
        // lets the killed process be collected before its QProcess is destroyed.
        if (!(*it)->waitForFinished(3000)) (*it)->kill();
        (*it)->waitForFinished(3000);
    }
}

long DesktopSession::ActiveWindowPid() {
    DisplayHandle x;
    if (!x.display) return 0;
    const auto active = WindowListProperty(x.display, DefaultRootWindow(x.display), "_NET_ACTIVE_WINDOW");
    // The property can exist and hold 0 when no window is active, so both an absent and a zero
    // entry give 0.
    return active.empty() || active.front() == 0 ? 0 : PidOf(x.display, active.front());
}

std::vector<unsigned long> DesktopSession::ClientWindowsOf(long pid) {
    DisplayHandle x;
    std::vector<unsigned long> windows;
    if (!x.display) return windows;
    for (unsigned long window : WindowListProperty(x.display, DefaultRootWindow(x.display), "_NET_CLIENT_LIST"))
        if (PidOf(x.display, window) == pid) windows.push_back(window);
    return windows;
}

std::vector<unsigned long> DesktopSession::PopupsOf(long pid) {
    DisplayHandle x;
    std::vector<unsigned long> popups;
    if (!x.display) return popups;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are examined. That is enough because window managers leave
    // override-redirect windows alone and do not put them into a frame.
    if (!XQueryTree(x.display, DefaultRootWindow(x.display), &root, &parent, &children, &count)) return popups;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x.display, children[i], &attributes) && attributes.override_redirect &&
            attributes.map_state == IsViewable && PidOf(x.display, children[i]) == pid)
            popups.push_back(children[i]);
    }
    if (children) XFree(children);
    return popups;
}

std::vector<unsigned long> DesktopSession::TrayIconsOf(long pid) const {
    DisplayHandle x;
    std::vector<unsigned long> icons;
    // The tray host is the last process started, with or without a compositor. Its id is 0 when it
    // is not running, and the result is then empty.
    const long host = m_processes.empty() ? 0 : static_cast<long>(m_processes.back()->processId());
    if (!x.display || !host) return icons;
    std::vector<Window> all;
    Descendants(x.display, DefaultRootWindow(x.display), all);
    for (Window window : all) {
        if (PidOf(x.display, window) != pid) continue;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(x.display, window, &attributes) || attributes.map_state != IsViewable) continue;
        // Embedded: one of its ancestors is a window of the tray host.
        for (Window current = window;;) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            // Climbs one parent at a time. If an icon's parent has no pid and the grandparent
            // belongs to the host, the first round moves up and the second adds the icon. Reaching
            // the root means it is not embedded.
            if (!XQueryTree(x.display, current, &root, &parent, &children, &count)) break;
            if (children) XFree(children);
            if (parent == 0 || parent == root) break;
            if (PidOf(x.display, parent) == host) {
                icons.push_back(window);
                break;
            }
            current = parent;
        }
    }
    return icons;
}

QRect DesktopSession::SettledTrayIcon(long pid, int timeoutMs) const {
    QRect last;
    int stable = 0;
    WaitUntil(
        [&] {
            const auto icons = TrayIconsOf(pid);
            const QRect now = icons.empty() ? QRect() : RootGeometry(icons.front());
            QThread::msleep(100);
            // Counts consecutive equal readings: A, B, B, B, B gives 0, 0, 1, 2, 3, so the icon
            // has to keep its place for four readings about 100 ms apart. A missing icon resets
            // the count.
            stable = now.isValid() && now == last ? stable + 1 : 0;
            last = now;
            return stable >= 3;
        },
        timeoutMs);
    return stable >= 3 ? last : QRect();
}

QString DesktopSession::LinkLookupData() {
    const QString data = TestDataDir();
    // The marker file decides whether the data counts as fetched; without it nothing is created or
    // linked.
    if (data.isEmpty() || !QFile::exists(data + QStringLiteral("/lookup/.done"))) return {};
    const QString local = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Lexiwand");
    QDir(local).mkpath(QStringLiteral("content"));
    QDir(local).mkpath(QStringLiteral("models"));
    // QFile::link does not replace an existing file, so a second call in the same home keeps the
    // links already there. The results are not checked.
    QFile::link(data + QStringLiteral("/dictionaries/cedict"), local + QStringLiteral("/content/cedict"));
    QFile::link(data + QStringLiteral("/lookup/jpn-eng"), local + QStringLiteral("/content/jpn-eng"));
    QFile::link(data + QStringLiteral("/chinese/model"), local + QStringLiteral("/models/chinese"));
    QFile::link(data + QStringLiteral("/ocr"), local + QStringLiteral("/models/ocr"));
    QFile::link(data + QStringLiteral("/sudachi"), local + QStringLiteral("/models/sudachi"));
    return local;
}

bool DesktopSession::Xdotool(const QStringList& arguments) {
    // Blocks without running this process's event loop. A tool that cannot be started or crashes
    // yields a negative code, so it also counts as failed.
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QRect DesktopSession::RootGeometry(unsigned long window) {
    DisplayHandle x;
    XWindowAttributes attributes{};
    if (!x.display || !XGetWindowAttributes(x.display, window, &attributes)) return {};
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which for a managed window may be the
    // frame. Translating the window's own origin gives root coordinates at any depth.
    XTranslateCoordinates(x.display, window, attributes.root, 0, 0, &rootX, &rootY, &child);
    return {rootX, rootY, attributes.width, attributes.height};
}

}  // namespace Lexiwand::Testing
