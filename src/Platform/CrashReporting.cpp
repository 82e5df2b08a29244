/*
 * Passes failures and messages to the one installed sink, or to Qt's log while there is none.
 */
#include "Platform/CrashReporting.h"

#include "Platform/Exceptions.h"

#include <QDebug>
#include <mutex>

namespace Lexiwand::Platform {

namespace {
std::mutex g_mutex;
std::shared_ptr<ICrashSink> g_sink;

// Returns a shared copy so that the sink is called outside the lock: it stays alive if SetSink
// replaces it meanwhile, and it may report something itself without deadlocking.
std::shared_ptr<ICrashSink> CurrentSink() {
    std::lock_guard lock(g_mutex);
    return g_sink;
}
}  // namespace

// A null sink brings the log output back.
void CrashReporting::SetSink(std::shared_ptr<ICrashSink> sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void CrashReporting::CaptureException(const std::exception_ptr& error, const QString& source, bool handled) {
    if (auto sink = CurrentSink()) {
        sink->CaptureException(error, source, handled);
        return;
    }
    qWarning().noquote() << (handled ? "handled" : "unhandled") << "failure in" << source << ":" << MessageOf(error);
}

void CrashReporting::CaptureMessage(const QString& message, ReportLevel level) {
    if (auto sink = CurrentSink()) {
        sink->CaptureMessage(message, level);
        return;
    }
    qInfo().noquote() << message;
}

}  // namespace Lexiwand::Platform
