/*
 * Lets coroutines wait for a timer, a group of tasks or a semaphore slot, and lets a plain thread
 * block until a task is done. The delay and the semaphore share one pattern: await_suspend
 * prepares a rendezvous, makes the wait known to whatever may end it, and calls Suspend() last. An
 * atomic step picks a single winner between the normal end and a cancellation, and that winner
 * calls Complete(). await_resume then drops the token registration and turns a cancellation into
 * TaskCanceled.
 */
#include "Platform/Tasks.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>
#include <thread>

namespace Lexiwand::Platform {

namespace {

// The delay's race: outcome true when the token was cancelled first.
struct DelayState : detail::FirstOf {
    std::mutex mutex;  // guards timer and registration
    ScheduledCallPtr timer;
    CancellationRegistration registration;

    // Drops the timer's function and the token's callback, and with them their references to
    // this state. Never called with the lock held by a callback: both run outside it.
    void Release() {
        ScheduledCallPtr pendingTimer;
        CancellationRegistration pendingRegistration;
        {
            std::lock_guard lock(mutex);
            pendingTimer = std::move(timer);
            pendingRegistration = std::move(registration);
        }
        pendingRegistration.Dispose();
        if (pendingTimer) pendingTimer->Cancel();
    }
};

struct DelayAwaiter {
    Duration delay;
    CancellationToken token;
    IClock& clock;
    std::shared_ptr<DelayState> state = std::make_shared<DelayState>();

    bool await_ready() const { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        // Once the timer or the token may fire, the coroutine may go on (and this awaiter be
        // destroyed) on another thread: use locals only.
        auto s = state;
        CancellationToken t = token;
        IClock& c = clock;
        const Duration wait = delay;
        s->rendezvous.Prepare(handle);
        auto registration = t.Register([s] { s->Finish(true); });
        ScheduledCallPtr timer;
        // When the cancellation callback has already won the race, no timer is started.
        if (!s->finished.load()) timer = c.Schedule(wait, [s] { s->Finish(false); });
        {
            // This store must come before Suspend(): the coroutine cannot continue until then, so
            // Release() in await_resume finds both objects even if one has already fired.
            std::lock_guard lock(s->mutex);
            s->registration = std::move(registration);
            s->timer = std::move(timer);
        }
        return s->rendezvous.Suspend();
    }
    void await_resume() {
        state->Release();
        if (state->outcome) throw TaskCanceled(QStringLiteral("A task was canceled."));
    }
};

// Takes the task and source by value, so both live in this coroutine's frame until the work ends.
Task<void> Forget(Task<void> task, QString source) {
    try {
        co_await task;
    } catch (const OperationCanceled&) {
        // Cancellation is how such work is stopped; nothing was lost.
    } catch (...) {
        CrashReporting::CaptureException(std::current_exception(), source);
    }
}

}  // namespace

// The check runs inside the coroutine, so a token that is already cancelled throws where the task
// is awaited, not where Delay is called.
Task<void> Delay(Duration delay, CancellationToken token, IClock& clock) {
    if (token.IsCancellationRequested()) throw TaskCanceled(QStringLiteral("A task was canceled."));
    DelayAwaiter awaiter{delay, token, clock};
    co_await awaiter;
}

Task<void> WhenAll(std::vector<Task<void>> tasks) {
    std::exception_ptr first;
    for (auto& task : tasks) {
        try {
            co_await task;
        } catch (...) {
            // List order decides, not time: if the third task fails before the second, the
            // second's exception is still the one rethrown. A cancellation counts as a failure
            // here.
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

void FireAndForget(Task<void>&& task, QString source) {
    // The returned task is dropped at once; its coroutine runs on and frees its own frame at the
    // end.
    Forget(std::move(task), std::move(source));
}

namespace detail {
void SyncDone::Set() {
    QAbstractEventDispatcher* wake = nullptr;
    {
        // Setting the flag under the mutex keeps a waiter that has just tested it from going to
        // sleep and missing the notification.
        std::lock_guard lock(mutex);
        done = true;
        wake = dispatcher;
    }
    changed.notify_all();
    if (wake) wake->wakeUp();
}

void RunUntil(const std::shared_ptr<SyncDone>& state) {
    auto isDone = [&] {
        std::lock_guard lock(state->mutex);
        return state->done;
    };
    // A thread without an event dispatcher sleeps on the condition variable; the predicate covers
    // a Set() that came before the wait.
    if (!state->dispatcher) {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->done; });
        return;
    }
    // Other events are handled while waiting, so the caller's objects may be re-entered. The
    // wakeUp() in Set() ends a blocked processEvents, and the flag is then tested again.
    QEventLoop loop;
    while (!isDone()) loop.processEvents(QEventLoop::WaitForMoreEvents);
}
}  // namespace detail

// ---- AsyncSemaphore ----

struct AsyncSemaphore::Waiter {
    detail::Rendezvous rendezvous;
    // A queued waiter leaves 0 by compare-exchange, so a grant and a cancellation cannot both
    // succeed.
    std::atomic<int> state{0};  // 0 waiting, 1 granted, 2 cancelled
    std::mutex mutex;           // guards registration
    CancellationRegistration registration;
};

struct AsyncSemaphore::Impl {
    std::mutex mutex;
    // Free slots. Release() raises it only after finding no live waiter, so a positive count goes
    // with an empty queue.
    int count;
    std::deque<std::shared_ptr<Waiter>> queue;
};

namespace {
struct SemaphoreAwaiter {
    std::shared_ptr<AsyncSemaphore::Impl> impl;
    CancellationToken token;
    std::shared_ptr<AsyncSemaphore::Waiter> waiter = std::make_shared<AsyncSemaphore::Waiter>();

    bool await_ready() {
        std::lock_guard lock(impl->mutex);
        if (impl->count > 0 && impl->queue.empty()) {
            --impl->count;
            waiter->state = 1;
            return true;
        }
        return false;
    }
    bool await_suspend(std::coroutine_handle<> handle) {
        // Once queued, the coroutine may go on (and this awaiter be destroyed) on another thread:
        // use locals only.
        auto w = waiter;
        auto i = impl;
        CancellationToken t = token;
        w->rendezvous.Prepare(handle);
        {
            std::lock_guard lock(i->mutex);
            // Tested again because a slot may have come free since await_ready(), when Release()
            // found nobody in line. Without this the waiter would queue beside a free slot until
            // another Release().
            if (i->count > 0 && i->queue.empty()) {
                --i->count;
                w->state = 1;
                return false;
            }
            i->queue.push_back(w);
        }
        std::weak_ptr<AsyncSemaphore::Impl> weakImpl = i;
        auto registration = t.Register([weakImpl, w] {
            int expected = 0;
            // If the grant came first, the wait succeeds and keeps its slot even though the token
            // is cancelled.
            if (!w->state.compare_exchange_strong(expected, 2)) return;
            if (auto live = weakImpl.lock()) {
                std::lock_guard guard(live->mutex);
                // Release() may already have popped this waiter and passed over it; then there is
                // nothing to erase.
                std::erase(live->queue, w);
            }
            w->rendezvous.Complete();
        });
        {
            std::lock_guard lock(w->mutex);
            w->registration = std::move(registration);
        }
        return w->rendezvous.Suspend();
    }
    void await_resume() {
        CancellationRegistration registration;
        {
            std::lock_guard lock(waiter->mutex);
            registration = std::move(waiter->registration);
        }
        registration.Dispose();
        if (waiter->state.load() == 2) throw TaskCanceled(QStringLiteral("A task was canceled."));
    }
};
}  // namespace

AsyncSemaphore::AsyncSemaphore(int initialCount) : m_impl(std::make_shared<Impl>()) { m_impl->count = initialCount; }

AsyncSemaphore::~AsyncSemaphore() = default;

Task<void> AsyncSemaphore::WaitAsync(CancellationToken token) {
    // A token cancelled beforehand throws even when a slot is free, and takes none.
    if (token.IsCancellationRequested()) throw TaskCanceled(QStringLiteral("A task was canceled."));
    SemaphoreAwaiter awaiter{m_impl, token};
    co_await awaiter;
}

bool AsyncSemaphore::TryWait() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->count > 0 && m_impl->queue.empty()) {
        --m_impl->count;
        return true;
    }
    return false;
}

void AsyncSemaphore::Release() {
    std::shared_ptr<Waiter> next;
    {
        std::lock_guard lock(m_impl->mutex);
        while (!m_impl->queue.empty()) {
            auto candidate = m_impl->queue.front();
            m_impl->queue.pop_front();
            int expected = 0;
            // The slot passes straight to the waiter and count stays unchanged. With count 0 and a
            // cancelled A ahead of a waiting B, A is dropped and B is granted; with A alone, count
            // becomes 1.
            if (candidate->state.compare_exchange_strong(expected, 1)) {
                next = candidate;
                break;
            }
        }
        if (!next) ++m_impl->count;
    }
    // Called after the lock is released, since the resumed coroutine may use this semaphore again
    // and the mutex is not recursive.
    if (next) next->rendezvous.Complete();
}

// A snapshot that may be outdated on return; it does not tell how many are waiting.
int AsyncSemaphore::CurrentCount() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->count;
}

}  // namespace Lexiwand::Platform
