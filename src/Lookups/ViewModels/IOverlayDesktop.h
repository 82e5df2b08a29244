#pragma once
// The desktop facts a lookup session reads: the pointer, the monitor under it, the window in the
// foreground and whether a compositor blends translucent windows. X11 in the program; tests may
// give their own.

#include "Platform/X11/X11Connection.h"

#include <QPoint>
#include <QRect>

namespace Lexiwand::Lookups::ViewModels {

class IOverlayDesktop {
public:
    virtual ~IOverlayDesktop() = default;
    // Pointer position in physical desktop pixels.
    virtual QPoint CursorPosition() = 0;
    // The monitor holding the point, else the nearest one (physical pixels).
    virtual QRect MonitorAt(const QPoint& point) = 0;
    // The active window, or the one with the input focus; 0 for none.
    virtual Platform::X11::WindowId ForegroundWindow() = 0;
    // Activates a window again (restoring it when minimised); false when it is gone.
    virtual bool FocusWindow(Platform::X11::WindowId window) = 0;
    // A compositing manager owns the screen's selection _NET_WM_CM_S<n>.
    virtual bool HasCompositor() = 0;
};

}  // namespace Lexiwand::Lookups::ViewModels
