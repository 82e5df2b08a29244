/*
 * Captures one monitor repeatedly through a System V memory segment that the X server writes into.
 * The constructor opens the connection, checks the rectangle against the monitors, then creates
 * the image header, the segment, the mapping and the server's attachment, in that order. Capture
 * has the server refill the segment and copies the pixels out into a new image. Shared undoes
 * whatever steps were reached and needs the connection still open while it does so.
 */
#include "OCR/Capture/XShmScreenshot.h"

#include "OCR/Capture/CaptureError.h"
#include "OCR/Capture/XImagePixels.h"
#include "Platform/X11/X11ErrorTrap.h"
#include "Platform/X11/X11Monitors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <utility>

namespace Lexiwand::OCR::Capture {

using Platform::X11::X11ErrorTrap;

namespace {

QString Describe(const QRect& r) { return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()); }

}  // namespace

// The shared image: one segment the server writes each capture into. Released in reverse order of
// creation, whatever stage construction reached.
struct XShmScreenshot::Shared {
    // Borrowed from the owner's connection, which must outlive this object.
    Display* display;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    bool attached = false;

    // Both fields use -1 for "none": 0 is a valid segment id, and shmat itself reports failure as
    // address -1.
    explicit Shared(Display* d) : display(d) { segment.shmid = -1; segment.shmaddr = reinterpret_cast<char*>(-1); }
    ~Shared() {
        if (attached) {
            XShmDetach(display, &segment);
            // Waits until the server has processed the detach before the memory is unmapped here.
            XSync(display, False);
        }
        if (image) {
            image->data = nullptr;  // the segment is not Xlib's to free
            XDestroyImage(image);
        }
        if (segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
        if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
    }
};

XShmScreenshot::XShmScreenshot(const QRect& rectangle) : m_rectangle(rectangle) {
    m_connection = Platform::X11::X11Connection::Open();
    Display* display = m_connection->Get();
    const std::vector<QRect> monitors = Platform::X11::X11Monitors::Query(display);
    // The match must be exact: with two 1920x1080 monitors side by side, a rectangle of 3840x1080
    // equals neither and is refused.
    if (std::find(monitors.begin(), monitors.end(), rectangle) == monitors.end() || rectangle.isEmpty())
        throw Platform::NotSupported(QStringLiteral("No monitor covers %1.").arg(Describe(rectangle)));
    if (!XShmQueryExtension(display))
        throw CaptureError(QStringLiteral("The X server offers no shared-memory images"), CaptureFailure::Unsupported);

    // Stored in the member before anything is acquired, so a throw further down still runs
    // ~Shared. Members are destroyed in reverse order of declaration, so that happens while
    // m_connection is still open.
    m_shared = std::make_unique<Shared>(display);
    Shared& shared = *m_shared;
    const int screen = DefaultScreen(display);
    // Created without pixel data: the header is needed first because its bytes_per_line determines
    // the size of the segment.
    shared.image = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)),
                                   ZPixmap, nullptr, &shared.segment, unsigned(rectangle.width()),
                                   unsigned(rectangle.height()));
    if (!shared.image)
        throw CaptureError(QStringLiteral("Cannot create a shared image of %1").arg(Describe(rectangle)),
                           CaptureFailure::Unsupported);
    // Uses Xlib's own stride, not width times pixel size, so row padding and the display's depth
    // are accounted for. Mode 0600 limits access to the owning user.
    shared.segment.shmid = shmget(IPC_PRIVATE, size_t(shared.image->bytes_per_line) * size_t(shared.image->height),
                                  IPC_CREAT | 0600);
    if (shared.segment.shmid < 0)
        throw CaptureError(QStringLiteral("Cannot allocate shared memory for %1").arg(Describe(rectangle)),
                           CaptureFailure::Unsupported, 0);
    // The image and the segment info must hold the same address, since Xlib finds a pixel's place
    // in the segment from the image's data pointer.
    shared.segment.shmaddr = shared.image->data = static_cast<char*>(shmat(shared.segment.shmid, nullptr, 0));
    if (shared.segment.shmaddr == reinterpret_cast<char*>(-1)) {
        shared.image->data = nullptr;
        throw CaptureError(QStringLiteral("Cannot map shared memory for %1").arg(Describe(rectangle)),
                           CaptureFailure::Unsupported);
    }
    // The server must be able to write, as captures flow from it into the segment.
    shared.segment.readOnly = False;
    X11ErrorTrap trap(display);
    const bool attached = XShmAttach(display, &shared.segment);
    // XShmAttach only queues the request, so its return value does not prove success. A refusal,
    // for example from a server on another machine, arrives as an X error that shows up only after
    // the sync.
    if (auto error = trap.Sync(); error || !attached)
        throw CaptureError(QStringLiteral("The X server cannot share memory with this program: %1")
                               .arg(error ? X11ErrorTrap::ErrorText(display, error->ErrorCode) : QString()),
                           CaptureFailure::Unsupported, error ? error->ErrorCode : 0);
    shared.attached = true;
    // Marked for removal now, so the segment goes away with the last user even after a crash.
    shmctl(shared.segment.shmid, IPC_RMID, nullptr);
    // Keeps ~Shared from removing the same id a second time. The mapping stays valid on both sides
    // until each detaches.
    shared.segment.shmid = -1;
}

XShmScreenshot::~XShmScreenshot() { Dispose(); }

void XShmScreenshot::Dispose() {
    if (std::exchange(m_disposed, true)) return;
    // The shared image goes first because its destructor still talks to the server over the
    // connection.
    m_shared.reset();
    m_connection.reset();
}

cv::Mat XShmScreenshot::Capture() {
    if (m_disposed) throw Platform::ObjectDisposed(QStringLiteral("XShmScreenshot"));
    Display* display = m_connection->Get();
    X11ErrorTrap trap(display);
    const bool ok = XShmGetImage(display, m_connection->Root(), m_shared->image, m_rectangle.x(), m_rectangle.y(),
                                 AllPlanes);
    // Checked before `ok`, because the X error carries the reason and a plain false does not.
    if (auto error = trap.Sync()) {
        // BadMatch: the rectangle reaches outside the screen, which shrank since construction.
        if (error->ErrorCode == BadMatch)
            throw CaptureError(QStringLiteral("The screen no longer holds %1").arg(Describe(m_rectangle)),
                               CaptureFailure::ModeChange, error->ErrorCode);
        throw CaptureError(QStringLiteral("Shared-memory capture of %1 failed: %2")
                               .arg(Describe(m_rectangle), X11ErrorTrap::ErrorText(display, error->ErrorCode)),
                           CaptureFailure::Other, error->ErrorCode);
    }
    if (!ok) throw CaptureError(QStringLiteral("Shared-memory capture of %1 failed").arg(Describe(m_rectangle)),
                                CaptureFailure::Other);
    // A new image for each call, so the next capture overwriting the segment cannot change one
    // already handed out.
    cv::Mat image(m_rectangle.height(), m_rectangle.width(), CV_8UC4);
    XImagePixels::CopyToBgra(*m_shared->image, image);
    return image;
}

}  // namespace Lexiwand::OCR::Capture
