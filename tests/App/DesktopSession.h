#pragma once
// A desktop on the test's X server, as users have one: a window manager (openbox), a compositor
// (xcompmgr) and a tray host (trayer), each a real process of this test. Plus the X queries the
// tests ask of that desktop.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace Lexiwand::Testing {

class DesktopSession {
public:
    // Starts the three and waits until each owns its selection (WM_S0, _NET_WM_CM_S0,
    // _NET_SYSTEM_TRAY_S0). Fails the current test when one does not come up. Without
    // `compositor` the desktop has no compositor (translucent windows come out opaque).
    explicit DesktopSession(bool compositor = true);
    ~DesktopSession();

    // The process id behind _NET_ACTIVE_WINDOW, 0 when none.
    static long ActiveWindowPid();
    // Managed (listed in _NET_CLIENT_LIST) windows of the process.
    static std::vector<unsigned long> ClientWindowsOf(long pid);
    // Viewable pop-up (override-redirect) windows of the process, such as an open menu.
    static std::vector<unsigned long> PopupsOf(long pid);
    // Viewable windows of the process embedded in the tray host's window.
    std::vector<unsigned long> TrayIconsOf(long pid) const;
    // The root geometry of the process's tray icon once it stopped moving (the host lays out its
    // icons after embedding them); empty when none appeared within the time.
    QRect SettledTrayIcon(long pid, int timeoutMs = 10000) const;
    // A window's frame-less geometry in root coordinates.
    static QRect RootGeometry(unsigned long window);
    // The program's local data folder in the test's private home, with the real dictionaries and
    // models of scripts/setup linked in (content/cedict, content/jpn-eng, models/chinese, models/ocr,
    // models/sudachi); empty when that data was not fetched.
    static QString LinkLookupData();
    // Runs xdotool with these arguments; true when it succeeded.
    static bool Xdotool(const QStringList& arguments);

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// A test suite that shares one desktop among its tests.
class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_desktop = std::make_unique<DesktopSession>(); }
    static void TearDownTestSuite() { s_desktop.reset(); }
    inline static std::unique_ptr<DesktopSession> s_desktop;
};

}  // namespace Lexiwand::Testing
