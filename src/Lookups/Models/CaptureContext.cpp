/*
 * Holds one capture's data for several threads. One mutex guards the image, the disposed flag and
 * the recognition; the other fields are set in the constructor and never change, so their getters
 * need no lock.
 */
#include "Lookups/Models/CaptureContext.h"

#include <QUuid>

namespace Lexiwand::Lookups::Models {

CaptureContext::CaptureContext(cv::Mat image, std::optional<uint64_t> hash, QRect monitorRect, QString executable,
                               QString windowTitle, QString ocrLanguageTag, double dpiScale, QString lookupId)
    : m_image(std::move(image)),
      m_hash(hash),
      m_monitorRect(monitorRect),
      m_executable(std::move(executable)),
      m_windowTitle(std::move(windowTitle)),
      m_ocrLanguageTag(std::move(ocrLanguageTag)),
      m_dpiScale(dpiScale),
      m_lookupId(lookupId.isEmpty() ? NewLookupId() : std::move(lookupId)) {}

// Checking and making the header under one lock keeps Dispose from releasing the image in between.
// The pixels are shared, so a write through the header is seen by every holder.
std::optional<cv::Mat> CaptureContext::TryShareMat() const {
    std::lock_guard guard(m_lock);
    if (m_disposed || m_image.empty()) return std::nullopt;
    return m_image(cv::Rect(0, 0, m_image.cols, m_image.rows));
}

void CaptureContext::Dispose() {
    std::lock_guard guard(m_lock);
    m_image.release();
    m_disposed = true;
}

bool CaptureContext::IsDisposed() const {
    std::lock_guard guard(m_lock);
    return m_disposed;
}

// Returns by value, because a reference would outlive the lock and SetResult could overwrite what
// it refers to.
std::optional<OCR::Models::OcrResult> CaptureContext::Result() const {
    std::lock_guard guard(m_lock);
    return m_result;
}

void CaptureContext::SetResult(OCR::Models::OcrResult result) {
    std::lock_guard guard(m_lock);
    m_result = std::move(result);
}

QString CaptureContext::NewLookupId() {
    return QUuid::createUuid().toString(QUuid::Id128);
}

}  // namespace Lexiwand::Lookups::Models
