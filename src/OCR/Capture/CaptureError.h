#pragma once
// A failed screen capture, with what the capture policy needs to decide: give up on the fast path
// for good, retry quietly, or report.

#include "Platform/Exceptions.h"

namespace Lexiwand::OCR::Capture {

enum class CaptureFailure {
    // The fast path cannot work with this X server (no MIT-SHM, or memory it cannot share, as with
    // a remote display): never try it again in this process.
    Unsupported,
    // The screen changed under the capture (resolution or monitor layout): expected, not reported.
    ModeChange,
    // Anything else: reported with ErrorCode.
    Other,
};

class CaptureError : public Platform::Exception {
public:
    CaptureError(QString message, CaptureFailure kind, int errorCode = 0)
        : Platform::Exception(std::move(message)), m_kind(kind), m_errorCode(errorCode) {}
    CaptureFailure Kind() const noexcept { return m_kind; }
    // The X error code (BadMatch 8, BadAccess 10, ...), or 0.
    int ErrorCode() const noexcept { return m_errorCode; }

private:
    CaptureFailure m_kind;
    int m_errorCode;
};

}  // namespace Lexiwand::OCR::Capture
