/*
 * Lists monitor rectangles through RandR and falls back to the default screen's full size, so the
 * result has at least one entry.
 */
#include "Platform/X11/X11Monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace Lexiwand::Platform::X11 {

std::vector<QRect> X11Monitors::Query(Display* display) {
    std::vector<QRect> monitors;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Monitor queries arrived with RandR 1.5, so 1.4 takes the fallback while 1.5 and 2.0 pass.
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        if (XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count)) {
            for (int i = 0; i < count; ++i) monitors.emplace_back(info[i].x, info[i].y, info[i].width, info[i].height);
            XRRFreeMonitors(info);
        }
    }
    // Also reached when RandR is new enough but reports no active monitor.
    if (monitors.empty()) {
        const int screen = DefaultScreen(display);
        monitors.emplace_back(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
    }
    return monitors;
}

}  // namespace Lexiwand::Platform::X11
