#pragma once
// The desktop's top-level windows as the window and process helpers see them. The X11 version
// answers from the X server; tests wrap it to break or bend one call.

#include "Platform/X11/X11Connection.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace Lexiwand::Platform::X11 {

class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;
    // Every top-level window, hidden ones included, topmost first. Each is the application's own
    // window (the one carrying its title and process id), not a window manager's frame.
    virtual std::vector<WindowId> TopLevelWindows() = 0;
    // The window's whole title; empty when it has none or no longer exists.
    virtual QString WindowTitle(WindowId window) = 0;
    // Shown on the desktop: mapped, or minimised by the window manager.
    virtual bool IsWindowVisible(WindowId window) = 0;
    // The id of the process that owns the window; 0 when it cannot be told.
    virtual uint32_t WindowProcessId(WindowId window) = 0;
};

// Forwards every call to another window system.
class WindowSystemWrapper : public IWindowSystem {
public:
    explicit WindowSystemWrapper(IWindowSystem& target) : m_target(target) {}
    std::vector<WindowId> TopLevelWindows() override { return m_target.TopLevelWindows(); }
    QString WindowTitle(WindowId window) override { return m_target.WindowTitle(window); }
    bool IsWindowVisible(WindowId window) override { return m_target.IsWindowVisible(window); }
    uint32_t WindowProcessId(WindowId window) override { return m_target.WindowProcessId(window); }

private:
    IWindowSystem& m_target;
};

}  // namespace Lexiwand::Platform::X11
