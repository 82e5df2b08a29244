#pragma once
// The result of a coroutine (every …Async method returns one). It starts at once, is awaited at
// most once, and may finish on one thread while another thread awaits it: the hand-over of the
// awaiting coroutine is one atomic exchange, so a finish that races an await never loses the
// awaiter (QCoro's own task keeps its awaiters in an unguarded vector, and does). Dropping a task
// that still runs lets it run to its end. Inside such a coroutine, Qt objects QCoro knows how to
// await (replies, futures, timers) can be awaited directly, as in QCoro's own tasks.

#include <QCoro/QCoroTask>

#include <atomic>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace Lexiwand::Platform {

template <typename T = void>
class Task;

namespace detail {

template <typename U>
concept HasQtAwaiter = requires { typename QCoro::detail::awaiter_type<std::remove_cvref_t<U>>::type; };

class TaskPromiseBase {
public:
    std::suspend_never initial_suspend() const noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> finished) noexcept {
            TaskPromiseBase& promise = finished.promise();
            void* awaiting = promise.m_state.exchange(DoneMarker(), std::memory_order_acq_rel);
            // The task object may be gone (a dropped task): then the frame is ours to free. Never
            // touched again after the release.
            if (promise.Release()) finished.destroy();
            if (awaiting) return std::coroutine_handle<>::from_address(awaiting);
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { m_error = std::current_exception(); }

    template <typename U>
        requires HasQtAwaiter<U>
    auto await_transform(U&& value) {
        return QCoro::detail::awaiter_type_t<std::remove_cvref_t<U>>{value};
    }
    template <typename U>
        requires(!HasQtAwaiter<U>)
    U&& await_transform(U&& awaitable) noexcept {
        return std::forward<U>(awaitable);
    }

    // Hands over the awaiting coroutine; false when the task has already finished (the awaiter
    // then goes on at once).
    bool SetContinuation(std::coroutine_handle<> awaiting) noexcept {
        void* expected = nullptr;
        return m_state.compare_exchange_strong(expected, awaiting.address(), std::memory_order_acq_rel,
                                               std::memory_order_acquire);
    }
    bool IsDone() const noexcept { return m_state.load(std::memory_order_acquire) == DoneMarker(); }
    // Drops one of the two owners (the task object, the running coroutine); true for the last.
    bool Release() noexcept { return m_owners.fetch_sub(1, std::memory_order_acq_rel) == 1; }

protected:
    void RethrowFailure() const {
        if (m_error) std::rethrow_exception(m_error);
    }

private:
    static void* DoneMarker() noexcept {
        static char marker;
        return &marker;
    }

    std::exception_ptr m_error;
    // Null while running unawaited, the awaiting coroutine's address, or DoneMarker() once finished.
    std::atomic<void*> m_state{nullptr};
    std::atomic<int> m_owners{2};
};

template <typename T>
class TaskPromise : public TaskPromiseBase {
public:
    template <typename U>
    void return_value(U&& value) {
        m_value.emplace(std::forward<U>(value));
    }
    T Result() {
        RethrowFailure();
        return std::move(*m_value);
    }

private:
    std::optional<T> m_value;
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
public:
    void return_void() noexcept {}
    void Result() { RethrowFailure(); }
};

}  // namespace detail

template <typename T>
class Task {
public:
    struct promise_type : detail::TaskPromise<T> {
        Task get_return_object() noexcept { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };

    Task() = default;
    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    // Whether the coroutine has finished (an empty task counts as finished).
    bool isReady() const noexcept { return !m_handle || m_handle.promise().IsDone(); }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::coroutine_handle<promise_type> handle;
            bool await_ready() const noexcept { return handle.promise().IsDone(); }
            bool await_suspend(std::coroutine_handle<> awaiting) noexcept {
                return handle.promise().SetContinuation(awaiting);
            }
            T await_resume() { return handle.promise().Result(); }
        };
        return Awaiter{m_handle};
    }

private:
    explicit Task(std::coroutine_handle<promise_type> handle) noexcept : m_handle(handle) {}
    void Reset() noexcept {
        if (m_handle && m_handle.promise().Release()) m_handle.destroy();
        m_handle = {};
    }

    std::coroutine_handle<promise_type> m_handle;
};

}  // namespace Lexiwand::Platform
