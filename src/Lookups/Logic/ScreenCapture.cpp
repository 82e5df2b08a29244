/*
 * Reads a monitor's pixels through a cached fast capture and turns to the plain copy when that
 * yields nothing usable. Capture asks TryFast first, where an empty image stands for any failure,
 * and then fills in the hash and the content flag. CaptureAfterUnmap repeats Capture until the
 * screen has settled. The cached capture and its rectangle change only under m_lock, while the
 * unsupported flag is atomic and read without it.
 */
#include "Lookups/Logic/ScreenCapture.h"

#include "OCR/Capture/CaptureError.h"
#include "OCR/Capture/XShmScreenshot.h"
#include "OCR/Capture/MatExtensions.h"
#include "OCR/Capture/XGetImageScreenshot.h"
#include "Platform/Exceptions.h"
#include "Utils/CrashReporting/CrashReports.h"

#include <opencv2/core.hpp>
#include <thread>

namespace Lexiwand::Lookups::Logic {

using OCR::Capture::CaptureError;
using OCR::Capture::CaptureFailure;
using OCR::Capture::MatExtensions;
using Utils::CrashReporting::CrashReports;
using Utils::CrashReporting::CrashScope;

namespace {

class SharedMemoryCapture : public ScreenCapture::IMonitorCapture {
public:
    explicit SharedMemoryCapture(const QRect& rect) : m_capture(rect) {}
    cv::Mat Capture() override { return m_capture.Capture(); }

private:
    OCR::Capture::XShmScreenshot m_capture;
};

// Two empty images count as equal, an empty and a filled one do not. Size and type are compared
// first because cv::norm needs them to match; a largest difference of 0 then means identical
// pixels.
bool SamePixels(const cv::Mat& a, const cv::Mat& b) {
    if (a.empty() || b.empty()) return a.empty() == b.empty();
    return a.size == b.size && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

ScreenCapture::Sources ScreenCapture::Sources::X11() {
    Sources sources;
    // The fast source returns an object that is kept for further frames, whereas the plain one
    // creates and disposes its screenshot within each call.
    sources.Fast = [](const QRect& rect) { return std::make_unique<SharedMemoryCapture>(rect); };
    sources.Plain = [](const QRect& rect) {
        OCR::Capture::XGetImageScreenshot plain(rect);
        cv::Mat image = plain.Capture();
        plain.Dispose();
        return image;
    };
    return sources;
}

std::atomic<bool>& ScreenCapture::ProcessUnsupportedFlag() {
    static std::atomic<bool> unsupported{false};
    return unsupported;
}

ScreenCapture::ScreenCapture() : ScreenCapture(Sources::X11()) {}

ScreenCapture::ScreenCapture(Sources sources) : m_sources(std::move(sources)) {
    if (!m_sources.Unsupported) m_sources.Unsupported = &ProcessUnsupportedFlag();
}

ScreenCapture::~ScreenCapture() = default;

void ScreenCapture::Prepare(const QRect& rect) {
    // The frame is dropped; what stays is the cached capture, which a later Capture of the same
    // rectangle reuses.
    if (!m_sources.Unsupported->load()) TryFast(rect);
}

void ScreenCapture::Release() {
    std::lock_guard guard(m_lock);
    ReleaseLocked();
}

// The caller must hold m_lock.
void ScreenCapture::ReleaseLocked() {
    m_cached.reset();
    m_cachedRect = {};
}

cv::Mat ScreenCapture::TryFast(const QRect& rect) {
    // Held during the capture too, so that a Release from another thread waits instead of
    // destroying the object in use.
    std::lock_guard guard(m_lock);
    try {
        // A cached capture serves one rectangle only, so another monitor or a changed geometry
        // needs a new one.
        if (m_cached && m_cachedRect != rect) ReleaseLocked();
        if (!m_cached) {
            m_cached = m_sources.Fast(rect);
            m_cachedRect = rect;
        }
        return m_cached->Capture();
    } catch (const CaptureError& error) {
        if (error.Kind() == CaptureFailure::Unsupported) {
            CrashReports::ConfigureScope([](CrashScope& scope) {
                scope.SetTag(QStringLiteral("desktop_duplication"), QStringLiteral("unsupported"));
            });
            m_sources.Unsupported->store(true);
        } else if (error.Kind() == CaptureFailure::Other) {
            // Eight upper-case hex digits after a lower-case prefix: error code 171 becomes
            // "0x000000AB".
            const QString code = QStringLiteral("0x")
                + QStringLiteral("%1").arg(static_cast<uint32_t>(error.ErrorCode()), 8, 16, QLatin1Char('0')).toUpper();
            CrashReports::CaptureException(std::current_exception(), [&](CrashScope& scope) {
                scope.SetTag(QStringLiteral("x_error"), code);
            });
        }
    } catch (const Platform::AccessDenied&) {
        // Expected: the screen is not ours to read right now.
    } catch (...) {
        CrashReports::CaptureException(std::current_exception());
    }
    // Every failure ends here: the capture that failed is dropped, so the next attempt starts with
    // a new one, and the empty image sends Capture to the plain copy.
    ReleaseLocked();
    return {};
}

Models::CapturedFrame ScreenCapture::Capture(const QRect& rect, bool computeHash) {
    cv::Mat image;
    bool content = false;
    if (!m_sources.Unsupported->load()) {
        image = TryFast(rect);
        if (!image.empty()) {
            content = MatExtensions::HasContent(image);
            // Emptying a blank image makes the check below treat it like a failed capture.
            if (!content) image.release();
        }
    }
    if (image.empty()) {
        image = m_sources.Plain(rect);
        content = MatExtensions::HasContent(image);
    }
    Models::CapturedFrame frame;
    if (computeHash) frame.Hash = MatExtensions::ContentHash(image);
    frame.HasContent = content;
    frame.Mat = std::move(image);
    return frame;
}

Models::CapturedFrame ScreenCapture::CaptureAfterUnmap(const QRect& rect, bool computeHash, bool compositor) {
    using Clock = std::chrono::steady_clock;
    if (compositor) {
        std::this_thread::sleep_for(kCompositorDelay);
        return Capture(rect, computeHash);
    }
    const auto start = Clock::now();
    std::this_thread::sleep_for(kSettleInterval);
    Models::CapturedFrame last = Capture(rect, false);
    for (;;) {
        std::this_thread::sleep_for(kSettleInterval);
        Models::CapturedFrame next = Capture(rect, false);
        const bool same = SamePixels(last.Mat, next.Mat);
        last = std::move(next);
        // The earliest return is after two waits, about 60 ms plus capture time. The limit is
        // tested only after a capture, so the total can run somewhat past it.
        if (same || Clock::now() - start >= kSettleLimit) break;
    }
    // Only the frame that is returned gets hashed; the frames compared on the way do not need it.
    if (computeHash) last.Hash = MatExtensions::ContentHash(last.Mat);
    return last;
}

}  // namespace Lexiwand::Lookups::Logic
