// The window and process rules over an in-memory desktop and the real /proc (the X11 test covers
// real windows); a wrapper bends the one call a case needs.
#include "Helpers/System/NativeMethods.h"
#include "Helpers/System/SystemNames.h"
#include "Helpers/System/WindowPickerHelper.h"
#include "Helpers/System/WindowProcessHelper.h"
#include "Platform/Exceptions.h"
#include "Platform/X11/LinuxProcessSystem.h"
#include "support/TestSupport.h"

#include "Platform/X11/X11TestSupport.h"

#include <sys/socket.h>

using namespace Lexiwand::Helpers::System;
using namespace Lexiwand::Platform::X11;
using Lexiwand::Testing::ChildProcess;
using Lexiwand::Testing::ProcessState;
using Lexiwand::Testing::WaitUntil;

namespace {

// Pid 0 marks a window with no known owner; WindowProcessId gives the same answer for an id that
// is not in the list.
struct FakeWindow {
    WindowId id;
    QString title;
    bool visible;
    uint32_t pid;
};

// A desktop whose windows are a list, topmost first.
class FakeWindowSystem : public IWindowSystem {
public:
    // Public so that a test can swap the whole list or edit one entry between calls; the answers
    // below read it afresh on each call, so a change counts at once.
    std::vector<FakeWindow> windows;
    std::vector<WindowId> TopLevelWindows() override {
        std::vector<WindowId> ids;
        for (const auto& w : windows) ids.push_back(w.id);
        return ids;
    }
    // An id that is not listed gets an empty title, is not visible and has pid 0, so asking about
    // a closed window is an ordinary answer here and not a failure.
    QString WindowTitle(WindowId id) override { return Find(id) ? Find(id)->title : QString(); }
    bool IsWindowVisible(WindowId id) override { return Find(id) && Find(id)->visible; }
    uint32_t WindowProcessId(WindowId id) override { return Find(id) ? Find(id)->pid : 0; }

private:
    // Returns the first entry with the id, so ids in a list should be unique. The pointer goes
    // into the vector and is good only until the list changes; the callers above use it within one
    // expression.
    const FakeWindow* Find(WindowId id) const {
        for (const auto& w : windows)
            if (w.id == id) return &w;
        return nullptr;
    }
};

// The real processes, with every call counted and the answers a case bends.
class BendingProcesses : public ProcessSystemWrapper {
public:
    // The base is constructed before m_real, so at this point it may only keep the reference; a
    // call through it from the base constructor would reach an object that does not exist yet.
    BendingProcesses() : ProcessSystemWrapper(m_real) {}
    // Counts only the three methods overridden below. A test reads it to prove that an answer was
    // given without asking about any process.
    int calls = 0;
    bool exePathUnreadable = false;
    std::vector<int> signalAnswers;  // consumed one per Signal call; real answers after them

    // An empty path is how an unreadable image looks to the code under test; the call is counted
    // either way.
    QString ExecutablePath(uint32_t pid) override {
        ++calls;
        return exePathUnreadable ? QString() : ProcessSystemWrapper::ExecutablePath(pid);
    }
    QString ProcessTableName(uint32_t pid) override {
        ++calls;
        return ProcessSystemWrapper::ProcessTableName(pid);
    }
    // A scripted answer is returned without sending anything, whatever the handle and signal. With
    // {0, ESRCH} the first call succeeds, the second reports a missing process and the third
    // reaches the real one.
    int Signal(const ProcessHandle& process, int signal) override {
        ++calls;
        if (signalAnswers.empty()) return ProcessSystemWrapper::Signal(process, signal);
        const int answer = signalAnswers.front();
        signalAnswers.erase(signalAnswers.begin());
        return answer;
    }

private:
    LinuxProcessSystem m_real;
};

// Each test gets its own child process, window list and counters, so nothing scripted in one case
// is left for the next. m_desktop is declared last because it is initialised from the two members
// before it, and members are built in declaration order.
class WindowProcessHelperTest : public ::testing::Test {
protected:
    // A real child gives /proc something true to report. It sleeps for 60 seconds, far longer than
    // a test needs, and belongs to the same user, so real signals to it are permitted.
    ChildProcess m_sleep{"/usr/bin/sleep", {"sleep", "60"}};
    uint32_t SleepPid() const { return uint32_t(m_sleep.Pid()); }
    FakeWindowSystem m_windows;
    BendingProcesses m_processes;
    DesktopPlatform m_desktop{m_windows, m_processes};
};

}  // namespace

TEST(SystemNames, CutsNamesAndMakesThemSafe) {
    // The size counts the terminator as in a C buffer: 4 units hold 3 characters, so "abcdef"
    // becomes "abc" and "abc" itself just fits.
    EXPECT_EQ(SystemNames::CutToBuffer(QStringLiteral("abcdef"), 4), QStringLiteral("abc"));
    EXPECT_EQ(SystemNames::CutToBuffer(QStringLiteral("abc"), 4), QStringLiteral("abc"));
    EXPECT_EQ(SystemNames::FileNamePart(QStringLiteral("/usr/bin/sleep")), QStringLiteral("sleep"));
    EXPECT_EQ(SystemNames::FileNamePart(QStringLiteral("sleep")), QStringLiteral("sleep"));
    // Either slash separates, and the last one of either kind decides: "Z:/games\sub/Run.EXE"
    // gives "Run.EXE" with its case kept. Nothing after the last separator means an empty name.
    struct Case {
        const char* name;
        QString argument, expected;
    } cases[] = {
        {"windows path", QStringLiteral("C:\\Games\\Game.exe"), QStringLiteral("Game.exe")},
        {"unix path", QStringLiteral("/opt/game/Game.exe"), QStringLiteral("Game.exe")},
        {"mixed", QStringLiteral("Z:/games\\sub/Run.EXE"), QStringLiteral("Run.EXE")},
        {"bare", QStringLiteral("Game.exe"), QStringLiteral("Game.exe")},
        {"trailing separator", QStringLiteral("C:\\Games\\"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemNames::FromCommandArgument(c.argument), c.expected);
    }
    // Control characters are dropped and the rest closes up. The hex escape ends at the full stop,
    // since that is not a hex digit, so the input holds the single character 1 there.
    EXPECT_EQ(SystemNames::Sanitize(QStringLiteral("Ga\nme\x01.exe")), QStringLiteral("Game.exe"));
    // "." and ".." are folder references and not file names, so they come back empty.
    EXPECT_EQ(SystemNames::Sanitize(QStringLiteral("..")), QString());
    EXPECT_EQ(SystemNames::Sanitize(QStringLiteral(".")), QString());
    EXPECT_TRUE(SystemNames::IsWineLoader(QStringLiteral("wine64-preloader")));
    EXPECT_TRUE(SystemNames::IsWineLoader(QStringLiteral("wine")));
    // A name that merely starts with "wine" is not enough.
    EXPECT_FALSE(SystemNames::IsWineLoader(QStringLiteral("winecfg")));
}

TEST_F(WindowProcessHelperTest, NamesAProcessFromItsImageElseFromTheProcessTable) {
    // Pid 0 stands for no process and is turned away first; the counter still at zero shows that
    // neither the image nor the table was asked.
    EXPECT_EQ(WindowProcessHelper::GetExecutableNameByPid(0, m_desktop), QString());
    EXPECT_EQ(m_processes.calls, 0);
    EXPECT_EQ(WindowProcessHelper::GetProcessNameByPid_AccessRights(SleepPid(), m_desktop),
              QStringLiteral("/usr/bin/sleep"));
    EXPECT_EQ(WindowProcessHelper::GetExecutableNameByPid(SleepPid(), m_desktop), QStringLiteral("sleep"));
    // A process whose image cannot be read (another user's) still has its table name.
    m_processes.exePathUnreadable = true;
    // The path is now empty, so this "sleep" can only come from ProcessTableName.
    EXPECT_EQ(WindowProcessHelper::GetExecutableNameByPid(SleepPid(), m_desktop), QStringLiteral("sleep"));
    m_sleep.Reap();
    // exePathUnreadable is still set, so this rests on the table alone: once the child is reaped
    // it has no entry either, and the name is empty.
    EXPECT_EQ(WindowProcessHelper::GetExecutableNameByPid(SleepPid(), m_desktop), QString());
}

TEST_F(WindowProcessHelperTest, FindsTheFirstWindowWithTheExactTitleHiddenOnesToo) {
    const QString longTitle(600, QLatin1Char('x'));
    // Window 2 is hidden and stands before window 3 with the same title, so finding 2 shows both
    // that visibility is ignored and that the first match wins.
    m_windows.windows = {{1, QStringLiteral("Other"), true, SleepPid()},
                         {2, QStringLiteral("Game"), false, SleepPid()},
                         {3, QStringLiteral("Game"), true, SleepPid()},
                         {4, longTitle, true, SleepPid()}};
    EXPECT_EQ(WindowPickerHelper::FindWindowByTitle(QStringLiteral("Game"), m_desktop), 2u);
    EXPECT_EQ(WindowPickerHelper::FindWindowByTitle(QStringLiteral("game"), m_desktop), 0u);
    // Titles are compared as read into 512 units: the first 511 characters.
    EXPECT_EQ(WindowPickerHelper::FindWindowByTitle(longTitle, m_desktop), 0u);
    EXPECT_EQ(WindowPickerHelper::FindWindowByTitle(longTitle.left(511), m_desktop), 4u);
    // An empty title matches nothing, although unknown windows also report an empty one.
    EXPECT_EQ(WindowPickerHelper::FindWindowByTitle(QString(), m_desktop), 0u);
    // Reading a title for its own sake has a wider limit than the search: 600 characters come back
    // whole, while 1500 are cut to 1023, one less than 1024 for the terminator.
    EXPECT_EQ(WindowProcessHelper::GetWindowTitle(4, m_desktop), longTitle);
    m_windows.windows[3].title = QString(1500, QLatin1Char('y'));
    EXPECT_EQ(WindowProcessHelper::GetWindowTitle(4, m_desktop).size(), 1023);
}

TEST_F(WindowProcessHelperTest, FindsTheMainWindowOfAnExecutableIgnoringCase) {
    // The first three windows each miss one condition: 1 is hidden, 2 has no title and 3 has no
    // process. Only 4 is visible, titled and owned by the child.
    m_windows.windows = {{1, QStringLiteral("hidden"), false, SleepPid()},
                         {2, QString(), true, SleepPid()},
                         {3, QStringLiteral("no process"), true, 0},
                         {4, QStringLiteral("main"), true, SleepPid()}};
    EXPECT_EQ(WindowPickerHelper::FindMainWindowByExecutable(QStringLiteral("SLEEP"), m_desktop), 4u);
    // The whole file name must match, so "sleeper" does not find "sleep".
    EXPECT_EQ(WindowPickerHelper::FindMainWindowByExecutable(QStringLiteral("sleeper"), m_desktop), 0u);
    EXPECT_EQ(WindowPickerHelper::FindMainWindowByExecutable(QString(), m_desktop), 0u);
}

TEST_F(WindowProcessHelperTest, TellsHowFarAGamesProcessCanBeReached) {
    m_windows.windows = {{7, QStringLiteral("Game"), true, SleepPid()}};
    EXPECT_EQ(WindowProcessHelper::ReachOf(QStringLiteral("sleep"), m_desktop), SuspendReach::Open);
    // No window belongs to an executable of this name, so there is no process to try and the reach
    // stays unknown.
    EXPECT_EQ(WindowProcessHelper::ReachOf(QStringLiteral("other"), m_desktop), SuspendReach::Unknown);
    // A single refusal is enough, because the first signal is already sent while opening the
    // process.
    m_processes.signalAnswers = {EPERM};
    EXPECT_EQ(WindowProcessHelper::ReachOf(QStringLiteral("sleep"), m_desktop), SuspendReach::Refused);
    // The process went away between opening it and checking the handle.
    m_processes.signalAnswers = {0, ESRCH};
    EXPECT_EQ(WindowProcessHelper::ReachOf(QStringLiteral("sleep"), m_desktop), SuspendReach::Stripped);
}

TEST_F(WindowProcessHelperTest, GetExecutableNameFailsWithTheMessagesCallersShow) {
    m_windows.windows = {{1, QStringLiteral("no pid"), true, 0}, {2, QStringLiteral("game"), true, SleepPid()}};
    EXPECT_THROW(WindowProcessHelper::GetExecutableName(0, m_desktop), Lexiwand::Platform::ArgumentError);
    // Catches InvalidOperation only: another exception escapes and fails the test, and no
    // exception gives an empty string, which matches neither message.
    auto messageOf = [&](WindowId window) {
        try {
            WindowProcessHelper::GetExecutableName(window, m_desktop);
        } catch (const Lexiwand::Platform::InvalidOperation& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(messageOf(1), QStringLiteral("Failed to get Process ID from window handle."));
    m_processes.signalAnswers = {EPERM};
    EXPECT_EQ(messageOf(2), QStringLiteral("Failed to open process. Access Denied or process does not exist."));
    // The one scripted EPERM was used up by the check above, so this call signals the real child
    // and succeeds. A leftover answer would make it fail.
    EXPECT_EQ(WindowProcessHelper::GetExecutableName(2, m_desktop), QStringLiteral("sleep"));
}

TEST_F(WindowProcessHelperTest, SuspendsAndResumesAProcessAndNeverSignalsAReapedOne) {
    ProcessHandle process = WindowProcessHelper::OpenProcess(SleepPid(), ProcessAccess::SuspendResume, m_desktop);
    // The steps below all use this handle, so the test stops here if opening failed.
    ASSERT_TRUE(process.IsValid());
    EXPECT_TRUE(WindowProcessHelper::CarriesSuspendRight(process, m_desktop));
    EXPECT_EQ(NativeMethods::NtSuspendProcess(process, m_processes), 0);
    // The kernel changes the state some time after the signal is sent, hence the wait. In /proc
    // 'T' is a stopped process and 'S' one sleeping until an event, which is where sleep spends
    // its time.
    EXPECT_TRUE(WaitUntil([&] { return ProcessState(m_sleep.Pid()) == 'T'; }));
    EXPECT_EQ(NativeMethods::NtResumeProcess(process, m_processes), 0);
    EXPECT_TRUE(WaitUntil([&] { return ProcessState(m_sleep.Pid()) == 'S'; }));
    m_sleep.Reap();
    // The handle was opened while the child lived, yet the call answers ESRCH: a handle kept past
    // the end of its process suspends nothing.
    EXPECT_EQ(NativeMethods::NtSuspendProcess(process, m_processes), ESRCH);
    EXPECT_FALSE(WindowProcessHelper::CarriesSuspendRight(process, m_desktop));
    EXPECT_FALSE(WindowProcessHelper::CarriesSuspendRight(ProcessHandle(), m_desktop));
    EXPECT_FALSE(WindowProcessHelper::OpenProcess(SleepPid(), ProcessAccess::SuspendResume, m_desktop).IsValid());
}

TEST(NativeMethods, NamesThePeerOfALocalSocket) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // A value that cannot pass for success by accident: the call must write the real pid over it.
    // Both ends of the pair were made by this process, so the peer is the test itself.
    uint32_t pid = 99;
    EXPECT_TRUE(NativeMethods::GetNamedPipeServerProcessId(pair[0], pid));
    EXPECT_EQ(pid, uint32_t(getpid()));
    close(pair[0]);
    close(pair[1]);
    // The number no longer refers to an open descriptor. Failure clears the pid to 0, so a caller
    // cannot go on with the one from the earlier call, and leaves errno as the reason.
    EXPECT_FALSE(NativeMethods::GetNamedPipeServerProcessId(pair[0], pid));
    EXPECT_EQ(pid, 0u);
    EXPECT_EQ(errno, EBADF);
}
