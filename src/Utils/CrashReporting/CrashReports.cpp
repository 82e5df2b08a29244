/*
 * Routes captures to one shared reporter when there is one and to the platform layer otherwise.
 * Install swaps the reporter under a mutex; the other functions fetch it through Current and work
 * on their own reference outside the lock. The fallback path has no event to store, so it returns
 * an empty id and the scope callback does not run.
 */
#include "Utils/CrashReporting/CrashReports.h"

#include <mutex>

namespace Lexiwand::Utils::CrashReporting {

namespace {
std::mutex g_mutex;
std::shared_ptr<CrashReporter> g_current;
}  // namespace

void CrashReports::Install(std::shared_ptr<CrashReporter> reporter) {
    {
        // The lock ends before SetSink is called, so the mutex is not held while the platform
        // layer runs.
        std::lock_guard lock(g_mutex);
        g_current = reporter;
    }
    Platform::CrashReporting::SetSink(std::move(reporter));
}

std::shared_ptr<CrashReporter> CrashReports::Current() {
    std::lock_guard lock(g_mutex);
    // Returns a counted copy: a reporter in use by one thread stays alive even if another thread
    // installs a different one meanwhile.
    return g_current;
}

QString CrashReports::CaptureException(const std::exception_ptr& error, const ScopeCallback& scope) {
    return CaptureException(error, Mechanism{}, scope);
}

QString CrashReports::CaptureException(const std::exception_ptr& error, const Mechanism& mechanism,
                                       const ScopeCallback& scope) {
    if (auto reporter = Current()) return reporter->CaptureException(error, mechanism, scope);
    Platform::CrashReporting::CaptureException(error, mechanism.Source, mechanism.Handled);
    return {};
}

QString CrashReports::CaptureMessage(const QString& message, Platform::ReportLevel level, const ScopeCallback& scope) {
    if (auto reporter = Current()) return reporter->CaptureMessage(message, level, scope);
    Platform::CrashReporting::CaptureMessage(message, level);
    return {};
}

QString CrashReports::CaptureWithMechanism(const std::exception_ptr& error, const QString& mechanism, bool fatal,
                                           const QString& source) {
    try {
        // A non-fatal failure keeps the default mechanism and ignores `source`; its mechanism name
        // then travels only as a tag.
        Mechanism how;
        if (fatal) {
            how.Type = mechanism;
            how.Handled = false;
            how.Source = source;
        }
        const QString id = CaptureException(error, how, [&](CrashScope& scope) {
            scope.SetTag(QStringLiteral("Mechanism"), mechanism);
            scope.SetTag(QStringLiteral("Fatal"), fatal ? QStringLiteral("True") : QStringLiteral("False"));
        });
        // The process is about to end, so the event gets its chance to go out before the caller
        // continues.
        if (fatal) Flush(kFatalFlushTimeout);
        return id;
    } catch (...) {
        return {};
    }
}

void CrashReports::ConfigureScope(const ScopeCallback& change) {
    try {
        if (auto reporter = Current()) reporter->ConfigureScope(change);
    } catch (...) {
    }
}

bool CrashReports::Flush(std::chrono::milliseconds timeout) {
    try {
        if (auto reporter = Current()) return reporter->Flush(timeout);
    } catch (...) {
    }
    return true;
}

}  // namespace Lexiwand::Utils::CrashReporting
