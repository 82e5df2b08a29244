/*
 * Wraps an Xlib display in an owning object: the pointer exists only once XOpenDisplay has
 * succeeded, so the other methods use it without a null check.
 */
#include "Platform/X11/X11Connection.h"

#include "Platform/Exceptions.h"

#include <QString>

#include <X11/Xlib.h>

namespace Lexiwand::Platform::X11 {

std::unique_ptr<X11Connection> X11Connection::TryOpen() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    return std::unique_ptr<X11Connection>(new X11Connection(display));
}

std::unique_ptr<X11Connection> X11Connection::Open() {
    if (auto connection = TryOpen()) return connection;
    throw IoError(QStringLiteral("Cannot connect to the X display '%1'").arg(qEnvironmentVariable("DISPLAY")));
}

X11Connection::~X11Connection() { XCloseDisplay(m_display); }

WindowId X11Connection::Root() const { return DefaultRootWindow(m_display); }

// False means the atom is created if absent, so the result can be compared or written straight
// away.
unsigned long X11Connection::Intern(const char* name) const { return XInternAtom(m_display, name, False); }

}  // namespace Lexiwand::Platform::X11
