#pragma once
// Tells crash reporting that the engine gave up the GPU. Never throws.

#include "Glyphrake/ICrashReportSink.h"

#include <memory>

namespace Glyphrake {

class GpuFallbackReporter {
public:
    // A null sink means crash reporting is off: every call does nothing.
    explicit GpuFallbackReporter(std::shared_ptr<ICrashReportSink> sink = nullptr) : m_sink(std::move(sink)) {}

    // Sets "ocr_ep" to "cpu", then sends one event for `error` with the given mechanism
    // ("Ocr.GpuSessionFailed", "Ocr.GpuFallback.Detection", "Ocr.GpuFallback.Recognition").
    void Report(std::exception_ptr error, const std::string& mechanism) const;
    void SetTag(const std::string& key, const std::string& value) const;

private:
    std::shared_ptr<ICrashReportSink> m_sink;
};

}  // namespace Glyphrake
