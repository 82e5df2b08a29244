/*
 * Answers window queries by reading properties and the window tree over one lazily opened
 * connection. Each public method takes the mutex, checks the connection and sets an error trap,
 * because a window of another program can vanish between two requests. The private helpers rely on
 * all three and do not lock. The mutex is not recursive, so public methods must not call one
 * another.
 */
#include "Platform/X11/X11WindowSystem.h"

#include "Platform/X11/X11ErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <deque>
#include <utility>

namespace Lexiwand::Platform::X11 {

namespace {

// Window-manager frames nest the client a few levels down; deeper trees are not frames.
constexpr int kMaxFrameDepth = 4;
// Titles longer than this many bytes are cut; no real title comes near it.
constexpr long kMaxTitleLongs = 1 << 16;

// The children of a window, bottom of the stacking order first; empty on any failure.
std::vector<WindowId> Children(Display* display, WindowId window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<WindowId> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children)
        result.assign(children, children + count);
    // Xlib allocates the array, so it is freed here after the copy.
    if (children) XFree(children);
    return result;
}

// One property's raw value, or nothing when the window lacks it (or has another type).
struct Property {
    // Owns the buffer Xlib allocates for the value. Use a fresh object for each read: a second
    // read into the same one would overwrite the pointer and leak the first buffer.
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;
    ~Property() { if (data) XFree(data); }
};

bool ReadProperty(Display* display, WindowId window, Atom name, Atom type, long maxLongs, Property& out) {
    unsigned long after = 0;
    const int status = XGetWindowProperty(display, window, name, 0, maxLongs, False, type, &out.type,
                                          &out.format, &out.count, &after, &out.data);
    // A property of another type still returns Success, with its real type and no items, so the
    // type is compared as well.
    return status == Success && out.type != None && out.data && (type == AnyPropertyType || out.type == type);
}

QString TextFromProperty(Display* display, XTextProperty& text) {
    if (!text.value || text.nitems == 0) return {};
    const auto* bytes = reinterpret_cast<const char*>(text.value);
    // The STRING type is Latin-1 by the X conventions, so it needs no conversion through the
    // locale.
    if (text.encoding == XA_STRING) return QString::fromLatin1(bytes, int(text.nitems));
    if (text.encoding == XInternAtom(display, "UTF8_STRING", False))
        return QString::fromUtf8(bytes, int(text.nitems));
    char** list = nullptr;
    int count = 0;
    QString result;
    // A positive result counts characters that could not be converted. Such a title is still used,
    // and only a negative result is a failure. A list of several strings gives its first.
    if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list && count > 0)
        result = QString::fromUtf8(list[0]);
    if (list) XFreeStringList(list);
    return result;
}

}  // namespace

X11WindowSystem::X11WindowSystem() = default;
X11WindowSystem::~X11WindowSystem() = default;

X11Connection* X11WindowSystem::Connection() {
    if (!m_triedOpen) {
        m_triedOpen = true;
        m_connection = X11Connection::TryOpen();
    }
    return m_connection.get();
}

// Tells whether the window carries WM_STATE, which window managers set on client windows, and
// hands out the state when asked. Needs an open connection, as it does not call Connection()
// itself.
bool X11WindowSystem::HasWmState(WindowId window, long* state) {
    Display* display = m_connection->Get();
    const Atom wmState = m_connection->Intern("WM_STATE");
    Property property;
    if (!ReadProperty(display, window, wmState, wmState, 2, property)) return false;
    // Xlib delivers 32-bit items as an array of long, which is 8 bytes per item on 64-bit Linux,
    // so the cast must be to long and not to a 32-bit type.
    if (state) *state = property.format == 32 && property.count > 0 ? reinterpret_cast<long*>(property.data)[0] : 0;
    return true;
}

WindowId X11WindowSystem::ClientWindow(WindowId frame) {
    if (HasWmState(frame)) return frame;
    // Breadth first, as a frame's decorations sit beside the client, not above it.
    std::deque<std::pair<WindowId, int>> queue;
    // Direct children count as depth 1.
    for (WindowId child : Children(m_connection->Get(), frame)) queue.emplace_back(child, 1);
    while (!queue.empty()) {
        auto [window, depth] = queue.front();
        queue.pop_front();
        if (HasWmState(window)) return window;
        // Windows at depth 4 are still tested, but their children are not queued, which bounds the
        // number of server round trips.
        if (depth < kMaxFrameDepth)
            for (WindowId child : Children(m_connection->Get(), window)) queue.emplace_back(child, depth + 1);
    }
    // No window manager: the top-level window is the client itself.
    return frame;
}

std::vector<WindowId> X11WindowSystem::TopLevelWindows() {
    std::lock_guard lock(m_mutex);
    if (!Connection()) return {};
    X11ErrorTrap trap(m_connection->Get());
    std::vector<WindowId> frames = Children(m_connection->Get(), m_connection->Root());
    // The server lists the bottom window first; reversed, the topmost window leads.
    std::reverse(frames.begin(), frames.end());
    std::vector<WindowId> windows;
    windows.reserve(frames.size());
    for (WindowId frame : frames) windows.push_back(ClientWindow(frame));
    // A window that vanished during the walk is simply stale: callers' later queries answer empty.
    trap.Sync();
    return windows;
}

QString X11WindowSystem::WindowTitle(WindowId window) {
    std::lock_guard lock(m_mutex);
    if (!window || !Connection()) return {};
    Display* display = m_connection->Get();
    X11ErrorTrap trap(display);
    QString title;
    Property name;
    // The UTF-8 name is preferred. Without one, or with an unexpected item size, the older WM_NAME
    // is read in whatever encoding it declares.
    if (ReadProperty(display, window, m_connection->Intern("_NET_WM_NAME"), m_connection->Intern("UTF8_STRING"),
                     kMaxTitleLongs, name) && name.format == 8) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(name.data), int(name.count));
    } else {
        XTextProperty text{};
        if (XGetWMName(display, window, &text)) title = TextFromProperty(display, text);
        if (text.value) XFree(text.value);
    }
    // An error from any of the requests discards the title, even when some text was read.
    return trap.Sync() ? QString() : title;
}

bool X11WindowSystem::IsWindowVisible(WindowId window) {
    std::lock_guard lock(m_mutex);
    if (!window || !Connection()) return false;
    X11ErrorTrap trap(m_connection->Get());
    XWindowAttributes attributes{};
    const bool known = XGetWindowAttributes(m_connection->Get(), window, &attributes);
    long state = 0;
    // A minimised window is usually unmapped, so its map state alone would make it look hidden.
    // WM_STATE tells it apart from a withdrawn window.
    const bool iconic = HasWmState(window, &state) && state == IconicState;
    if (trap.Sync() || !known) return false;
    // Mapped inside an unmapped parent also counts as visible, since that state is not IsUnmapped.
    return attributes.map_state != IsUnmapped || iconic;
}

uint32_t X11WindowSystem::PidFromProperty(WindowId window) {
    Property pid;
    // The value is whatever the window's program wrote there. A missing or malformed one gives 0,
    // which sends WindowProcessId on to the server's own record.
    if (!ReadProperty(m_connection->Get(), window, m_connection->Intern("_NET_WM_PID"), XA_CARDINAL, 1, pid) ||
        pid.format != 32 || pid.count == 0)
        return 0;
    return uint32_t(reinterpret_cast<unsigned long*>(pid.data)[0]);
}

uint32_t X11WindowSystem::PidFromClientIds(WindowId window) {
    Display* display = m_connection->Get();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Client ids came with version 1.2 of the extension: 1.1 is refused, 1.2 and 2.0 pass.
    if (!XResQueryExtension(display, &eventBase, &errorBase) || !XResQueryVersion(display, &major, &minor) ||
        (major == 1 && minor < 2) || major < 1)
        return 0;
    XResClientIdSpec clientId{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    uint32_t result = 0;
    if (XResQueryClientIds(display, 1, &clientId, &count, &values) == Success) {
        for (long i = 0; i < count && !result; ++i) {
            // Gives -1 for an entry that holds no process id, so the loop takes the first positive
            // one.
            const pid_t pid = XResGetClientPid(&values[i]);
            if (pid > 0) result = uint32_t(pid);
        }
        XResClientIdsDestroy(count, values);
    }
    return result;
}

uint32_t X11WindowSystem::WindowProcessId(WindowId window) {
    std::lock_guard lock(m_mutex);
    if (!window || !Connection()) return 0;
    X11ErrorTrap trap(m_connection->Get());
    uint32_t pid = PidFromProperty(window);
    if (!pid) pid = PidFromClientIds(window);
    return trap.Sync() ? 0 : pid;
}

uint32_t X11WindowSystem::ServerProcessId(WindowId window) {
    std::lock_guard lock(m_mutex);
    if (!window || !Connection()) return 0;
    X11ErrorTrap trap(m_connection->Get());
    // The property is deliberately not consulted, since a window can put any number there.
    const uint32_t pid = PidFromClientIds(window);
    return trap.Sync() ? 0 : pid;
}

}  // namespace Lexiwand::Platform::X11
