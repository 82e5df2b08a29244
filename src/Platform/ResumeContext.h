#pragma once
// Where a suspended coroutine continues. A continuation is posted back only to a thread whose event
// loop somebody runs: the application's (UI) thread, and threads that registered themselves while
// they run a loop. Everywhere else (pool threads, plain std::threads, the timer thread) it runs in
// place on the thread that completes the awaitable. Pool threads have an event dispatcher in Qt 6,
// but nobody runs it, so a post there would never be delivered.

#include <coroutine>
#include <functional>
#include <memory>

namespace Lexiwand::Platform {

class ResumeContext {
public:
    // The context of the calling thread.
    static ResumeContext Current();
    // Runs fn in this context: posted to the captured thread, or inline when there is none (or its
    // thread has stopped serving posts).
    void Post(std::function<void()> fn) const;
    void Resume(std::coroutine_handle<> handle) const {
        Post([handle] { handle.resume(); });
    }
    bool IsInline() const;

    // Marks the calling thread as one that runs a Qt event loop until the matching
    // UnregisterCurrentThread(), so coroutines suspended on it come back to it. Call it from the
    // thread itself, before its loop starts; unregister before the loop ends: posts still queued
    // are delivered then, later ones run in place.
    static void RegisterCurrentThread();
    static void UnregisterCurrentThread();

    // Registers the calling thread for as long as it lives.
    class ThreadRegistration {
    public:
        ThreadRegistration() { RegisterCurrentThread(); }
        ~ThreadRegistration() { UnregisterCurrentThread(); }
        ThreadRegistration(const ThreadRegistration&) = delete;
        ThreadRegistration& operator=(const ThreadRegistration&) = delete;
    };

    struct Target;

private:
    std::shared_ptr<Target> m_target;
};

}  // namespace Lexiwand::Platform
