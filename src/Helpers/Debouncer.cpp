/*
 * Each call schedules its action on the clock and cancels the one it displaces; when the delay
 * ends, the action moves to the global thread pool. A cancellation token follows it through both
 * stages, and the mutex guards only the swap of the current entry.
 */
#include "Helpers/Debouncer.h"

#include "Platform/AlternateSignalStack.h"
#include "Platform/CrashReporting.h"

#include <QThreadPool>

namespace Lexiwand::Helpers {

void Debouncer::Debounce(std::function<void()> action, Platform::Duration delay) {
    auto pending = std::make_shared<Pending>();
    Platform::CancellationToken token = pending->source.Token();
    pending->call = m_clock.Schedule(delay, [token, action = std::move(action)] {
        if (token.IsCancellationRequested()) return;
        QThreadPool::globalInstance()->start([token, action] {
            Platform::AlternateSignalStack::EnsureForCurrentThread();
            // Checked again because a newer call may cancel while this one waits for a pool
            // thread. An action already past this point runs to its end.
            if (token.IsCancellationRequested()) return;
            try {
                action();
            } catch (...) {
                Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("Debouncer"));
            }
        });
    });
    // The new entry is complete before it is published, and the old one is cancelled after the
    // lock is released.
    std::shared_ptr<Pending> previous;
    {
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_pending, pending);
    }
    if (previous) previous->Cancel();
}

void Debouncer::Dispose() {
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(m_mutex);
        pending = std::exchange(m_pending, nullptr);
    }
    if (pending) pending->Cancel();
}

}  // namespace Lexiwand::Helpers
