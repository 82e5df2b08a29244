#pragma once
// The clock and timer seam: every timeout, debounce, expiry and retry asks an IClock, so tests can
// drive time with a ManualClock instead of sleeping.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace Lexiwand::Platform {

using SteadyTime = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// A call scheduled on a clock. Cancel() returns true when it prevented the call from running.
class ScheduledCall {
public:
    virtual ~ScheduledCall() = default;
    virtual bool Cancel() = 0;
};
using ScheduledCallPtr = std::shared_ptr<ScheduledCall>;

class IClock {
public:
    virtual ~IClock() = default;
    // Monotonic time: the only time intervals are measured with.
    virtual SteadyTime Now() const = 0;
    // Wall-clock time in UTC, for time stamps only.
    virtual std::chrono::system_clock::time_point UtcNow() const = 0;
    // Runs fn once, delay from now. The system clock runs it on its timer thread (keep it short and
    // hand longer work to the pool); a ManualClock runs it inside Advance().
    virtual ScheduledCallPtr Schedule(Duration delay, std::function<void()> fn) = 0;

    // The real clock; lives for the whole process.
    static IClock& System();
};

// A clock that moves only when told to. Thread-safe; callbacks run on the thread calling Advance(),
// in due order, outside the clock's lock.
class ManualClock : public IClock {
public:
    ManualClock();
    SteadyTime Now() const override;
    std::chrono::system_clock::time_point UtcNow() const override;
    ScheduledCallPtr Schedule(Duration delay, std::function<void()> fn) override;
    void Advance(Duration by);
    // Number of scheduled calls not yet run or cancelled.
    size_t PendingCount() const;

private:
    struct Entry;
    mutable std::mutex m_mutex;
    SteadyTime m_now;
    std::chrono::system_clock::time_point m_utc;
    std::multimap<SteadyTime, std::shared_ptr<Entry>> m_queue;
};

}  // namespace Lexiwand::Platform
