// The privileged freeze helper and the program's side of its socket, run unprivileged against
// children this test owns: the request rules, stopping and continuing, the check of the server's
// executable, and continuing everything when the socket closes.
#include "Core/Games/ElevatedFreezeHelper.h"
#include "Core/Games/ElevatedFreezeService.h"
#include "Core/Games/FreezeProtocol.h"
#include "Platform/CrashReporting.h"
#include "Platform/InstanceLock.h"
#include "support/RecordingCrashSink.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

// Xlib (through the X11 test support) last: its macros clash with Qt's names.
#include "Platform/X11/X11TestSupport.h"

namespace Lexiwand::Core::Games {
namespace {

using Testing::ChildProcess;
using Testing::ProcessState;
using Testing::WaitUntil;

// A signal takes effect a moment after it is sent, so the state is polled instead of read once. T
// is the kernel's letter for a process stopped by a signal.
bool IsStopped(pid_t pid) {
    return WaitUntil([&] { return ProcessState(pid) == 'T'; }, 3000);
}
// Anything but T counts as running, because a continued sleep process spends its time in state S,
// waiting, rather than in R.
bool IsRunning(pid_t pid) {
    return WaitUntil([&] { return ProcessState(pid) != 'T'; }, 3000);
}

// Returns a listening socket that the caller closes, or -1 if the path can't be bound or listened
// on. Binding fails when the path already exists, which is why the tests use a new identifier each
// time.
int ListenAt(const QString& path) {
    // Close-on-exec keeps the listener out of the child processes the tests start.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroing the structure also ends the path, as the name is copied without its terminator.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) return -1;
    return fd;
}

TEST(FreezeHelper, MalformedRequestsGetError87) {
    ElevatedFreezeHelper helper;
    // A request is a capital S or R, exactly one space and plain ASCII digits, with nothing before
    // or after. Signs, a second number and a number too large for a process id are refused, and so
    // are the Arabic digits in the last entry, which Unicode also counts as digits.
    for (const char* request : {"", "S", "S  12", "s 12", "S +12", "S 12 ", " S 12", "X 12", "S 12 13", "S abc", "S 99999999999",
                                "R -5", "S ١٢"}) {
        EXPECT_EQ(helper.Execute(QString::fromUtf8(request)), QStringLiteral("ERR 87")) << request;
    }
}

TEST(FreezeHelper, StopsOnceContinuesOnceAndAnswersForStrangers) {
    ChildProcess child("/usr/bin/sleep", {"sleep", "60"});
    ElevatedFreezeHelper helper;
    const QString pid = QString::number(child.Pid());
    EXPECT_EQ(helper.Execute(QStringLiteral("S ") + pid), QStringLiteral("OK"));
    EXPECT_TRUE(IsStopped(child.Pid()));
    EXPECT_EQ(helper.Execute(QStringLiteral("S ") + pid), QStringLiteral("OK")) << "a second stop changes nothing";
    // Stops are not counted: a single R undoes both of them.
    EXPECT_EQ(helper.Execute(QStringLiteral("R ") + pid), QStringLiteral("OK"));
    EXPECT_TRUE(IsRunning(child.Pid()));
    // The helper's record must be empty again, since this is what it goes by when it has to
    // continue everything it stopped.
    EXPECT_TRUE(helper.Suspended().isEmpty());
    // A process this helper never stopped is continued all the same.
    ::kill(child.Pid(), SIGSTOP);
    // Waits until the outside stop has taken effect; otherwise the running check below could pass
    // without R having done anything.
    ASSERT_TRUE(IsStopped(child.Pid()));
    EXPECT_EQ(helper.Execute(QStringLiteral("R ") + pid), QStringLiteral("OK"));
    EXPECT_TRUE(IsRunning(child.Pid()));
    child.Reap();
    EXPECT_EQ(helper.Execute(QStringLiteral("S ") + pid), QStringLiteral("ERR 87")) << "a process that is gone";
    EXPECT_EQ(helper.Execute(QStringLiteral("S 1")), QStringLiteral("ERR 87")) << "never init";
}

TEST(FreezeHelper, ContinuesWhatItStoppedWhenTheSocketCloses) {
    QTemporaryDir folder;
    const QString id = FreezeProtocol::NewIdentifier();
    ASSERT_TRUE(FreezeProtocol::IsIdentifier(id));
    // Listening starts before the helper thread does, so the helper finds a socket to connect to.
    const int listener = ListenAt(FreezeProtocol::SocketPath(folder.path(), id));
    ASSERT_GE(listener, 0);
    ChildProcess child("/usr/bin/sleep", {"sleep", "60"});
    // Written by the helper thread and read after join(), which orders the two accesses. -1 can't
    // be mistaken for the results 0 and 1 that Run gives in these tests.
    int exitCode = -1;
    // This process is the server and runs the same executable as the helper thread: accepted.
    std::thread helper([&] { exitCode = ElevatedFreezeHelper::Run(id, folder.path(), std::chrono::milliseconds(5000)); });
    // Blocks until the helper connects. The helper is the client of the socket, yet the requests
    // come from the server's side and the helper answers them.
    const int server = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    LineSocket socket(server);
    ASSERT_TRUE(socket.WriteLine(QStringLiteral("S %1").arg(child.Pid())));
    EXPECT_EQ(socket.ReadLine(std::chrono::seconds(5)), QStringLiteral("OK"));
    EXPECT_TRUE(IsStopped(child.Pid()));
    ::close(server);
    // Run returns once it notices the closed connection, so after the join the helper has done its
    // clean-up and the child can be checked.
    helper.join();
    // Losing the connection is the normal way for the helper to end, hence 0.
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(IsRunning(child.Pid())) << "closing the socket continues the game";
    ::close(listener);
}

TEST(FreezeHelper, TheProgramRefusesAServerThatIsNotItsOwnExecutable) {
    const QString id = FreezeProtocol::NewIdentifier();
    // The real program gets just the identifier on its command line and works out the folder
    // itself, so the listener has to be in the instance folder and not in a temporary one.
    const int listener = ListenAt(FreezeProtocol::SocketPath(Platform::InstanceLock::InstanceFolder(), id));
    ASSERT_GE(listener, 0);
    ChildProcess child("/usr/bin/sleep", {"sleep", "60"});
    QProcess helper;
    // The helper is the built program while the server is this test executable, so the comparison
    // of the two must fail.
    helper.start(qEnvironmentVariable("LEXIWAND_BUILD_DIR") + QStringLiteral("/lexiwand"), {QStringLiteral("--freeze-helper"), id});
    ASSERT_TRUE(helper.waitForStarted(5000));
    const int server = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    LineSocket socket(server);
    // The result is not checked, because the helper may have hung up before the line is written.
    socket.WriteLine(QStringLiteral("S %1").arg(child.Pid()));
    EXPECT_EQ(socket.ReadLine(std::chrono::seconds(10)), std::nullopt) << "the helper hangs up without answering";
    // An empty reply could also mean that the wait ran out; this tells a closed connection from a
    // slow one.
    EXPECT_FALSE(socket.TimedOut());
    ASSERT_TRUE(helper.waitForFinished(10000));
    EXPECT_EQ(helper.exitCode(), 1);
    // The request was already on its way when the helper refused, and it must have had no effect.
    EXPECT_NE(ProcessState(child.Pid()), 'T');
    ::close(server);
    ::close(listener);
}

TEST(FreezeHelper, AHelperWithoutItsSocketGivesUp) {
    QTemporaryDir folder;
    // Nothing listens in the empty folder, so Run stops trying after 200 ms and returns 1, the
    // same code as for a refused server.
    EXPECT_EQ(ElevatedFreezeHelper::Run(FreezeProtocol::NewIdentifier(), folder.path(), std::chrono::milliseconds(200)), 1);
}

// The switch is matched with its exact case and takes one identifier, no fewer and no more
// arguments.
TEST(FreezeHelper, TheSwitchNeedsExactlyItsTwoArguments) {
    int code = -1;
    EXPECT_FALSE(ElevatedFreezeHelper::TryRun({QStringLiteral("--freeze-helper")}, code));
    EXPECT_FALSE(ElevatedFreezeHelper::TryRun({QStringLiteral("--FREEZE-HELPER"), FreezeProtocol::NewIdentifier()}, code));
    EXPECT_FALSE(ElevatedFreezeHelper::TryRun(
        {QStringLiteral("--freeze-helper"), FreezeProtocol::NewIdentifier(), QStringLiteral("x")}, code));
    // When TryRun returns false it leaves the code untouched, so the caller can go on as if the
    // switch were not there.
    EXPECT_EQ(code, -1);
}

// Joins the helper threads after the test body has ended. By then the test's service is destroyed
// and its connection closed, which lets the helpers return; a connection still open would make
// join() hang.
class FreezeServiceTest : public ::testing::Test {
protected:
    // The sink is initialised with the other members before this body runs, so it exists when it
    // is installed.
    FreezeServiceTest() { Platform::CrashReporting::SetSink(sink); }
    ~FreezeServiceTest() override {
        Platform::CrashReporting::SetSink(nullptr);
        for (auto& thread : threads) thread.join();
    }
    // Starts the helper as a thread of this process (so it accepts this process as its server).
    ElevatedFreezeService::Options InProcess() {
        ElevatedFreezeService::Options options;
        options.Folder = folder.path();
        // Stands in for the start of a privileged process: the process pointer stays empty, and
        // the identifier is taken from the second argument, after the switch.
        options.Launch = [this](const QStringList& arguments, std::unique_ptr<QProcess>&) {
            ++launches;
            // The identifier and folder are copied into the thread, because it runs on after this
            // callback has returned.
            threads.emplace_back([id = arguments.at(1), where = folder.path()] { ElevatedFreezeHelper::Run(id, where); });
            return true;
        };
        return options;
    }

    QTemporaryDir folder;
    std::vector<std::thread> threads;
    int launches = 0;
    std::shared_ptr<Testing::RecordingCrashSink> sink = std::make_shared<Testing::RecordingCrashSink>();
};

TEST_F(FreezeServiceTest, CommandsGoThroughTheHelperAndItsGoingContinuesTheGame) {
    ChildProcess child("/usr/bin/sleep", {"sleep", "60"});
    ElevatedFreezeService service(InProcess());
    // A command does not start a helper by itself; EnsureAsync has to succeed first.
    EXPECT_EQ(service.Command(QStringLiteral("S"), uint32_t(child.Pid())), ElevatedFreezeService::kFailed) << "no helper yet";
    ASSERT_TRUE(Platform::RunSync(service.EnsureAsync()));
    // A second call finds the live connection and reuses it, so the launch count stays at one.
    ASSERT_TRUE(Platform::RunSync(service.EnsureAsync()));
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(service.Command(QStringLiteral("S"), uint32_t(child.Pid())), ElevatedFreezeService::kDone);
    EXPECT_TRUE(IsStopped(child.Pid()));
    EXPECT_EQ(service.Command(QStringLiteral("R"), uint32_t(child.Pid())), ElevatedFreezeService::kDone);
    EXPECT_TRUE(IsRunning(child.Pid()));
    // The helper refuses process 1 with ERR 87. The service turns that into kFailed and reports
    // the reply, but the connection stays usable, as the next command shows.
    EXPECT_EQ(service.Command(QStringLiteral("S"), 1), ElevatedFreezeService::kFailed);
    EXPECT_TRUE(sink->Reports().join(QLatin1Char('\n')).contains(QStringLiteral("Elevated freeze refused: S -> ERR 87")));

    EXPECT_EQ(service.Command(QStringLiteral("S"), uint32_t(child.Pid())), ElevatedFreezeService::kDone);
    ASSERT_TRUE(IsStopped(child.Pid()));
    // Let go while the child is still stopped: the closed socket is what makes the helper continue
    // it.
    service.Disconnect();
    EXPECT_TRUE(IsRunning(child.Pid())) << "the helper continues what it stopped when the program lets go";
}

TEST_F(FreezeServiceTest, ARefusedPromptIsNotRepeatedUntilCleared) {
    ElevatedFreezeService::Options options;
    options.Folder = folder.path();
    options.Launch = [this](const QStringList&, std::unique_ptr<QProcess>&) {
        ++launches;
        // A launch that returns false is taken as the user turning the prompt down.
        return false;
    };
    ElevatedFreezeService service(std::move(options));
    EXPECT_FALSE(Platform::RunSync(service.EnsureAsync()));
    EXPECT_TRUE(service.Declined());
    EXPECT_FALSE(Platform::RunSync(service.EnsureAsync()));
    EXPECT_EQ(launches, 1);
    // Clearing the refusal allows one new prompt, which is turned down again: two launches for
    // three calls.
    service.SetDeclined(false);
    EXPECT_FALSE(Platform::RunSync(service.EnsureAsync()));
    EXPECT_EQ(launches, 2);
}

TEST_F(FreezeServiceTest, AHelperThatStopsAnsweringIsDroppedAndRaisedAgain) {
    ElevatedFreezeService::Options options = InProcess();
    // Shortened so that the silent helper is given up on quickly.
    options.ReplyTimeout = std::chrono::milliseconds(300);
    // Shared ownership keeps the flag alive for the thread, which is joined after this test's
    // locals are gone.
    auto silent = std::make_shared<std::atomic<bool>>(true);
    options.Launch = [this, silent](const QStringList& arguments, std::unique_ptr<QProcess>&) {
        ++launches;
        threads.emplace_back([id = arguments.at(1), where = folder.path(), silent] {
            if (!*silent) {
                ElevatedFreezeHelper::Run(id, where);
                return;
            }
            // Connects and never reads.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = FreezeProtocol::SocketPath(where, id).toLocal8Bit();
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // MSG_PEEK leaves the request in the buffer, so the loop sees it again on every pass
            // without consuming it. It ends when the service closes the connection and recv
            // returns 0, or when the flag is cleared.
            char byte;
            while (::recv(fd, &byte, 1, MSG_PEEK) > 0 && *silent) ::usleep(10000);
            ::close(fd);
        });
        return true;
    };
    ElevatedFreezeService service(std::move(options));
    // Succeeds although nothing will ever answer: being connected is enough here, and silence
    // shows up with the first command.
    ASSERT_TRUE(Platform::RunSync(service.EnsureAsync()));
    EXPECT_EQ(service.Command(QStringLiteral("S"), 12345), ElevatedFreezeService::kFailed);
    // The connection is dropped after the missed reply; a late answer could otherwise be taken for
    // the reply to the next request.
    EXPECT_FALSE(service.IsConnected());
    EXPECT_TRUE(sink->Reports().contains(QStringLiteral("Elevated freeze helper stopped answering: S")));
    *silent = false;
    // Going silent is not a refusal, so a new helper is launched at once without clearing
    // anything.
    ASSERT_TRUE(Platform::RunSync(service.EnsureAsync()));
    EXPECT_EQ(launches, 2);
}

}  // namespace
}  // namespace Lexiwand::Core::Games
