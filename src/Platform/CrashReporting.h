#pragma once
// Where handled failures and information messages go. The crash reporter installs its sink at
// start-up; until then (and in tests that install nothing) reports are written to the log.

#include <QString>
#include <exception>
#include <memory>

namespace Lexiwand::Platform {

enum class ReportLevel { Debug, Info, Warning, Error, Fatal };

class ICrashSink {
public:
    virtual ~ICrashSink() = default;
    // A failure; `source` names the place that caught it. Must not throw.
    virtual void CaptureException(const std::exception_ptr& error, const QString& source, bool handled) = 0;
    virtual void CaptureMessage(const QString& message, ReportLevel level) = 0;
};

class CrashReporting {
public:
    // Replaces the sink (null restores logging). Thread-safe.
    static void SetSink(std::shared_ptr<ICrashSink> sink);
    static void CaptureException(const std::exception_ptr& error, const QString& source, bool handled = true);
    static void CaptureMessage(const QString& message, ReportLevel level = ReportLevel::Info);
};

}  // namespace Lexiwand::Platform
