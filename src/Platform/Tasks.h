#pragma once
// Task helpers: pool work, delays, when-all, shared tasks, fire-and-forget and an async semaphore.
// Tasks start eagerly; a coroutine continues where ResumeContext says.

#include "Platform/AlternateSignalStack.h"
#include "Platform/CancellationToken.h"
#include "Platform/Clock.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/ResumeContext.h"
#include "Platform/Task.h"

#include <QAbstractEventDispatcher>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace Lexiwand::Platform {

namespace detail {
template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// Result slot shared by a producer and one or more awaiters.
template <typename T>
struct Outcome {
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    T Get() {
        if (error) std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>) return std::move(*value);
    }
    // Runs fn and keeps its result or its exception.
    template <typename Fn>
    void Capture(Fn& fn) noexcept {
        try {
            if constexpr (std::is_void_v<T>) {
                fn();
                value.emplace();
            } else {
                value.emplace(fn());
            }
        } catch (...) {
            error = std::current_exception();
        }
    }
};

template <typename R, typename Fn>
struct PoolAwaiter {
    Fn fn;
    std::shared_ptr<Outcome<R>> outcome = std::make_shared<Outcome<R>>();
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        auto context = ResumeContext::Current();
        QThreadPool::globalInstance()->start([fn = std::move(fn), outcome = outcome, context, handle]() mutable {
            AlternateSignalStack::EnsureForCurrentThread();
            outcome->Capture(fn);
            context.Resume(handle);
        });
    }
    R await_resume() { return outcome->Get(); }
};
}  // namespace detail

namespace detail {
// A task that awaits `awaiter` and gives its result.
template <typename R, typename Awaiter>
Task<R> AwaitInTask(Awaiter awaiter) {
    if constexpr (std::is_void_v<R>) {
        co_await awaiter;
    } else {
        R result = co_await awaiter;
        co_return std::move(result);
    }
}

template <typename R>
Task<R> RunOnPoolImpl(std::function<R()> fn) {
    return AwaitInTask<R>(PoolAwaiter<R, std::function<R()>>{std::move(fn)});
}
}  // namespace detail

// Runs fn on the global thread pool; the awaiting coroutine continues in its own context with fn's
// result, or fn's exception.
template <typename Fn, typename R = std::invoke_result_t<Fn>>
Task<R> RunOnPool(Fn fn) {
    return detail::RunOnPoolImpl<R>(std::function<R()>(std::move(fn)));
}

namespace detail {
// Starts fn on the pool and waits up to `wait` for it on the calling thread: work done by then
// continues the coroutine in place, with no trip through its thread's queue; slower work resumes
// it in its own context as RunOnPool does.
template <typename R, typename Fn>
struct BriefPoolAwaiter {
    struct Shared {
        Outcome<R> outcome;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool suspended = false;
    };
    Fn fn;
    std::chrono::microseconds wait;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        auto context = ResumeContext::Current();
        QThreadPool::globalInstance()->start([fn = std::move(fn), shared = shared, context, handle]() mutable {
            AlternateSignalStack::EnsureForCurrentThread();
            shared->outcome.Capture(fn);
            bool resume = false;
            {
                std::lock_guard lock(shared->mutex);
                shared->done = true;
                resume = shared->suspended;
            }
            shared->finished.notify_one();
            if (resume) context.Resume(handle);
        });
        std::unique_lock lock(shared->mutex);
        if (shared->finished.wait_for(lock, wait, [this] { return shared->done; })) return false;
        shared->suspended = true;
        return true;
    }
    R await_resume() { return shared->outcome.Get(); }
};

}  // namespace detail

// RunOnPool for work that is usually over within `wait` (well under a frame): the caller's thread
// waits that long for it and, when it is done, goes on at once instead of queueing behind the
// events that came in meanwhile.
template <typename Fn, typename R = std::invoke_result_t<Fn>>
Task<R> RunOnPoolWaitingBriefly(Fn fn, std::chrono::microseconds wait) {
    return detail::AwaitInTask<R>(detail::BriefPoolAwaiter<R, std::function<R()>>{std::function<R()>(std::move(fn)), wait});
}

// Completes after `delay` on `clock`; throws TaskCanceled as soon as `token` is cancelled.
Task<void> Delay(Duration delay, CancellationToken token = {}, IClock& clock = IClock::System());

// Blocks the calling thread (running a nested event loop where it has one) until the task is done,
// and returns its result or rethrows its failure. For tools, tests and shutdown paths only.
template <typename T>
T RunSync(Task<T>&& task);

// Awaits every task (they run concurrently, having started eagerly); rethrows the first failure in
// list order only after all of them have finished.
template <typename T>
Task<std::vector<T>> WhenAll(std::vector<Task<T>> tasks) {
    std::vector<T> results;
    results.reserve(tasks.size());
    std::exception_ptr first;
    for (auto& task : tasks) {
        try {
            results.push_back(co_await task);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
    co_return results;
}
Task<void> WhenAll(std::vector<Task<void>> tasks);

// Awaits the task without anyone waiting for it; a failure other than a cancellation is sent to
// crash reporting with `source` naming the place that started it.
void FireAndForget(Task<void>&& task, QString source);

// A task many coroutines can await; each gets a copy of the result (or the failure).
template <typename T>
class SharedTask {
public:
    SharedTask() = default;
    explicit SharedTask(Task<T>&& task) : m_state(std::make_shared<State>()) { Drive(m_state, std::move(task)); }

    bool IsValid() const { return m_state != nullptr; }
    // Whether both handles stand for the same underlying task.
    bool operator==(const SharedTask& other) const { return m_state == other.m_state; }
    bool IsCompleted() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->done;
    }

    // Runs fn once the task has completed: at once on this thread when it already has, otherwise
    // on the thread that completes it. Keep fn short.
    void OnCompleted(std::function<void()> fn) const {
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->done) {
                m_state->callbacks.push_back(std::move(fn));
                return;
            }
        }
        fn();
    }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<typename SharedTask::State> state;
            bool await_ready() const {
                std::lock_guard lock(state->mutex);
                return state->done;
            }
            bool await_suspend(std::coroutine_handle<> handle) {
                std::lock_guard lock(state->mutex);
                if (state->done) return false;
                state->waiters.emplace_back(handle, ResumeContext::Current());
                return true;
            }
            T await_resume() {
                std::lock_guard lock(state->mutex);
                if (state->outcome.error) std::rethrow_exception(state->outcome.error);
                if constexpr (!std::is_void_v<T>) return *state->outcome.value;
            }
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        std::mutex mutex;
        bool done = false;
        detail::Outcome<T> outcome;
        std::vector<std::pair<std::coroutine_handle<>, ResumeContext>> waiters;
        std::vector<std::function<void()>> callbacks;
    };

    static Task<void> Drive(std::shared_ptr<State> state, Task<T> task) {
        detail::Outcome<T> outcome;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                outcome.value.emplace();
            } else {
                outcome.value.emplace(co_await task);
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        std::vector<std::pair<std::coroutine_handle<>, ResumeContext>> waiters;
        std::vector<std::function<void()>> callbacks;
        {
            std::lock_guard lock(state->mutex);
            state->outcome = std::move(outcome);
            state->done = true;
            waiters.swap(state->waiters);
            callbacks.swap(state->callbacks);
        }
        for (auto& [handle, context] : waiters) context.Resume(handle);
        for (auto& callback : callbacks) callback();
    }

    std::shared_ptr<State> m_state;
};

namespace detail {
// Hand-over between an awaiter's await_suspend and whoever completes what it waits for, which may
// happen on another thread, or on this one before await_suspend has returned. Whichever arrives
// second continues the coroutine: the completer resumes it in its context, or await_suspend
// declines to suspend. So nobody resumes a coroutine that is still inside await_suspend, and no
// lock is held while it runs.
struct Rendezvous {
    std::coroutine_handle<> handle;
    ResumeContext context;
    std::atomic<int> arrivals{0};

    // Before registering anything that may complete: where to continue.
    void Prepare(std::coroutine_handle<> h) {
        handle = h;
        context = ResumeContext::Current();
    }
    // Last step of await_suspend; its result is await_suspend's.
    bool Suspend() { return arrivals.fetch_add(1, std::memory_order_acq_rel) == 0; }
    // Called once, by the one party that completes the wait.
    void Complete() {
        if (arrivals.fetch_add(1, std::memory_order_acq_rel) == 1) context.Resume(handle);
    }
};

// Events racing to end one wait (a completion, a timeout, a cancellation): the first to Finish()
// sets the outcome and continues the coroutine; later ones do nothing.
struct FirstOf {
    Rendezvous rendezvous;
    std::atomic<bool> finished{false};
    bool outcome = false;  // written by the winner before it continues the coroutine

    void Finish(bool value) {
        if (finished.exchange(true)) return;
        outcome = value;
        rendezvous.Complete();
    }
};

// WaitForCompletion's race: outcome true when the task completed first.
struct FirstOfState : FirstOf {
    std::mutex mutex;  // guards timer
    ScheduledCallPtr timer;

    void CancelTimer() {
        ScheduledCallPtr pending;
        {
            std::lock_guard lock(mutex);
            pending = std::move(timer);
        }
        // Cancelling drops the timer's function, and with it the reference it holds to this state.
        if (pending) pending->Cancel();
    }
};
}  // namespace detail

// Waits until the task has completed (true) or `timeout` has passed (false), whichever comes first.
// The task goes on either way; its result or failure is read by awaiting it afterwards.
namespace detail {
// Awaits a FirstOfState: the outcome of whoever finished it first, or false once `timeout` has passed
// first. arm, run before the timer is set, registers what may finish the state.
struct TimedFirstOfAwaiter {
    std::shared_ptr<FirstOfState> state;
    IClock& clock;
    Duration timeout;
    std::function<void(const std::shared_ptr<FirstOfState>&)> arm;

    bool await_ready() const { return state->finished.load(); }
    bool await_suspend(std::coroutine_handle<> handle) {
        // Once a completion is registered the coroutine may go on (and this awaiter be destroyed)
        // on another thread: use locals only.
        auto s = state;
        IClock& c = clock;
        const Duration wait = timeout;
        auto armNow = std::move(arm);
        s->rendezvous.Prepare(handle);
        if (armNow) armNow(s);
        if (!s->finished.load()) {
            auto timer = c.Schedule(wait, [s] { s->Finish(false); });
            std::lock_guard lock(s->mutex);
            s->timer = std::move(timer);
        }
        return s->rendezvous.Suspend();
    }
    bool await_resume() {
        state->CancelTimer();
        return state->outcome;
    }
};
}  // namespace detail

template <typename T>
Task<bool> WaitForCompletion(SharedTask<T> task, Duration timeout, IClock& clock = IClock::System()) {
    if (task.IsCompleted()) co_return true;
    detail::TimedFirstOfAwaiter awaiter{std::make_shared<detail::FirstOfState>(), clock, timeout,
                                        [task](const std::shared_ptr<detail::FirstOfState>& s) {
                                            task.OnCompleted([s] { s->Finish(true); });
                                        }};
    const bool completed = co_await awaiter;
    co_return completed;
}

// A counting semaphore whose waiters are served first come, first served.
class AsyncSemaphore {
public:
    explicit AsyncSemaphore(int initialCount);
    ~AsyncSemaphore();
    AsyncSemaphore(const AsyncSemaphore&) = delete;
    AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

    // Takes one slot, waiting in line when none is free; throws TaskCanceled when the token is
    // cancelled while waiting (the slot is then not taken).
    Task<void> WaitAsync(CancellationToken token = {});
    // Takes a slot only when one is free now.
    bool TryWait();
    // Gives a slot back; the longest waiter gets it.
    void Release();
    int CurrentCount() const;

    // Internal state, shared with pending waits so that they outlive the semaphore safely.
    struct Waiter;
    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

// Holds a slot of an AsyncSemaphore until destroyed.
class SemaphoreLock {
public:
    explicit SemaphoreLock(AsyncSemaphore& semaphore) : m_semaphore(&semaphore) {}
    SemaphoreLock(SemaphoreLock&& other) noexcept : m_semaphore(std::exchange(other.m_semaphore, nullptr)) {}
    SemaphoreLock(const SemaphoreLock&) = delete;
    SemaphoreLock& operator=(const SemaphoreLock&) = delete;
    ~SemaphoreLock() {
        if (m_semaphore) m_semaphore->Release();
    }

private:
    AsyncSemaphore* m_semaphore;
};

// ---- implementation of RunSync ----
namespace detail {
// Completion flag of RunSync: set by whatever thread finishes the task, which then wakes the waiting
// thread's event loop (or its sleep) so it notices at once.
struct SyncDone {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    QAbstractEventDispatcher* dispatcher = nullptr;
    void Set();
};
void RunUntil(const std::shared_ptr<SyncDone>& done);

template <typename T>
Task<void> Collect(Task<T> task, std::shared_ptr<Outcome<T>> outcome, std::shared_ptr<SyncDone> done) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value.emplace();
        } else {
            outcome->value.emplace(co_await task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    done->Set();
}
}  // namespace detail

template <typename T>
T RunSync(Task<T>&& task) {
    auto outcome = std::make_shared<detail::Outcome<T>>();
    auto done = std::make_shared<detail::SyncDone>();
    done->dispatcher = QAbstractEventDispatcher::instance();
    detail::Collect<T>(std::move(task), outcome, done);
    detail::RunUntil(done);
    return outcome->Get();
}

}  // namespace Lexiwand::Platform
