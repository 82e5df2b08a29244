/*
 * Names a key in two steps: the virtual key's fixed symbol finds the physical key, and the layout
 * then tells what that key types without modifiers. One connection is shared by all callers and
 * guarded by a mutex.
 */
#include "Platform/X11/X11KeyNames.h"

#include "Platform/X11/VirtualKeys.h"
#include "Platform/X11/X11Connection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <mutex>

namespace Lexiwand::Platform::X11 {

namespace {

// Latin-1 and the X keysym range that maps Unicode directly (0x01000000 + code point).
std::optional<QString> TextOf(KeySym symbol) {
    // Latin-1 symbols equal their code points: 0xF6 is "ö" and becomes "Ö".
    if ((symbol >= 0x20 && symbol <= 0x7E) || (symbol >= 0xA0 && symbol <= 0xFF)) return QString(QChar(char16_t(symbol))).toUpper();
    if (symbol >= 0x01000100 && symbol <= 0x0110FFFF) {
        // For example, 0x01000444 gives U+0444, shown as "Ф".
        const char32_t codePoint = char32_t(symbol - 0x01000000);
        return QString::fromUcs4(&codePoint, 1).toUpper();
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> X11KeyNames::NameFromLayout(uint32_t virtualKey) {
    const KeySym symbol = VirtualKeys::KeySymOf(virtualKey);
    if (!symbol) return std::nullopt;
    static std::mutex mutex;
    static std::unique_ptr<X11Connection> connection;
    static bool triedOpen = false;
    std::lock_guard lock(mutex);
    // A failed attempt is remembered too, so later calls return at once instead of trying to
    // connect again.
    if (!triedOpen) {
        triedOpen = true;
        connection = X11Connection::TryOpen();
    }
    if (!connection) return std::nullopt;
    Display* display = connection->Get();
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (!code) return std::nullopt;
    const KeySym base = XkbKeycodeToKeysym(display, code, 0, 0);
    if (auto text = TextOf(base)) return text;
    // Keys that type no text, such as arrows, get here.
    if (const char* name = base ? XKeysymToString(base) : nullptr) return QString::fromLatin1(name);
    return std::nullopt;
}

}  // namespace Lexiwand::Platform::X11
