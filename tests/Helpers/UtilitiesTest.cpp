/*
 * Checks small helpers that share no state with one another: transfer percentages, delayed
 * actions, the sorting of network errors, rounding, package folders and memory figures. Several
 * tests walk a table and name the failing row. The debouncer tests move a ManualClock by hand, but
 * the action runs on a worker thread, so its results travel through atomics and are awaited with
 * WaitUntil. The error tests carry failures as exception_ptr, nested where a wrapper matters. The
 * folder test deletes the local folder that PackageHelper returns and expects the next call to
 * bring it back.
 */
#include "Helpers/CommitCharge.h"
#include "Helpers/Debouncer.h"
#include "Helpers/NetworkFailure.h"
#include "Helpers/Numeric.h"
#include "Helpers/PackageHelper.h"
#include "Helpers/TransferProgress.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <cmath>

using namespace Lexiwand;
using namespace Lexiwand::Helpers;
using namespace Lexiwand::Platform;
using namespace std::chrono_literals;
using Lexiwand::Testing::WaitUntil;

TEST(TransferProgress, PercentIsTruncatedCappedAndUnknownWithoutTotal) {
    // The percentage is cut and not rounded, so 1 of 3 is 33, and 250 of 200 is held at 100. A
    // total of 0 or -1 is unknown and gives -1, which differs from a known total with nothing
    // received, 0. The last row only works if the arithmetic keeps 64 bits.
    struct Case {
        int64_t received, total;
        int32_t percent;
    } cases[] = {{50, 200, 25}, {250, 200, 100}, {5, 0, -1}, {5, -1, -1}, {1, 3, 33}, {0, 10, 0},
                 {int64_t{1} << 40, int64_t{1} << 41, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.received << "/" << c.total);
        // The extra parentheses are needed because the preprocessor does not treat braces as
        // grouping and would split the macro's arguments at the commas.
        EXPECT_EQ((TransferProgress{c.received, c.total, 0, TransferStage::Downloading}).Percent(), c.percent);
    }
    EXPECT_EQ((TransferProgress{1, 2, 3, TransferStage::Retrying}), (TransferProgress{1, 2, 3, TransferStage::Retrying}));
    EXPECT_NE((TransferProgress{1, 2, 3, TransferStage::Retrying}), (TransferProgress{1, 2, 3, TransferStage::Connecting}));
}

TEST(Debouncer, RunsOnlyTheLastActionAfterTheDelayOnAWorker) {
    ManualClock clock;
    Debouncer debouncer(clock);
    std::atomic<int> ran{0};
    std::atomic<QThread*> thread{nullptr};
    // The calls come at 0, 10 and 20 ms, each replacing the one before, and the clock stands at 30
    // when the loop ends. The last action is therefore due at 120: after 89 more it is 119 and
    // nothing may run, and 1 more sets it off.
    for (int i = 1; i <= 3; ++i) {
        // i is copied because the action runs after the loop has moved on; the atomics are
        // captured by reference and outlive the wait.
        debouncer.Debounce([&, i] {
            ran = i;
            thread = QThread::currentThread();
        }, 100ms);
        clock.Advance(10ms);
    }
    clock.Advance(89ms);
    // The condition never holds, so this is simply a short real pause that gives an action started
    // too early the time to show itself.
    WaitUntil([] { return false; }, 20);
    EXPECT_EQ(ran.load(), 0);
    clock.Advance(1ms);
    ASSERT_TRUE(WaitUntil([&] { return ran.load() != 0; }));
    EXPECT_EQ(ran.load(), 3);
    EXPECT_NE(thread.load(), QThread::currentThread());
    // The two replaced calls must not leave timers behind in the clock.
    EXPECT_EQ(clock.PendingCount(), 0u);
}

TEST(Debouncer, DisposeWithinTheDelayRunsNothingAndLeavesItUsable) {
    ManualClock clock;
    Debouncer debouncer(clock);
    std::atomic<int> ran{0};
    debouncer.Debounce([&] { ran = 1; }, 100ms);
    // Dispose drops the waiting action but does not close the object: the Debounce below is
    // accepted and runs as usual.
    debouncer.Dispose();
    clock.Advance(200ms);
    WaitUntil([] { return false; }, 20);
    EXPECT_EQ(ran.load(), 0);
    debouncer.Debounce([&] { ran = 2; }, 100ms);
    clock.Advance(100ms);
    EXPECT_TRUE(WaitUntil([&] { return ran.load() == 2; }));
}

namespace {
// make_exception_ptr copies by the static type, so an exception has to be passed as its own type;
// through a reference to a base it would lose the part that the classification looks at.
std::exception_ptr Ptr(const auto& e) { return std::make_exception_ptr(e); }
HttpRequestException Http(HttpRequestError error) { return HttpRequestException(QStringLiteral("http"), error); }
}  // namespace

TEST(NetworkFailure, ClassifiesTheChainAsTheRulesSay) {
    const auto connection = Ptr(Http(HttpRequestError::ConnectionError));
    // The three answers are independent. The same connection error counts as a wire failure inside
    // an IoError but not inside a plain Exception, where only IsConnectionFailure still finds it.
    // Cancelled, disposed, blocked and unconfigured errors are expected without being connection
    // failures, and a 500 status is none of the three, since a server did answer. A null pointer
    // is no failure at all.
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool wire, connectionFailure, expected;
    } cases[] = {
        {"socket", Ptr(SocketError(QStringLiteral("reset"))), true, true, true},
        {"http connection", connection, true, true, true},
        {"http name resolution", Ptr(Http(HttpRequestError::NameResolutionError)), true, true, true},
        {"http tls", Ptr(Http(HttpRequestError::SecureConnectionError)), true, true, true},
        {"http protocol", Ptr(Http(HttpRequestError::HttpProtocolError)), false, false, false},
        {"http status 500", Ptr(HttpRequestException(QStringLiteral("500"), HttpRequestError::Unknown, 500)), false, false, false},
        {"io wrapping http", Ptr(IoError(QStringLiteral("io"), connection)), true, true, true},
        {"general wrapping http", Ptr(Exception(QStringLiteral("general"), connection)), false, true, false},
        {"http io connection", Ptr(HttpIoException(QStringLiteral("body"), HttpRequestError::ConnectionError)), true, true, true},
        {"http io ended", Ptr(HttpIoException(QStringLiteral("body"), HttpRequestError::ResponseEnded)), false, false, false},
        {"task cancelled", Ptr(TaskCanceled(QStringLiteral("c"))), false, false, true},
        {"disposed", Ptr(ObjectDisposed(QStringLiteral("d"))), false, false, true},
        {"blocked", Ptr(ConnectionBlockedException(QStringLiteral("Blocked by gateway"))), false, false, true},
        {"gateway not configured", Ptr(GatewayNotConfigured(QStringLiteral("Online services are not configured."))), false,
         false, true},
        {"format", Ptr(FormatError(QStringLiteral("f"))), false, false, false},
        {"nothing", nullptr, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NetworkFailure::IsWireFailure(c.error), c.wire);
        EXPECT_EQ(NetworkFailure::IsConnectionFailure(c.error), c.connectionFailure);
        EXPECT_EQ(NetworkFailure::IsExpected(c.error), c.expected);
    }
}

TEST(NetworkFailure, DescribeGivesBlockedTextNoConnectionTextOrNothing) {
    EXPECT_EQ(NetworkFailure::Describe(Ptr(ConnectionBlockedException(QStringLiteral("Blocked by gateway")))),
              QStringLiteral("Blocked by gateway"));
    // Not "no connection": the installation has no gateway to connect to.
    EXPECT_EQ(NetworkFailure::Describe(Ptr(GatewayNotConfigured(QStringLiteral("Online services are not configured.")))),
              QStringLiteral("Online services are not configured."));
    // Only the presence of some text is checked for a cancelled task, so its wording may change.
    auto cancelled = NetworkFailure::Describe(Ptr(TaskCanceled(QStringLiteral("c"))));
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_FALSE(cancelled->isEmpty());
    // No value, as opposed to an empty text, tells the caller that this failure has no ready
    // description.
    EXPECT_FALSE(NetworkFailure::Describe(Ptr(FormatError(QStringLiteral("f")))).has_value());
}

TEST(NetworkFailure, ReplyErrorsBecomeTheMatchingFailures) {
    // The empty text and status 0 stand for a request that never got an HTTP answer.
    EXPECT_TRUE(NetworkFailure::IsWireFailure(NetworkFailure::FromReply(QNetworkReply::HostNotFoundError, {}, 0)));
    EXPECT_TRUE(NetworkFailure::IsWireFailure(NetworkFailure::FromReply(QNetworkReply::ConnectionRefusedError, {}, 0)));
    EXPECT_TRUE(NetworkFailure::IsWireFailure(NetworkFailure::FromReply(QNetworkReply::SslHandshakeFailedError, {}, 0)));
    EXPECT_TRUE(NetworkFailure::IsExpected(NetworkFailure::FromReply(QNetworkReply::TimeoutError, {}, 0)));
    EXPECT_TRUE(NetworkFailure::IsExpected(NetworkFailure::FromReply(QNetworkReply::OperationCanceledError, {}, 0)));
    // A 404 is an answer from the server, so it is not an expected network failure, and the status
    // has to survive the conversion.
    auto notFound = NetworkFailure::FromReply(QNetworkReply::ContentNotFoundError, QStringLiteral("404"), 404);
    EXPECT_FALSE(NetworkFailure::IsExpected(notFound));
    // An exception_ptr can be looked into only by throwing it again. Any type other than
    // HttpRequestException escapes here and fails the test.
    try {
        std::rethrow_exception(notFound);
    } catch (const HttpRequestException& e) {
        EXPECT_EQ(e.StatusCode(), 404);
    }
}

TEST(Numeric, SaturatingCastsAndBankersRounding) {
    // A plain cast of NaN or of a value outside the target range is undefined in C++, so these
    // helpers settle it: NaN gives 0 and large values stop at the nearest limit. Within the range
    // the fraction is dropped towards zero, so -2.9 gives -2.
    EXPECT_EQ(SaturatingToInt32(std::nan("")), 0);
    EXPECT_EQ(SaturatingToInt32(1e20), INT32_MAX);
    EXPECT_EQ(SaturatingToInt32(-1e20), INT32_MIN);
    EXPECT_EQ(SaturatingToInt32(-2.9), -2);
    EXPECT_EQ(SaturatingToInt64(1e30), INT64_MAX);
    // Only exact halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.4999 and
    // 2.5001 go to the nearer number. The negative rows mirror this.
    struct Case {
        double in, out;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {2.5001, 3}, {0.5, 0}, {1.5, 2}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfToEven(c.in), c.out) << c.in;
    // 1.125 is exact in binary, so it is a true tie: 112.5 hundredths go to the even 112. A value
    // such as 1.005 would be stored slightly off and would not test the rule.
    EXPECT_DOUBLE_EQ(RoundHalfToEven(1.125, 2), 1.12);
    EXPECT_EQ(RoundHalfAwayFromZero(2.5), 3);
}

TEST(PackageHelper, VersionsAndFoldersThatRecreateThemselves) {
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(PackageHelper::Get4digitVersion()).hasMatch())
        << PackageHelper::Get4digitVersion().toStdString();
    // The dot is part of the prefix, so that 1.2.3 is not accepted as the beginning of 1.2.34.0.
    EXPECT_TRUE(PackageHelper::Get4digitVersion().startsWith(PackageHelper::Get3digitVersion() + QLatin1Char('.')));
    EXPECT_TRUE(PackageHelper::Publisher().contains(QStringLiteral("CN=Local")));
    EXPECT_FALSE(PackageHelper::InstalledPath().endsWith(QLatin1Char('/')));

    const QString local = PackageHelper::LocalFolderPath();
    EXPECT_TRUE(local.endsWith(QStringLiteral("/Lexiwand")));
    // The folder is really removed, and merely asking for the path again has to recreate it, so
    // callers need no check of their own.
    ASSERT_TRUE(QDir(local).removeRecursively());
    EXPECT_TRUE(QDir(PackageHelper::LocalFolderPath()).exists());

    const QString temp = PackageHelper::TemporaryFolderPath();
    EXPECT_FALSE(temp.startsWith(QStringLiteral("/tmp/Lexiwand")));
    // The mask covers reading by the group and reading or writing by others; all three must be
    // off.
    EXPECT_EQ(QFileInfo(temp).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

TEST(CommitCharge, ComputesWhatIsLeftFromTheKernelsFigures) {
    // The kernel gives kB and the result is in bytes: 2048 kB less 1024 kB leaves 1024 * 1024.
    // With 4096 committed against 2048 the unsigned difference would wrap to a huge number, so it
    // has to stop at 0. The order of the lines does not matter, and a missing or unreadable limit
    // makes both figures 0.
    const struct {
        const char* name;
        QByteArray meminfo;
        uint64_t limit, available;
    } cases[] = {
        {"room left", "MemTotal:  100 kB\nCommitLimit:     2048 kB\nCommitted_AS:    1024 kB\n", 2048 * 1024, 1024 * 1024},
        {"overcommitted", "Committed_AS: 4096 kB\nCommitLimit: 2048 kB\n", 2048 * 1024, 0},
        {"limit missing", "Committed_AS: 4096 kB\n", 0, 0},
        {"garbled", "CommitLimit: lots kB\nCommitted_AS: 1 kB\n", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommitCharge charge = CommitCharge::Parse(c.meminfo);
        EXPECT_EQ(charge.Limit, c.limit);
        EXPECT_EQ(charge.Available, c.available);
    }
    // This machine's figures come through the same parser.
    EXPECT_GT(CommitCharge::Read().Limit, 0u);
}
