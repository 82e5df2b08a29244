#pragma once
// The plain capture of a screen rectangle: one XGetImage of the root window on a connection of
// its own. The capture policy's fall-back when the shared-memory capture fails or gives a blank
// image, and the OCR warm-up's picture. Slower (the pixels travel through the X socket), but
// needs nothing from the server.
//
// Failures are not reported: a failed copy comes back as a black image, which the caller rejects
// with MatExtensions::HasContent. Not safe for concurrent use.

#include "Platform/X11/X11Connection.h"

#include <QRect>
#include <memory>
#include <opencv2/core/mat.hpp>

namespace Lexiwand::OCR::Capture {

class UltraFastScreenshot {
public:
    // Connects to the X server; never throws for a missing server (captures are then black).
    explicit UltraFastScreenshot(const QRect& rectangle);
    ~UltraFastScreenshot();
    UltraFastScreenshot(const UltraFastScreenshot&) = delete;
    UltraFastScreenshot& operator=(const UltraFastScreenshot&) = delete;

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
