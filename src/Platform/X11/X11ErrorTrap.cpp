#include "Platform/X11/X11ErrorTrap.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>
#include <utility>

namespace Lexiwand::Platform::X11 {

namespace {

// Waits for the server only when it has not answered every request yet: a request with a reply
// (XGetImage, XGetWindowProperty...) already brought any error of its own and of those before it.
void SyncIfPending(Display* display) {
    if (NextRequest(display) - 1 != LastKnownRequestProcessed(display)) XSync(display, False);
}

}  // namespace

struct TrapRegistry {
    std::mutex mutex;
    std::unordered_map<Display*, std::vector<X11ErrorTrap*>> traps;
    XErrorHandler previous = nullptr;

    static TrapRegistry& Get() {
        static auto* registry = new TrapRegistry;  // never destroyed: the handler may outlive statics
        return *registry;
    }

    static int Handle(Display* display, XErrorEvent* error) {
        TrapRegistry& registry = Get();
        XErrorHandler previous;
        {
            std::lock_guard lock(registry.mutex);
            auto it = registry.traps.find(display);
            if (it != registry.traps.end() && !it->second.empty()) {
                X11ErrorTrap* trap = it->second.back();
                if (!trap->m_error) trap->m_error = X11Error{error->error_code, error->request_code, error->minor_code};
                return 0;
            }
            previous = registry.previous;
        }
        return previous ? previous(display, error) : 0;
    }
};

X11ErrorTrap::X11ErrorTrap(Display* display) : m_display(display) {
    TrapRegistry& registry = TrapRegistry::Get();
    // Errors of requests sent before the trap belong to whoever sent them.
    SyncIfPending(display);
    // Set again each time, in case a library (Qt's X connection does) replaced it meanwhile; the
    // replacement becomes the handler for other connections.
    const XErrorHandler previous = XSetErrorHandler(&TrapRegistry::Handle);
    std::lock_guard lock(registry.mutex);
    if (previous != &TrapRegistry::Handle) registry.previous = previous;
    registry.traps[display].push_back(this);
}

X11ErrorTrap::~X11ErrorTrap() {
    // Errors of this trap's requests must not reach the next handler.
    SyncIfPending(m_display);
    TrapRegistry& registry = TrapRegistry::Get();
    std::lock_guard lock(registry.mutex);
    auto it = registry.traps.find(m_display);
    if (it == registry.traps.end()) return;
    auto& stack = it->second;
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    if (stack.empty()) registry.traps.erase(it);
}

std::optional<X11Error> X11ErrorTrap::Sync() {
    SyncIfPending(m_display);
    std::lock_guard lock(TrapRegistry::Get().mutex);
    return std::exchange(m_error, std::nullopt);
}

QString X11ErrorTrap::ErrorText(Display* display, int errorCode) {
    char text[256] = {};
    XGetErrorText(display, errorCode, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

}  // namespace Lexiwand::Platform::X11
