/*
 * Copies a root-window rectangle with a single XGetImage into an image that starts out opaque
 * black. A missing connection or an X error leaves that image untouched, which is how Capture
 * signals failure without throwing.
 */
#include "OCR/Capture/XGetImageScreenshot.h"

#include "OCR/Capture/XImagePixels.h"
#include "Platform/X11/X11ErrorTrap.h"

#include <QDebug>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Lexiwand::OCR::Capture {

XGetImageScreenshot::XGetImageScreenshot(const QRect& rectangle)
    : m_rectangle(rectangle), m_connection(Platform::X11::X11Connection::TryOpen()) {}

XGetImageScreenshot::~XGetImageScreenshot() = default;

void XGetImageScreenshot::Dispose() { m_connection.reset(); }

cv::Mat XGetImageScreenshot::Capture() {
    cv::Mat image(m_rectangle.height(), m_rectangle.width(), CV_8UC4, cv::Scalar(0, 0, 0, 255));
    if (!m_connection || image.empty()) return image;
    Display* display = m_connection->Get();
    Platform::X11::X11ErrorTrap trap(display);
    XImage* pixels = XGetImage(display, m_connection->Root(), m_rectangle.x(), m_rectangle.y(),
                               unsigned(m_rectangle.width()), unsigned(m_rectangle.height()), AllPlanes, ZPixmap);
    // Synced before the pixels are used, so an error from the request is known before anything is
    // copied.
    const auto error = trap.Sync();
    if (pixels && !error) XImagePixels::CopyToBgra(*pixels, image);
    // Freed whether or not the copy took place; this also frees the pixel data, so it must follow
    // CopyToBgra.
    if (pixels) XDestroyImage(pixels);
    if (error) qDebug() << "XGetImage failed:" << Platform::X11::X11ErrorTrap::ErrorText(display, error->ErrorCode);
    return image;
}

}  // namespace Lexiwand::OCR::Capture
