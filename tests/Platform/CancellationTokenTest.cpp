/*
 * Cancels sources and watches the effect through their tokens: callbacks run, linked sources
 * follow their parents, and timeouts fire. A source holds the state and its tokens observe it,
 * while each registration is a handle that can withdraw its callback. Timeouts run on a hand-moved
 * clock, so their due times are exact; one test at the end uses real time.
 */
#include "Platform/CancellationToken.h"
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Platform;
using namespace std::chrono_literals;

TEST(CancellationToken, NoneIsNeverCancelledAndIgnoresCallbacks) {
    CancellationToken none;
    bool ran = false;
    auto registration = none.Register([&] { ran = true; });
    EXPECT_FALSE(none.CanBeCanceled());
    EXPECT_FALSE(none.IsCancellationRequested());
    EXPECT_NO_THROW(none.ThrowIfCancellationRequested());
    EXPECT_FALSE(ran);
}

TEST(CancellationToken, CallbacksRunOnceInOrderAndLateRegistrationRunsAtOnce) {
    CancellationTokenSource source;
    std::vector<int> calls;
    auto r1 = source.Token().Register([&] { calls.push_back(1); });
    auto r2 = source.Token().Register([&] { calls.push_back(2); });
    auto r3 = source.Token().Register([&] { calls.push_back(3); });
    // Withdrawn before the cancel, so 2 is missing from the calls while 1 and 3 keep their order.
    r2.Dispose();
    source.Cancel();
    source.Cancel();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    auto late = source.Token().Register([&] { calls.push_back(4); });
    EXPECT_EQ(calls.back(), 4);
    EXPECT_THROW(source.Token().ThrowIfCancellationRequested(), OperationCanceled);
}

TEST(CancellationToken, FailingCallbackDoesNotStopTheOthers) {
    CancellationTokenSource source;
    bool second = false;
    auto r1 = source.Token().Register([] { throw InvalidOperation(QStringLiteral("boom")); });
    auto r2 = source.Token().Register([&] { second = true; });
    // The exception reaches the caller of Cancel(), but only after the remaining callbacks have
    // run.
    EXPECT_THROW(source.Cancel(), InvalidOperation);
    EXPECT_TRUE(second);
    EXPECT_TRUE(source.IsCancellationRequested());
}

TEST(CancellationToken, LinkedSourceFollowsAnyParentButNotTheOtherWay) {
    CancellationTokenSource a, b;
    auto linked = CancellationTokenSource::CreateLinkedTokenSource({a.Token(), b.Token()});
    linked.Cancel();
    EXPECT_FALSE(a.IsCancellationRequested());

    // A new link is needed, as the first one is already cancelled and could not show that b's
    // cancel arrives.
    auto linked2 = CancellationTokenSource::CreateLinkedTokenSource({a.Token(), b.Token()});
    b.Cancel();
    EXPECT_TRUE(linked2.IsCancellationRequested());
    EXPECT_FALSE(a.IsCancellationRequested());

    auto linkedToCancelled = CancellationTokenSource::CreateLinkedTokenSource({b.Token()});
    EXPECT_TRUE(linkedToCancelled.IsCancellationRequested());
}

TEST(CancellationToken, DisposedLinkNoLongerFollowsParent) {
    CancellationTokenSource parent;
    CancellationToken childToken;
    {
        auto child = CancellationTokenSource::CreateLinkedTokenSource({parent.Token()});
        // The token outlives its source and can still be asked afterwards.
        childToken = child.Token();
    }
    parent.Cancel();
    EXPECT_FALSE(childToken.IsCancellationRequested());
}

TEST(CancellationToken, TimeoutCancelsOnlyWhenDue) {
    ManualClock clock;
    CancellationTokenSource source(100ms, clock);
    clock.Advance(99ms);
    EXPECT_FALSE(source.IsCancellationRequested());
    clock.Advance(1ms);
    EXPECT_TRUE(source.IsCancellationRequested());

    CancellationTokenSource restarted(100ms, clock);
    clock.Advance(60ms);
    // Restarting at 60 moves the due time from 100 to 160. At 120 the old time has passed without
    // effect, and the last 40 reach 160.
    restarted.CancelAfter(100ms, clock);
    clock.Advance(60ms);
    EXPECT_FALSE(restarted.IsCancellationRequested());
    clock.Advance(40ms);
    EXPECT_TRUE(restarted.IsCancellationRequested());

    {
        CancellationTokenSource dropped(10ms, clock);
    }
    // A destroyed source takes its pending timer off the clock; the other two have already fired.
    EXPECT_EQ(clock.PendingCount(), 0u);
}

TEST(CancellationToken, RealTimeoutFires) {
    CancellationTokenSource source(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    // The limit of five seconds turns a timeout that never fires into a failure instead of a hang.
    while (!source.IsCancellationRequested() && std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(source.IsCancellationRequested());
}
