// Where coroutines continue after each awaitable, from each kind of caller thread: back on the UI
// thread for a coroutine started there, otherwise in place on the thread that completed the wait
// (never posted to a thread whose event loop nobody runs).
#include "Platform/Tasks.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>
#include <future>
#include <thread>

using namespace Lexiwand::Platform;
using Lexiwand::Testing::WaitUntil;
using namespace std::chrono_literals;

namespace {
using ThreadId = std::thread::id;

// What one run saw: the thread it started on, the one it continued on, and the threads that
// completed what it awaited.
struct Trace {
    std::mutex mutex;
    ThreadId started;
    ThreadId resumed;
    std::vector<ThreadId> completers;
    QString failure;
    std::atomic<bool> done{false};
    std::shared_ptr<AsyncSemaphore> semaphore = std::make_shared<AsyncSemaphore>(0);

    void AddCompleter() {
        std::lock_guard lock(mutex);
        completers.push_back(std::this_thread::get_id());
    }
    void Finish(QString problem = {}) {
        {
            std::lock_guard lock(mutex);
            resumed = std::this_thread::get_id();
            failure = std::move(problem);
        }
        done = true;
    }
};
using TracePtr = std::shared_ptr<Trace>;

ThreadId TimerThread() {
    static const ThreadId id = [] {
        std::promise<ThreadId> seen;
        auto call = IClock::System().Schedule(0ms, [&seen] { seen.set_value(std::this_thread::get_id()); });
        return seen.get_future().get();
    }();
    return id;
}

// Two hops: the second starts on the thread the first one left the coroutine on.
Task<void> AwaitRunOnPool(TracePtr trace) {
    auto record = [trace] {
        trace->AddCompleter();
        return 1;
    };
    const int sum = co_await RunOnPool(record) + co_await RunOnPool(record);
    trace->Finish(sum == 2 ? QString() : QStringLiteral("wrong results"));
}

// Work over within the wait goes on in place; slower work resumes as RunOnPool does.
Task<void> AwaitBriefPoolWork(TracePtr trace) {
    const int fast = co_await RunOnPoolWaitingBriefly([trace] {
        trace->AddCompleter();
        return 1;
    }, 500ms);
    const int slow = co_await RunOnPoolWaitingBriefly([trace] {
        std::this_thread::sleep_for(30ms);
        trace->AddCompleter();
        return 2;
    }, 1ms);
    trace->Finish(fast + slow == 3 ? QString() : QStringLiteral("wrong results"));
}

Task<void> AwaitDelay(TracePtr trace) {
    {
        std::lock_guard lock(trace->mutex);
        trace->completers.push_back(TimerThread());
    }
    co_await Delay(5ms);
    trace->Finish();
}

Task<void> AwaitWhenAll(TracePtr trace) {
    std::vector<Task<int>> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(RunOnPool([trace, i] {
            trace->AddCompleter();
            return i;
        }));
    const auto results = co_await WhenAll(std::move(tasks));
    trace->Finish(results == std::vector<int>{0, 1, 2} ? QString() : QStringLiteral("wrong results"));
}

Task<int> Produce(TracePtr trace) {
    co_await RunOnPool([trace] { trace->AddCompleter(); });
    co_return 7;
}

Task<void> AwaitSharedTask(TracePtr trace) {
    SharedTask<int> shared(Produce(trace));
    const bool completed = co_await WaitForCompletion(shared, 10s);
    const int value = co_await shared;
    trace->Finish(completed && value == 7 ? QString() : QStringLiteral("timed out or wrong value"));
}

Task<void> AwaitSemaphore(TracePtr trace) {
    QThreadPool::globalInstance()->start([trace] {
        std::this_thread::sleep_for(5ms);
        trace->AddCompleter();
        trace->semaphore->Release();
    });
    co_await trace->semaphore->WaitAsync();
    trace->Finish();
}

Task<void> Start(Task<void> (*scenario)(TracePtr), TracePtr trace) {
    trace->started = std::this_thread::get_id();
    return scenario(trace);
}

enum class Caller { UiThread, PoolThread, PlainThread };
}  // namespace

TEST(ResumeRules, EveryAwaitableCompletesOnTheThreadTheRuleNames) {
    const ThreadId ui = std::this_thread::get_id();
    TimerThread();
    const struct {
        const char* name;
        Task<void> (*scenario)(TracePtr);
    } awaitables[] = {
        {"RunOnPool", AwaitRunOnPool},
        {"RunOnPoolWaitingBriefly", AwaitBriefPoolWork},
        {"Delay", AwaitDelay},
        {"WhenAll", AwaitWhenAll},
        {"SharedTask+WaitForCompletion", AwaitSharedTask},
        {"AsyncSemaphore", AwaitSemaphore},
    };
    const struct {
        const char* name;
        Caller caller;
    } callers[] = {{"UI thread", Caller::UiThread}, {"pool thread", Caller::PoolThread}, {"std::thread", Caller::PlainThread}};

    for (const auto& caller : callers) {
        for (const auto& awaitable : awaitables) {
            SCOPED_TRACE(std::string(caller.name) + " awaits " + awaitable.name);
            auto trace = std::make_shared<Trace>();
            std::optional<Task<void>> kept;
            switch (caller.caller) {
            case Caller::UiThread: kept.emplace(Start(awaitable.scenario, trace)); break;
            case Caller::PoolThread:
                QThreadPool::globalInstance()->start([scenario = awaitable.scenario, trace] { Start(scenario, trace); });
                break;
            case Caller::PlainThread: std::thread([scenario = awaitable.scenario, trace] { Start(scenario, trace); }).join(); break;
            }
            ASSERT_TRUE(WaitUntil([&] { return trace->done.load(); }, 5000)) << "never completed";
            std::lock_guard lock(trace->mutex);
            EXPECT_EQ(trace->failure, QString());
            if (caller.caller == Caller::UiThread) {
                EXPECT_EQ(trace->resumed, ui);
            } else {
                EXPECT_NE(trace->resumed, ui);
                // In place: on the thread that completed the wait, or still on the caller when the
                // wait was already over.
                const bool inPlace = trace->resumed == trace->started ||
                                     std::find(trace->completers.begin(), trace->completers.end(), trace->resumed) !=
                                         trace->completers.end();
                EXPECT_TRUE(inPlace);
            }
        }
    }
}

TEST(ResumeRules, ARegisteredThreadGetsItsCoroutinesBack) {
    // A thread running its own Qt event loop, as the owning thread of a device would.
    ThreadId loopThread, resumedOn;
    std::thread owner([&] {
        ResumeContext::RegisterCurrentThread();
        loopThread = std::this_thread::get_id();
        QEventLoop loop;
        auto body = [&]() -> Task<void> {
            co_await RunOnPool([] {});
            resumedOn = std::this_thread::get_id();
            loop.quit();
        };
        auto task = body();
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        // Delivers a continuation still queued while the loop is alive.
        ResumeContext::UnregisterCurrentThread();
    });
    owner.join();
    EXPECT_EQ(resumedOn, loopThread);
}

TEST(ResumeRules, WaitForCompletionRacingTheCompletionNeverDeadlocks) {
    // The shared task finishes on a pool thread while the waiter is registering: repeated so that
    // every interleaving comes up.
    constexpr int kRounds = 20000;
    auto finished = std::make_shared<std::atomic<int>>(0);
    std::thread waiter([finished] {
        for (int i = 0; i < kRounds; ++i) {
            SharedTask<int> shared(RunOnPool([] { return 1; }));
            if (!RunSync(WaitForCompletion(shared, 30s))) return;
            finished->fetch_add(1);
        }
    });
    const bool all = WaitUntil([&] { return finished->load() == kRounds; }, 120000);
    if (all) waiter.join();
    else waiter.detach();  // stuck for good; the process ends with the test run
    EXPECT_EQ(finished->load(), kRounds);
}
