#pragma once
// The monitors of the X screen, from RandR, in desktop pixels.

#include "Platform/X11/X11Connection.h"

#include <QRect>
#include <vector>

namespace Lexiwand::Platform::X11 {

class X11Monitors {
public:
    // Every active monitor in RandR's order. A server without RandR monitors shows the whole
    // screen as one monitor.
    static std::vector<QRect> Query(Display* display);
};

}  // namespace Lexiwand::Platform::X11
