#pragma once
// The overlay's capture policy: one monitor into a CapturedFrame. Prefers the shared-memory
// capture (kept alive between sessions for the same monitor) and falls back to the plain X copy
// whenever the fast path fails or gives a blank image. Fast-path failures never escape Capture:
// a server that cannot share memory switches the fast path off for the process, a screen that
// changed under the capture is retried quietly next time, anything else is reported with its X
// error code (tag "x_error").
//
// Capture runs on a worker, Release may come from the UI thread: a lock serialises the cached
// capture; the plain copy and the image checks run outside it.

#include "Lookups/Models/CapturedFrame.h"

#include <QRect>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace Lexiwand::Lookups::Logic {

class ScreenCapture {
public:
    class IMonitorCapture {
    public:
        virtual ~IMonitorCapture() = default;
        virtual cv::Mat Capture() = 0;
    };
    // Where pixels come from; tests give their own.
    struct Sources {
        // The fast capture of exactly this monitor; may throw (OCR::Capture::CaptureError, ...).
        std::function<std::unique_ptr<IMonitorCapture>(const QRect&)> Fast;
        // The plain copy; its errors propagate to the caller of Capture.
        std::function<cv::Mat(const QRect&)> Plain;
        // Set once the fast path proved unsupported; process-wide unless a test gives its own.
        std::atomic<bool>* Unsupported = nullptr;
        static Sources X11();
    };

    ScreenCapture();
    explicit ScreenCapture(Sources sources);
    ~ScreenCapture();

    // A new frame of the monitor (physical desktop pixels); the caller owns its image. The hash is
    // computed only when asked for.
    Models::CapturedFrame Capture(const QRect& monitorRect, bool computeHash);
    // A frame taken just after a window over the monitor was unmapped. What lay beneath reaches the
    // screen only once it was painted again: by the compositor, within a frame or two; without
    // one, by the windows below, each in its own time. So: with a compositor one short wait;
    // without, frames until two in a row agree (a window that animates ends the wait at
    // kSettleLimit). Blocks the calling worker for that time.
    Models::CapturedFrame CaptureAfterUnmap(const QRect& monitorRect, bool computeHash, bool compositor);
    static constexpr std::chrono::milliseconds kCompositorDelay{35};
    static constexpr std::chrono::milliseconds kSettleInterval{30};
    static constexpr std::chrono::milliseconds kSettleLimit{250};
    // Makes the fast capture of the monitor ahead of the first session and reads one frame through
    // it, so that the first hotkey finds the shared segment made and its pages touched. Failures are
    // handled as in Capture (reported, the fast path switched off when unsupported) and never
    // escape. Blocking: on a worker.
    void Prepare(const QRect& monitorRect);
    // Drops the cached fast capture; the next capture makes a new one.
    void Release();

    static std::atomic<bool>& ProcessUnsupportedFlag();

private:
    cv::Mat TryFast(const QRect& monitorRect);
    void ReleaseLocked();

    Sources m_sources;
    std::recursive_mutex m_lock;
    std::unique_ptr<IMonitorCapture> m_cached;
    QRect m_cachedRect;
};

}  // namespace Lexiwand::Lookups::Logic
