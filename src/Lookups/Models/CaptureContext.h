#pragma once
// Everything one overlay session knows about its capture: the screenshot, the monitor, the window
// under the overlay and the session's lookup id. Shared between the UI thread and workers
// (recognition, card pictures): workers never get the image itself but a header of their own
// from TryShareMat, so disposing the context never pulls pixels from under a running worker.

#include "OCR/Models/OcrResult.h"

#include <QRect>
#include <QString>
#include <cstdint>
#include <mutex>
#include <opencv2/core/mat.hpp>
#include <optional>

namespace Lexiwand::Lookups::Models {

class CaptureContext {
public:
    // Takes the image; an empty lookupId gets a new one (NewLookupId).
    CaptureContext(cv::Mat image, std::optional<uint64_t> hash, QRect monitorRect, QString executable,
                   QString windowTitle, QString ocrLanguageTag, double dpiScale, QString lookupId = {});
    ~CaptureContext() { Dispose(); }
    CaptureContext(const CaptureContext&) = delete;
    CaptureContext& operator=(const CaptureContext&) = delete;

    // A new header over the whole image sharing its pixels; none once the context is disposed.
    std::optional<cv::Mat> TryShareMat() const;
    // Drops the image (pixels live on while a shared header refers to them). Idempotent.
    void Dispose();
    bool IsDisposed() const;

    // The recognition of this capture, once the session has one.
    std::optional<OCR::Models::OcrResult> Result() const;
    void SetResult(OCR::Models::OcrResult result);

    const std::optional<uint64_t>& Hash() const { return m_hash; }
    const QRect& MonitorRect() const { return m_monitorRect; }
    const QString& Executable() const { return m_executable; }
    const QString& WindowTitle() const { return m_windowTitle; }
    const QString& OcrLanguageTag() const { return m_ocrLanguageTag; }
    double DpiScale() const { return m_dpiScale; }
    const QString& LookupId() const { return m_lookupId; }

    // A new random id: 32 lower-case hexadecimal digits, no separators.
    static QString NewLookupId();

private:
    mutable std::mutex m_lock;
    cv::Mat m_image;
    bool m_disposed = false;
    std::optional<OCR::Models::OcrResult> m_result;
    std::optional<uint64_t> m_hash;
    QRect m_monitorRect;
    QString m_executable;
    QString m_windowTitle;
    QString m_ocrLanguageTag;
    double m_dpiScale;
    QString m_lookupId;
};

}  // namespace Lexiwand::Lookups::Models
