/*
 * Finds the monitor nearest the mouse pointer and captures it with XGetImageScreenshot. One
 * short-lived connection serves the pointer and monitor queries; the capture opens its own.
 */
#include "OCR/Logic/CursorMonitorCapture.h"

#include "OCR/Capture/XGetImageScreenshot.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Monitors.h"

#include <X11/Xlib.h>

#include <climits>

namespace Lexiwand::OCR::Logic {

namespace {
// Squared distance from a point to a rectangle (0 inside).
long long DistanceSquared(const QRect& rect, int x, int y) {
    // QRect::right() is the last column inside, so a monitor 1920 wide at 0 ends at 1919, and x =
    // 1930 gives dx = 11.
    const long long dx = x < rect.left() ? rect.left() - x : (x > rect.right() ? x - rect.right() : 0);
    const long long dy = y < rect.top() ? rect.top() - y : (y > rect.bottom() ? y - rect.bottom() : 0);
    return dx * dx + dy * dy;
}
}  // namespace

cv::Mat CursorMonitorCapture::Capture() {
    const auto connection = Platform::X11::X11Connection::Open();
    Display* display = connection->Get();
    ::Window root = 0, child = 0;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    XQueryPointer(display, connection->Root(), &root, &child, &x, &y, &windowX, &windowY, &mask);
    QRect nearest;
    long long best = LLONG_MAX;
    for (const QRect& monitor : Platform::X11::X11Monitors::Query(display)) {
        const long long distance = DistanceSquared(monitor, x, y);
        // The strict comparison keeps the first of equally near monitors. With no monitors at all,
        // `nearest` stays a null rectangle and the capture is an empty image.
        if (distance < best) {
            best = distance;
            nearest = monitor;
        }
    }
    OCR::Capture::XGetImageScreenshot screenshot(nearest);
    return screenshot.Capture();
}

}  // namespace Lexiwand::OCR::Logic
