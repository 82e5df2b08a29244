/*
 * Judges a running download attempt by two clocks: the time since the last activity, and the
 * average rate over a window. The attempt feeds in byte totals through SetBase and Record, while
 * the timer calls Check, which needs an event loop on this thread. The first verdict is final:
 * Fail stores it and stops the timer. The options and the clock are held by reference and must
 * outlive the object.
 */
#include "Utils/Downloads/AttemptWatchdog.h"

namespace Lexiwand::Utils::Downloads {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

AttemptWatchdog::AttemptWatchdog(const DownloadOptions& options, Platform::IClock& clock, QString host,
                                 std::function<void()> abort)
    : m_options(options), m_clock(clock), m_host(std::move(host)), m_abort(std::move(abort)) {
    m_lastActivity = m_windowStart = m_clock.Now();
    m_timer.setInterval(static_cast<int>(m_options.WatchdogInterval.count()));
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Check(); });
    m_timer.start();
}

void AttemptWatchdog::SetBase(int64_t bytes) {
    // Both counts move together, so the bytes already on disk cancel out of the first window's
    // difference.
    m_bytes = m_windowBytes = bytes;
}

void AttemptWatchdog::Record(int64_t bytes) {
    m_bytes = bytes;
    m_lastActivity = m_clock.Now();
}

void AttemptWatchdog::Check() {
    if (m_timeout) return;
    const auto now = m_clock.Now();
    if (now - m_lastActivity > m_options.SilenceLimit) {
        const auto seconds = duration_cast<std::chrono::seconds>(m_options.SilenceLimit).count();
        Fail(QStringLiteral("%1 sent nothing for %2 seconds.").arg(m_host).arg(seconds), false);
        return;
    }
    const auto window = duration_cast<milliseconds>(now - m_windowStart).count();
    if (window >= m_options.SlowWindow.count() && window > 0) {
        // Bytes per second from milliseconds: 120000 bytes in 30000 ms give 4000, which is under a
        // minimum of 8192 and is reported as 3 KB/s.
        const int64_t rate = (m_bytes - m_windowBytes) * 1000 / window;
        if (rate < m_options.MinimumBytesPerSecond) {
            Fail(QStringLiteral("%1 sent %2 KB/s.").arg(m_host).arg(rate / 1024), true);
            return;
        }
        m_windowStart = now;
        m_windowBytes = m_bytes;
    }
}

void AttemptWatchdog::Fail(const QString& message, bool tooSlow) {
    // Stored before the abort, so code that the abort runs can already read Timeout().
    m_timeout.emplace(message, tooSlow);
    m_timer.stop();
    if (m_abort) m_abort();
}

}  // namespace Lexiwand::Utils::Downloads
