// The window, process, cursor and key helpers on a real X server with real processes.
#include "Helpers/System/GlobalCursorHelper.h"
#include "Helpers/System/KeyStateListenerHelper.h"
#include "Helpers/System/WindowPickerHelper.h"
#include "Helpers/System/WindowProcessHelper.h"
#include "Platform/Exceptions.h"
#include "Platform/X11/LinuxProcessSystem.h"
#include "Platform/X11/VirtualKeys.h"
#include "Platform/X11/X11WindowSystem.h"
#include "support/TestSupport.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "Platform/X11/X11TestSupport.h"

#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <sys/syscall.h>
#include <thread>

using namespace Lexiwand::Helpers::System;
using namespace Lexiwand::Platform::X11;
using Lexiwand::Testing::ChildProcess;
using Lexiwand::Testing::TestDisplay;
using Lexiwand::Testing::TestWindow;
using Lexiwand::Testing::WaitUntil;

namespace {

// The desktop object is built from the two systems, so it is declared after them. The tests create
// their windows over m_display and pass m_desktop to the helpers.
class DesktopHelpersTest : public ::testing::Test {
protected:
    TestDisplay m_display;
    X11WindowSystem m_windows;
    LinuxProcessSystem m_processes;
    DesktopPlatform m_desktop{m_windows, m_processes};
};

}  // namespace

// Both twins match, and the one mapped last lies on top and wins. The hidden window is never
// mapped but is still found by its title. Titles are compared with case, so the lower-case text
// finds nothing and gives 0.
TEST_F(DesktopHelpersTest, FindsWindowsByTitleTopmostFirst) {
    TestWindow hidden(m_display, 0, 0, 20, 20);
    hidden.NetWmName(QStringLiteral("Lexiwand hidden test"));
    TestWindow lower(m_display, 0, 0, 20, 20);
    lower.NetWmName(QStringLiteral("Lexiwand twin")).Map();
    TestWindow upper(m_display, 0, 0, 20, 20);
    upper.NetWmName(QStringLiteral("Lexiwand twin")).Map();
    EXPECT_EQ(WindowPickerHelper::FindWindowByTitle(QStringLiteral("Lexiwand twin"), m_desktop), upper.Id());
    EXPECT_EQ(WindowPickerHelper::FindWindowByTitle(QStringLiteral("Lexiwand hidden test"), m_desktop), hidden.Id());
    EXPECT_EQ(WindowPickerHelper::FindWindowByTitle(QStringLiteral("lexiwand twin"), m_desktop), 0u);
    EXPECT_EQ(WindowProcessHelper::GetWindowTitle(upper.Id(), m_desktop), QStringLiteral("Lexiwand twin"));
}

TEST_F(DesktopHelpersTest, FindsAWineGameByItsOwnExeName) {
    // Wine runs a game as its loader with the game's Windows path as the first argument.
    QTemporaryDir folder;
    // A copy of sleep under the loader's name gives a real process whose file name differs from
    // its first argument. sleep does not care what that argument says and simply waits.
    const QString loader = folder.filePath(QStringLiteral("wine64-preloader"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/sleep"), loader));
    ChildProcess game(loader.toStdString(), {"C:\\Games\\Game.exe", "60"});
    ASSERT_GT(game.Pid(), 0);
    // The name is the part after the last backslash of the first argument; the loader's own name
    // must not come back.
    EXPECT_EQ(WindowProcessHelper::GetExecutableNameByPid(uint32_t(game.Pid()), m_desktop), QStringLiteral("Game.exe"));

    TestWindow untitled(m_display, 0, 0, 20, 20);
    untitled.Pid(game.Pid()).Map();
    TestWindow window(m_display, 0, 0, 20, 20);
    window.NetWmName(QStringLiteral("The Game")).Pid(game.Pid()).Map();
    untitled.Map();  // on top, but a window without a title is never the main one
    // Unlike titles, executable names are matched ignoring case.
    EXPECT_EQ(WindowPickerHelper::FindMainWindowByExecutable(QStringLiteral("game.EXE"), m_desktop), window.Id());
    EXPECT_EQ(WindowProcessHelper::GetExecutableName(window.Id(), m_desktop), QStringLiteral("Game.exe"));
    // A running process that may be accessed is Open. A name without any process is Unknown, which
    // is different from being refused.
    EXPECT_EQ(WindowProcessHelper::ReachOf(QStringLiteral("Game.exe"), m_desktop), SuspendReach::Open);
    EXPECT_EQ(WindowProcessHelper::ReachOf(QStringLiteral("Absent.exe"), m_desktop), SuspendReach::Unknown);
}

TEST_F(DesktopHelpersTest, AnotherUsersProcessIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ChildProcess game("/usr/bin/sleep", {"sleep", "60"});
    TestWindow window(m_display, 0, 0, 20, 20);
    window.NetWmName(QStringLiteral("Root's game")).Pid(game.Pid()).Map();
    m_windows.TopLevelWindows();  // connect while still allowed to read the X authority file

    // Starts at a value other than the expected one, so a thread that gives up early makes the
    // test fail instead of pass.
    SuspendReach reach = SuspendReach::Unknown;
    QString name, failure;
    // Credentials are per thread at the system-call level: only this thread becomes "nobody".
    std::thread unprivileged([&] {
        // The C library's setresuid would change every thread of the process, so the system call
        // is made directly. All three ids change, which this thread cannot undo; that is why it
        // does only this work and then ends.
        if (syscall(SYS_setresuid, 65534, 65534, 65534) != 0) return;
        reach = WindowProcessHelper::ReachOf(QStringLiteral("sleep"), m_desktop);
        name = WindowProcessHelper::GetExecutableNameByPid(uint32_t(game.Pid()), m_desktop);
        try {
            WindowProcessHelper::GetExecutableName(window.Id(), m_desktop);
        } catch (const Lexiwand::Platform::InvalidOperation& e) {
            // Kept for the main thread to compare after the join. It stays empty if nothing is
            // thrown, and the comparison then fails.
            failure = e.Message();
        }
    });
    unprivileged.join();
    EXPECT_EQ(reach, SuspendReach::Refused);
    // The image path is closed to that user; the process table still names it.
    EXPECT_EQ(name, QStringLiteral("sleep"));
    EXPECT_EQ(failure, QStringLiteral("Failed to open process. Access Denied or process does not exist."));
}

TEST(GlobalCursorHelper, ShowsTheBusyCursorOnTheProgramsWindowsWhileHeld) {
    ASSERT_NE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
    // Two holds share one override cursor. Releasing the first must leave it in place, and only
    // the second release takes it away.
    auto first = GlobalCursorHelper::Show();
    auto second = GlobalCursorHelper::Show();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    first->Release();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    second->Release();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // From a worker thread the change is posted to the UI thread.
    std::unique_ptr<GlobalCursorHelper::Hold> hold;
    // The thread may be finished before the cursor changes, since the change waits for the UI
    // thread to handle it. Checking at once would be too early, hence the wait.
    std::thread([&] { hold = GlobalCursorHelper::Show(); }).join();
    EXPECT_TRUE(WaitUntil([] { return QGuiApplication::overrideCursor() != nullptr; }));
    GlobalCursorHelper::ForceRestore();
    EXPECT_TRUE(WaitUntil([] { return QGuiApplication::overrideCursor() == nullptr; }));
    // The hold outlived the forced restore; releasing it late must not upset the count.
    hold->Release();
    EXPECT_FALSE(GlobalCursorHelper::Instance().IsInstalled());
}

TEST(KeyStateListenerHelper, HearsTheAltKeyOfTheXServer) {
    TestDisplay display;
    const KeyCode alt = XKeysymToKeycode(display.Get(), XK_Alt_L);
    // Key code 0 means that the server's keyboard has no such key, and the test could not press
    // it.
    ASSERT_NE(alt, 0);
    KeyStateListenerHelper listener(VirtualKeys::Menu);
    std::vector<bool> events;
    QObject::connect(&listener, &KeyStateListenerHelper::EffectiveKeyStateChanged,
                     [&](bool down) { events.push_back(down); });
    listener.Start();
    XTestFakeKeyEvent(display.Get(), alt, True, CurrentTime);
    // Sends the request and waits until the server has handled it; without this the key event
    // could stay in the client's buffer.
    XSync(display.Get(), False);
    // The result is only stored here. An assertion at this point would leave the test with Alt
    // still pressed on the server, which would disturb whatever uses it next. It is checked after
    // the key is released.
    const bool sawDown = WaitUntil([&] { return events.size() == 1; });
    XTestFakeKeyEvent(display.Get(), alt, False, CurrentTime);
    XSync(display.Get(), False);
    ASSERT_TRUE(sawDown);
    ASSERT_TRUE(WaitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<bool>{true, false}));
}
