#pragma once
// The busy cursor of this desktop: on the root window (the desktop background) and on every
// window of this program. Other programs' windows keep their own cursors: X has no system-wide
// cursor to replace. The program's windows change on the UI thread (posted when called from
// another thread); without a GUI application only the root changes.

#include "Platform/X11/IBusyCursor.h"
#include "Platform/X11/X11RootBusyCursor.h"

namespace Lexiwand::Helpers::System {

class DesktopBusyCursor : public Platform::X11::IBusyCursor {
public:
    bool Install() override;
    void Restore() override;

private:
    Platform::X11::X11RootBusyCursor m_root;
    bool m_rootInstalled = false;
    bool m_ownWindowsInstalled = false;
};

}  // namespace Lexiwand::Helpers::System
