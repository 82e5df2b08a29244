#pragma once
// The desktop as the overlay session reads it, on X11: the pointer (XQueryPointer), RandR
// monitors, the active window (_NET_ACTIVE_WINDOW, else the input focus), re-activating a window,
// and whether a compositor owns _NET_WM_CM_S<screen>. One connection of its own, under a lock.

#include "Lookups/ViewModels/IOverlayDesktop.h"

#include <memory>
#include <mutex>

namespace Lexiwand::Lookups::Windows {

class X11OverlayDesktop : public ViewModels::IOverlayDesktop {
public:
    X11OverlayDesktop();
    ~X11OverlayDesktop() override;

    QPoint CursorPosition() override;
    QRect MonitorAt(const QPoint& point) override;
    Platform::X11::WindowId ForegroundWindow() override;
    bool FocusWindow(Platform::X11::WindowId window) override;
    bool HasCompositor() override;

    // The monitor holding the point, else the one nearest to it; the whole point when none.
    static QRect PickMonitor(const std::vector<QRect>& monitors, const QPoint& point);

private:
    std::mutex m_lock;
    std::unique_ptr<Platform::X11::X11Connection> m_connection;
};

}  // namespace Lexiwand::Lookups::Windows
