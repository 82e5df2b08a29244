#pragma once
// Runs only the last action of a burst, `delay` after the last call, on a pool thread. Safe to call
// from any thread; actions that touch the UI must post to the UI thread themselves.

#include "Platform/CancellationToken.h"
#include "Platform/Clock.h"

#include <functional>
#include <memory>
#include <mutex>

namespace Lexiwand::Helpers {

class Debouncer {
public:
    explicit Debouncer(Platform::IClock& clock = Platform::IClock::System()) : m_clock(clock) {}
    // Destruction cancels what is scheduled, as Dispose does.
    ~Debouncer() { Dispose(); }
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    // Cancels the action scheduled before and schedules this one. An exception from the action is
    // sent to crash reporting.
    void Debounce(std::function<void()> action, Platform::Duration delay);
    // Cancels the scheduled action. The debouncer stays usable.
    void Dispose();

private:
    Platform::IClock& m_clock;
    std::mutex m_mutex;
    struct Pending {
        Platform::CancellationTokenSource source;
        Platform::ScheduledCallPtr call;
        void Cancel() {
            source.Cancel();
            if (call) call->Cancel();
        }
    };
    std::shared_ptr<Pending> m_pending;
};

}  // namespace Lexiwand::Helpers
