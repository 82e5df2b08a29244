/*
 * Provides two clocks over the same kind of queue, a multimap sorted by due time. The system clock
 * has a thread that sleeps until the earliest entry is due, while the manual clock runs entries
 * inside Advance. Both take an entry out under their lock and run it outside, so a callback may
 * schedule more calls.
 */
#include "Platform/Clock.h"

#include "Platform/AlternateSignalStack.h"

#include <atomic>
#include <condition_variable>
#include <thread>
#include <vector>

namespace Lexiwand::Platform {

namespace {

// One entry of either clock's queue: a callback that runs at most once.
struct Call : ScheduledCall {
    explicit Call(std::function<void()> f) : fn(std::move(f)) {}
    std::function<void()> fn;
    // Run and Cancel both try to move this away from 0, and only the one that succeeds touches fn,
    // so the two can race without a further lock.
    std::atomic<int> state{0};  // 0 pending, 1 ran or running, 2 cancelled
    bool Cancel() override {
        int expected = 0;
        if (!state.compare_exchange_strong(expected, 2)) return false;
        // A cancelled call stays queued until it is due; what its function holds must not.
        std::function<void()> dropped = std::move(fn);
        fn = nullptr;
        return true;
    }
    void Run() {
        int expected = 0;
        if (state.compare_exchange_strong(expected, 1)) {
            auto f = std::move(fn);
            f();
        }
    }
};

// The process-wide timer thread behind IClock::System().
class SystemClock final : public IClock {
public:
    SystemClock() : m_thread([this] { Loop(); }) {}
    ~SystemClock() override {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        // Wakes the loop to see the flag. Calls still queued are dropped without running.
        m_wake.notify_all();
        m_thread.join();
    }
    SteadyTime Now() const override { return std::chrono::steady_clock::now(); }
    std::chrono::system_clock::time_point UtcNow() const override { return std::chrono::system_clock::now(); }
    ScheduledCallPtr Schedule(Duration delay, std::function<void()> fn) override {
        auto call = std::make_shared<Call>(std::move(fn));
        {
            std::lock_guard lock(m_mutex);
            m_queue.emplace(Now() + delay, call);
        }
        // The new call may be due before the one the thread is waiting for, so the loop has to
        // look at the front again.
        m_wake.notify_all();
        return call;
    }

private:
    void Loop() {
        AlternateSignalStack::EnsureForCurrentThread();
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_queue.empty()) {
                m_wake.wait(lock);
                continue;
            }
            auto due = m_queue.begin()->first;
            // Checked again after each wake-up, which may be spurious or caused by an earlier call
            // having been added.
            if (Now() < due) {
                m_wake.wait_until(lock, due);
                continue;
            }
            auto call = m_queue.begin()->second;
            m_queue.erase(m_queue.begin());
            // Saves the unlocking for a cancelled entry; one cancelled after this check is still
            // caught in Run.
            if (call->state.load() == 2) continue;
            lock.unlock();
            call->Run();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::multimap<SteadyTime, std::shared_ptr<Call>> m_queue;
    // Declared last so that the mutex, flag and queue exist before the thread starts using them.
    std::thread m_thread;
};

}  // namespace

IClock& IClock::System() {
    static SystemClock clock;
    return clock;
}

// Lets the header name the queue's element type without knowing Call, which exists only here.
struct ManualClock::Entry : Call {
    using Call::Call;
};

ManualClock::ManualClock()
    : m_now(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)),
      m_utc(std::chrono::sys_days{std::chrono::year{2026} / 1 / 1}) {}

SteadyTime ManualClock::Now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

std::chrono::system_clock::time_point ManualClock::UtcNow() const {
    std::lock_guard lock(m_mutex);
    return m_utc;
}

ScheduledCallPtr ManualClock::Schedule(Duration delay, std::function<void()> fn) {
    auto entry = std::make_shared<Entry>(std::move(fn));
    std::lock_guard lock(m_mutex);
    m_queue.emplace(m_now + delay, entry);
    return entry;
}

// Moves time from one due entry to the next instead of jumping. If a call due at 2 seconds
// schedules another 1 second later, Advance by 5 seconds runs them at 2 and 3 and then stops at 5.
void ManualClock::Advance(Duration by) {
    SteadyTime target;
    {
        std::lock_guard lock(m_mutex);
        target = m_now + by;
    }
    for (;;) {
        std::shared_ptr<Entry> next;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty() || m_queue.begin()->first > target) {
                m_utc += target - m_now;
                m_now = target;
                return;
            }
            auto due = m_queue.begin()->first;
            next = m_queue.begin()->second;
            m_queue.erase(m_queue.begin());
            // An entry that is already due runs without turning the clock back. Both times move by
            // the same amount and so stay in step.
            if (due > m_now) {
                m_utc += due - m_now;
                m_now = due;
            }
        }
        next->Run();
    }
}

// Cancelled entries stay queued until due, so the queue's size would count too many.
size_t ManualClock::PendingCount() const {
    std::lock_guard lock(m_mutex);
    size_t n = 0;
    for (auto& [due, e] : m_queue)
        if (e->state.load() == 0) ++n;
    return n;
}

}  // namespace Lexiwand::Platform
