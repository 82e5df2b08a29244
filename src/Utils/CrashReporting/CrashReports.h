#pragma once
// The process-wide entry to crash reporting for code that needs more than
// Platform::CrashReporting: tags, extras, levels and the user id on a scope, mechanisms, flushing.
//
//   CrashReports::CaptureException(std::current_exception(), [&](CrashScope& scope) {
//       scope.SetTag(QStringLiteral("component"), QStringLiteral("JapaneseSegmenter"));
//   });
//
// Every function is thread-safe and never throws. Until a reporter is installed (and in tests
// that install none) captures go to Platform::CrashReporting, that is, to the log.

#include "Utils/CrashReporting/CrashReporter.h"

#include <chrono>
#include <memory>

namespace Lexiwand::Utils::CrashReporting {

class CrashReports {
public:
    // Makes `reporter` the process-wide one and routes Platform::CrashReporting to it; null
    // uninstalls both.
    static void Install(std::shared_ptr<CrashReporter> reporter);
    static std::shared_ptr<CrashReporter> Current();
    static bool IsEnabled() { return Current() != nullptr; }

    // Return the event id, or empty when nothing was stored.
    static QString CaptureException(const std::exception_ptr& error, const ScopeCallback& scope = {});
    static QString CaptureException(const std::exception_ptr& error, const Mechanism& mechanism,
                                    const ScopeCallback& scope = {});
    static QString CaptureMessage(const QString& message, Platform::ReportLevel level = Platform::ReportLevel::Info,
                                  const ScopeCallback& scope = {});
    // A failure tagged with where it happened ("Mechanism") and whether it ends the process
    // ("Fatal" = "True"/"False"). A fatal one is recorded as unhandled with `source` (when not
    // null) and flushed for up to 3 seconds before this returns.
    static QString CaptureWithMechanism(const std::exception_ptr& error, const QString& mechanism, bool fatal,
                                        const QString& source = {});

    static void ConfigureScope(const ScopeCallback& change);
    // True when nothing is left to send; returns at once when crash reporting is off.
    static bool Flush(std::chrono::milliseconds timeout);

    static constexpr std::chrono::milliseconds kFatalFlushTimeout{3000};
};

}  // namespace Lexiwand::Utils::CrashReporting
