#pragma once
// Where the engine sends what crash reporting should know about GPU trouble. The program connects
// its crash reporter; without a sink nothing is sent. Implementations must not throw.

#include <exception>
#include <string>

namespace Glyphrake {

class ICrashReportSink {
public:
    virtual ~ICrashReportSink() = default;
    // A tag on the process-wide scope ("gpu", "gpu_driver", "ocr_ep"); the last writer wins.
    virtual void SetTag(const std::string& key, const std::string& value) = 0;
    // One error event whose own scope carries the tag "Mechanism" = `mechanism`.
    virtual void CaptureException(std::exception_ptr error, const std::string& mechanism) = 0;
};

}  // namespace Glyphrake
