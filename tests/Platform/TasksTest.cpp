/*
 * Drives coroutine tasks, pool work, shared results, semaphores and delays from the test's own
 * thread, often by building a task and passing it to RunSync, which returns the value or rethrows
 * the failure. Tests that look at a half-finished state start the coroutine first, check a flag or
 * vector it captures by reference, then let it go on and poll with WaitUntil. A semaphore with
 * zero slots serves as a gate that holds a coroutine at a known point, and a ManualClock replaces
 * real time where a deadline must be exact.
 */
#include "Platform/Tasks.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QThread>

using namespace Lexiwand::Platform;
using Lexiwand::Testing::WaitUntil;
using namespace std::chrono_literals;

namespace {
// The SharedTask comes in by value, so each caller's coroutine frame keeps its own handle while
// suspended; the vector is a plain pointer and must outlive the task. The id is pushed after the
// await, so a caller that gets an exception leaves no entry.
Task<int> Answer(SharedTask<int> shared, std::vector<int>* order, int id) {
    int value = co_await shared;
    order->push_back(id);
    co_return value;
}

Task<int> SlowValue(AsyncSemaphore* gate, int value) {
    co_await gate->WaitAsync();
    // The wait above has already taken the slot; the lock only gives it back when the coroutine
    // ends. Built before the wait, it would release a slot that was never taken if the wait threw.
    SemaphoreLock held(*gate);
    co_return value;
}
}  // namespace

TEST(Tasks, RunOnPoolRunsElsewhereAndReturnsToTheCallingThread) {
    QThread* main = QThread::currentThread();
    // A capturing lambda coroutine must outlive its task: name it, never call a temporary.
    auto body = [&]() -> Task<std::pair<bool, bool>> {
        QThread* worker = co_await RunOnPool([] { return QThread::currentThread(); });
        // Both comparisons run after the await, on whatever thread the coroutine resumed on: the
        // first shows the work ran on another one, the second that control came back.
        co_return std::pair{worker != QThread::currentThread(), QThread::currentThread() == main};
    };
    auto [elsewhere, back] = RunSync(body());
    EXPECT_TRUE(elsewhere);
    EXPECT_TRUE(back);
}

TEST(Tasks, RunOnPoolPassesTheFailureOn) {
    // Built outside EXPECT_THROW on purpose: the exception has to arrive through the awaited task,
    // not out of the RunOnPool call.
    auto failing = RunOnPool([]() -> int { throw InvalidData(QStringLiteral("bad bytes")); });
    EXPECT_THROW(RunSync(std::move(failing)), InvalidData);
}

TEST(Tasks, BriefPoolWorkDoneInTimeFinishesTheCallerBeforeItReturns) {
    // The five seconds are an upper limit, not a delay. The task must be ready straight after the
    // call, before RunSync gets a chance to drive it.
    auto quick = RunOnPoolWaitingBriefly([] { return QThread::currentThread(); }, std::chrono::seconds(5));
    EXPECT_TRUE(quick.isReady());
    EXPECT_NE(RunSync(std::move(quick)), QThread::currentThread());
    // Slower work leaves the caller suspended; failures come through either way.
    auto slow = RunOnPoolWaitingBriefly([]() -> int {
        // 50 ms of work against a 1 ms wait: the call returns with the task still pending, and the
        // exception arrives later through RunSync.
        QThread::msleep(50);
        throw InvalidData(QStringLiteral("bad bytes"));
    }, std::chrono::milliseconds(1));
    EXPECT_FALSE(slow.isReady());
    EXPECT_THROW(RunSync(std::move(slow)), InvalidData);
    auto failing = RunOnPoolWaitingBriefly([]() -> int { throw InvalidData(QStringLiteral("bad bytes")); },
                                           std::chrono::seconds(5));
    EXPECT_THROW(RunSync(std::move(failing)), InvalidData);
}

TEST(Tasks, SharedTaskServesThreeCallersOneResult) {
    // With no slots the producer stops at its wait, so all three callers join an unfinished
    // result.
    AsyncSemaphore gate(0);
    int runs = 0;
    auto producer = [&]() -> Task<int> {
        // Counts starts of the producer body; it must still be 1 after three callers were served.
        ++runs;
        co_await gate.WaitAsync();
        co_return 42;
    };
    SharedTask<int> shared(producer());
    std::vector<int> order;
    auto a = Answer(shared, &order, 1);
    auto b = Answer(shared, &order, 2);
    auto c = Answer(shared, &order, 3);
    EXPECT_FALSE(shared.IsCompleted());
    gate.Release();
    EXPECT_EQ(RunSync(std::move(a)), 42);
    EXPECT_EQ(RunSync(std::move(b)), 42);
    EXPECT_EQ(RunSync(std::move(c)), 42);
    EXPECT_EQ(runs, 1);
    // Only the number of callers is checked, not the order in which they resumed.
    EXPECT_EQ(order.size(), 3u);
    // A late caller gets the stored result at once.
    EXPECT_EQ(RunSync(Answer(shared, &order, 4)), 42);
}

TEST(Tasks, SharedTaskGivesEveryCallerTheFailure) {
    auto failing = []() -> Task<int> {
        co_await Delay(1ms);
        throw IoError(QStringLiteral("disk gone"));
    };
    SharedTask<int> shared(failing());
    std::vector<int> order;
    EXPECT_THROW(RunSync(Answer(shared, &order, 1)), IoError);
    // The first RunSync already ran the task to its failure, so this caller gets the stored
    // exception.
    EXPECT_THROW(RunSync(Answer(shared, &order, 2)), IoError);
}

TEST(Tasks, AsyncSemaphoreServesWaitersInArrivalOrder) {
    AsyncSemaphore semaphore(1);
    // Takes the only slot, so the three waiters below suspend in the order they are started.
    ASSERT_TRUE(semaphore.TryWait());
    std::vector<int> served;
    auto waiter = [&](int id) -> Task<void> {
        co_await semaphore.WaitAsync();
        served.push_back(id);
    };
    auto t1 = waiter(1);
    auto t2 = waiter(2);
    auto t3 = waiter(3);
    EXPECT_TRUE(served.empty());
    // One release must wake exactly one waiter: after the first round served holds one id, after
    // the second two. Waiting for each before the next release keeps the rounds apart.
    for (int i = 0; i < 3; ++i) {
        semaphore.Release();
        ASSERT_TRUE(WaitUntil([&] { return served.size() == static_cast<size_t>(i + 1); }));
    }
    EXPECT_EQ(served, (std::vector<int>{1, 2, 3}));
    // The waiters never release, so the three slots handed out stay taken and the count is still
    // 0.
    EXPECT_EQ(semaphore.CurrentCount(), 0);
}

TEST(Tasks, CancelledWaiterLeavesTheLineWithoutTakingASlot) {
    AsyncSemaphore semaphore(0);
    CancellationTokenSource cancel;
    std::vector<int> served;
    bool cancelled = false;
    auto firstBody = [&]() -> Task<void> {
        try {
            co_await semaphore.WaitAsync(cancel.Token());
            served.push_back(1);
        } catch (const OperationCanceled&) {
            cancelled = true;
        }
    };
    auto secondBody = [&]() -> Task<void> {
        co_await semaphore.WaitAsync();
        served.push_back(2);
    };
    auto first = firstBody();
    auto second = secondBody();
    // The first waiter is at the head of the line when it is cancelled, the position where a stale
    // entry would swallow the next release.
    cancel.Cancel();
    ASSERT_TRUE(WaitUntil([&] { return cancelled; }));
    // This single slot has to pass over the cancelled waiter and reach the second one.
    semaphore.Release();
    ASSERT_TRUE(WaitUntil([&] { return served.size() == 1; }));
    EXPECT_EQ(served, std::vector<int>{2});
    // Nobody waits any more, so this release is stored and the count goes from 0 to 1.
    semaphore.Release();
    EXPECT_EQ(semaphore.CurrentCount(), 1);
}

TEST(Tasks, SemaphoreSerialisesPoolWork) {
    AsyncSemaphore gate(1);
    std::vector<Task<int>> tasks;
    for (int i = 0; i < 8; ++i) tasks.push_back(SlowValue(&gate, i));
    auto all = RunSync(WhenAll(std::move(tasks)));
    // WhenAll returns the values in the order of the task vector, whatever order the tasks
    // finished in.
    EXPECT_EQ(all, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(gate.CurrentCount(), 1);
}

TEST(Tasks, WhenAllWaitsForEveryTaskBeforeRethrowingTheFirstFailure) {
    bool slowFinished = false;
    std::vector<Task<void>> tasks;
    // This lambda captures nothing, so its coroutine needs nothing from the temporary once called.
    // The slow one captures slowFinished and therefore has a name.
    tasks.push_back([]() -> Task<void> {
        co_await Delay(1ms);
        throw InvalidData(QStringLiteral("first"));
    }());
    auto slow = [&]() -> Task<void> {
        co_await Delay(30ms);
        slowFinished = true;
    };
    tasks.push_back(slow());
    EXPECT_THROW(RunSync(WhenAll(std::move(tasks))), InvalidData);
    // The failure comes after about 1 ms and the slow task ends after about 30. The flag is
    // already set when the exception comes out, so WhenAll held it back until the last task was
    // done.
    EXPECT_TRUE(slowFinished);
}

TEST(Tasks, DelayEndsOnTheClockOrThrowsWhenCancelled) {
    ManualClock clock;
    bool done = false;
    auto waitingBody = [&]() -> Task<void> {
        co_await Delay(50ms, {}, clock);
        done = true;
    };
    auto waiting = waitingBody();
    // One millisecond short of the 50. Events are processed so that a resume posted too early
    // would show up here.
    clock.Advance(49ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.Advance(1ms);
    EXPECT_TRUE(WaitUntil([&] { return done; }));

    CancellationTokenSource cancel;
    auto cancelled = Delay(1h, cancel.Token(), clock);
    cancel.Cancel();
    EXPECT_THROW(RunSync(std::move(cancelled)), TaskCanceled);
    // The elapsed delay and the cancelled one must both have left the clock; a forgotten one-hour
    // entry would count as 1.
    EXPECT_EQ(clock.PendingCount(), 0u);
}

namespace {
// Keeps the source name of each captured exception, which is enough to tell which call was
// reported.
struct RecordingSink : ICrashSink {
    std::vector<QString> sources;
    void CaptureException(const std::exception_ptr&, const QString& source, bool) override { sources.push_back(source); }
    void CaptureMessage(const QString&, ReportLevel) override {}
};
}  // namespace

TEST(Tasks, FireAndForgetReportsFailuresButNotCancellations) {
    auto sink = std::make_shared<RecordingSink>();
    // SetSink is static, so the sink would outlast this test; it is cleared again before the final
    // check.
    CrashReporting::SetSink(sink);
    FireAndForget([]() -> Task<void> {
        co_await Delay(1ms);
        throw IoError(QStringLiteral("lost"));
    }(), QStringLiteral("Test.Failing"));
    FireAndForget([]() -> Task<void> {
        co_await Delay(1ms);
        throw TaskCanceled(QStringLiteral("stopped"));
    }(), QStringLiteral("Test.Cancelled"));
    EXPECT_TRUE(WaitUntil([&] { return !sink->sources.empty(); }));
    // The condition is never true, so this runs to its time limit and gives a wrongly reported
    // cancellation time to arrive.
    WaitUntil([] { return false; }, 30);
    CrashReporting::SetSink(nullptr);
    EXPECT_EQ(sink->sources, std::vector<QString>{QStringLiteral("Test.Failing")});
}

TEST(Tasks, WaitForCompletionReportsTimeoutThenCompletion) {
    ManualClock clock;
    AsyncSemaphore gate(0);
    auto producer = [&]() -> Task<int> {
        co_await gate.WaitAsync();
        co_return 7;
    };
    SharedTask<int> shared(producer());
    // Empty until the wait ends, which keeps "still waiting" apart from the false of a timeout.
    std::optional<bool> first;
    auto waitBody = [&]() -> Task<void> { first = co_await WaitForCompletion(shared, 15s, clock); };
    auto waiting = waitBody();
    clock.Advance(15s);
    ASSERT_TRUE(WaitUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(*first);
    // The timeout ended only the wait, not the shared task: once the gate opens the producer
    // finishes and a second wait reports true.
    gate.Release();
    EXPECT_TRUE(RunSync(WaitForCompletion(shared, 15s, clock)));
    EXPECT_EQ(clock.PendingCount(), 0u);
}

TEST(Tasks, ACancelledCallReleasesItsFunctionAtOnce) {
    // Waits keep their state in the function they schedule; a cancelled call that held on to it
    // until its due time (or for ever, through a cycle) would leak that state.
    ManualClock clock;
    auto held = std::make_shared<int>(0);
    auto call = clock.Schedule(1h, [held] {});
    // One owner is held here, the other is the copy captured by the scheduled function. The count
    // must drop to 1 while call is still alive, so Cancel itself frees the function.
    EXPECT_EQ(held.use_count(), 2);
    EXPECT_TRUE(call->Cancel());
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_FALSE(call->Cancel());
}
