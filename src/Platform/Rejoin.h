#pragma once
// Bringing a coroutine back to where it started. A task resumes its awaiter on the thread that
// finished it; a UI-thread coroutine awaiting a service that may finish elsewhere (the gateway,
// the local model) wraps that task in Rejoined and continues on the UI thread, with the result or
// the failure.

#include "Platform/ResumeContext.h"
#include "Platform/Task.h"

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>

namespace Lexiwand::Platform {

// Continues the awaiting coroutine in `context`: posted to its thread, at once when it has none.
struct ResumeIn {
    ResumeContext context;
    bool await_ready() const noexcept { return context.IsInline(); }
    void await_suspend(std::coroutine_handle<> handle) const { context.Resume(handle); }
    void await_resume() const noexcept {}
};

// Awaits `task`, then continues in the context of the thread that called Rejoined.
template <typename T>
Task<T> Rejoined(Task<T> task) {
    const ResumeContext context = ResumeContext::Current();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        co_await ResumeIn{context};
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<T> value;
        try {
            value.emplace(co_await task);
        } catch (...) {
            failure = std::current_exception();
        }
        co_await ResumeIn{context};
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*value);
    }
}

}  // namespace Lexiwand::Platform
