#pragma once
// Ends an attempt that stays silent or crawls. It lives on the attempt's thread: a timer polls the
// byte count and the time of the last activity (monotonic clock) and, on a verdict, stores a
// ServerTimeoutException and aborts the attempt through the given function. It never touches the
// attempt's streams itself.

#include "Platform/Clock.h"
#include "Utils/Downloads/DownloadOptions.h"
#include "Utils/Downloads/ServerTimeoutException.h"

#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace Lexiwand::Utils::Downloads {

class AttemptWatchdog {
public:
    // The time of last activity starts now, so a slow connection or header also counts as silence.
    AttemptWatchdog(const DownloadOptions& options, Platform::IClock& clock, QString host, std::function<void()> abort);
    AttemptWatchdog(const AttemptWatchdog&) = delete;
    AttemptWatchdog& operator=(const AttemptWatchdog&) = delete;

    // The bytes already on disk when the body starts: they do not count as speed.
    void SetBase(int64_t bytes);
    // Bytes received so far in this attempt, including those on disk before it.
    void Record(int64_t bytes);
    const std::optional<ServerTimeoutException>& Timeout() const { return m_timeout; }
    // One poll; the timer calls it every WatchdogInterval.
    void Check();

private:
    void Fail(const QString& message, bool tooSlow);

    const DownloadOptions& m_options;
    Platform::IClock& m_clock;
    QString m_host;
    std::function<void()> m_abort;
    Platform::SteadyTime m_lastActivity;
    int64_t m_bytes = 0;
    Platform::SteadyTime m_windowStart;
    int64_t m_windowBytes = 0;
    std::optional<ServerTimeoutException> m_timeout;
    QTimer m_timer;
};

}  // namespace Lexiwand::Utils::Downloads
