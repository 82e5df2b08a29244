#pragma once
// A long-running thread of its own that runs jobs one after another: generation blocks for
// seconds and must not hold a pool thread. An awaiting coroutine continues on its own thread when
// that runs an event loop, otherwise on a pool thread, never on this one (so the next job is never
// held up by a continuation).

#include "Platform/Task.h"
#include "Platform/Tasks.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Lexiwand::Utils::TranslateGemma {

class GenerationThread {
public:
    explicit GenerationThread(QString name);
    // Runs the queued jobs, then ends the thread. Destroyed on the thread itself (its last job
    // released the owner), it detaches instead.
    ~GenerationThread();
    GenerationThread(const GenerationThread&) = delete;
    GenerationThread& operator=(const GenerationThread&) = delete;

    template <typename R>
    Platform::Task<R> RunAsync(std::function<R()> fn) {
        Awaiter<R> awaiter{this, std::move(fn)};
        co_return co_await awaiter;
    }

private:
    template <typename R>
    struct Awaiter {
        GenerationThread* thread;
        std::function<R()> fn;
        std::shared_ptr<Platform::detail::Outcome<R>> outcome = std::make_shared<Platform::detail::Outcome<R>>();
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            const Platform::ResumeContext context = Platform::ResumeContext::Current();
            thread->Post([fn = std::move(fn), outcome = outcome, context, handle]() mutable {
                outcome->Capture(fn);
                fn = nullptr;  // release what the job held before the caller continues
                ResumeElsewhere(context, handle);
            });
        }
        R await_resume() { return outcome->Get(); }
    };

    // Shared with the thread, which may outlive this object when it is detached.
    struct Queue {
        std::mutex Mutex;
        std::condition_variable Wake;
        std::deque<std::function<void()>> Jobs;
        bool Stopping = false;
    };

    static void ResumeElsewhere(const Platform::ResumeContext& context, std::coroutine_handle<> handle);
    static void Run(std::shared_ptr<Queue> queue, QString name);
    void Post(std::function<void()> job);

    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
    std::thread m_thread;
};

}  // namespace Lexiwand::Utils::TranslateGemma
