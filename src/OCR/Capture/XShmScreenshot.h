#pragma once
// The fast capture of one whole monitor: the root window's pixels for the monitor's rectangle,
// copied through memory shared with the X server (MIT-SHM). First choice of the capture policy,
// which keeps one instance per monitor and falls back to XGetImageScreenshot when this one fails
// or yields a blank image.
//
// Takes the place of the Windows program's DXGIScreenshot (desktop duplication).
// One instance serves one monitor rectangle and owns its own X connection and shared segment.
// Not safe for concurrent use; the caller serialises captures.

#include "Platform/X11/X11Connection.h"

#include <QRect>
#include <memory>
#include <opencv2/core/mat.hpp>

namespace Lexiwand::OCR::Capture {

class XShmScreenshot {
public:
    // Finds the RandR monitor whose rectangle is exactly `rectangle` and prepares the shared image.
    // Throws Platform::NotSupported "No monitor covers WxH at X,Y." when no monitor has exactly
    // that rectangle (part of a monitor, or two), CaptureError Unsupported when the server cannot
    // share memory with this process, Platform::IoError when no X server answers. A failed
    // construction leaves nothing allocated.
    explicit XShmScreenshot(const QRect& rectangle);
    ~XShmScreenshot();
    XShmScreenshot(const XShmScreenshot&) = delete;
    XShmScreenshot& operator=(const XShmScreenshot&) = delete;

    // A new 8-bit blue-green-red-alpha image of the monitor (alpha 255), in desktop orientation;
    // the caller owns it. Throws ObjectDisposed after Dispose, CaptureError ModeChange when the
    // screen no longer holds the rectangle, CaptureError Other for any other X error.
    cv::Mat Capture();
    // Releases the connection and the shared segment; later calls do nothing.
    void Dispose();

    const QRect& Rectangle() const { return m_rectangle; }

private:
    struct Shared;
    QRect m_rectangle;
    std::unique_ptr<Platform::X11::X11Connection> m_connection;
    std::unique_ptr<Shared> m_shared;
    bool m_disposed = false;
};

}  // namespace Lexiwand::OCR::Capture
