#include "Glyphrake/GpuFallbackReporter.h"

namespace Glyphrake {

void GpuFallbackReporter::Report(std::exception_ptr error, const std::string& mechanism) const {
    if (!m_sink) return;
    try {
        m_sink->SetTag("ocr_ep", "cpu");
        m_sink->CaptureException(std::move(error), mechanism);
    } catch (...) {
        // Reporting must never turn a handled fall-back into a failure.
    }
}

void GpuFallbackReporter::SetTag(const std::string& key, const std::string& value) const {
    if (!m_sink) return;
    try {
        m_sink->SetTag(key, value);
    } catch (...) {
    }
}

}  // namespace Glyphrake
