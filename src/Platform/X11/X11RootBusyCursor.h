#pragma once
// The busy cursor on the desktop background (the root window). X has no system-wide cursor slots
// and no way to read a window's cursor back, so Restore gives the root the standard arrow, the
// cursor desktop sessions set on it. Opens its own connection on first Install.

#include "Platform/X11/IBusyCursor.h"
#include "Platform/X11/X11Connection.h"

#include <QString>
#include <map>
#include <memory>

namespace Lexiwand::Platform::X11 {

class X11RootBusyCursor : public IBusyCursor {
public:
    X11RootBusyCursor();
    ~X11RootBusyCursor() override;
    bool Install() override;
    void Restore() override;

private:
    // Defines the font cursor `shape` on the root; on failure reports `what` and returns false.
    bool SetRootCursor(unsigned int shape, const QString& what);

    std::unique_ptr<X11Connection> m_connection;
    // Made once per shape: making a font cursor reads the cursor theme from disk, milliseconds
    // the lookup that shows the busy cursor would wait for every time.
    std::map<unsigned int, unsigned long> m_cursors;
};

}  // namespace Lexiwand::Platform::X11
