#pragma once
// The plain capture of a screen rectangle: one XGetImage of the root window on a connection of
// its own. The capture policy's fall-back when the shared-memory capture fails or gives a blank
// image, and the OCR warm-up's picture. Much slower (1920 x 1080 in about 70 ms against 1 ms for
// the shared-memory capture: the pixels travel through the X socket), but needs nothing from the
// server. Takes the place of the Windows program's UltraFastScreenshot (a GDI copy).
//
// Failures are not reported: a failed copy comes back as a black image, which the caller rejects
// with MatExtensions::HasContent. Not safe for concurrent use.

#include "Platform/X11/X11Connection.h"

#include <QRect>
#include <memory>
#include <opencv2/core/mat.hpp>

namespace Lexiwand::OCR::Capture {

class XGetImageScreenshot {
public:
    // Connects to the X server; never throws for a missing server (captures are then black).
    explicit XGetImageScreenshot(const QRect& rectangle);
    ~XGetImageScreenshot();
    XGetImageScreenshot(const XGetImageScreenshot&) = delete;
    XGetImageScreenshot& operator=(const XGetImageScreenshot&) = delete;

    // A new 8-bit blue-green-red-alpha image of the rectangle (alpha 255); the caller owns it.
    // Throws only when the image cannot be allocated.
    cv::Mat Capture();
    // Closes the connection; later captures are black.
    void Dispose();

private:
    QRect m_rectangle;
    std::unique_ptr<Platform::X11::X11Connection> m_connection;
};

}  // namespace Lexiwand::OCR::Capture
