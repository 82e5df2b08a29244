// The real program over a stand-in game whose profile asks for it to be paused: the game is stopped
// while the overlay is open, runs again after Esc, and runs again when the program is told to end
// (SIGTERM) while the game is stopped.
#include "App/DesktopSession.h"
#include "Platform/SettingsContainer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>

using Lexiwand::Testing::DesktopSession;
using Lexiwand::Testing::WaitUntil;

namespace {

// Field 3 of /proc/<pid>/stat: 'T' while stopped.
char StateOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return '?';
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : '?';
}

class GameFreezeEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString local = DesktopSession::LinkLookupData();
        if (local.isEmpty()) GTEST_SKIP() << "needs the real data of scripts/setup (LEXIWAND_TESTDATA)";
        QFile list(local + QStringLiteral("/dictionaries.json"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("[]");
        list.close();
        QFile games(local + QStringLiteral("/games.json"));
        ASSERT_TRUE(games.open(QIODevice::WriteOnly));
        games.write(R"([{"ExecutableName":"lexiwand_test_game","DisplayName":"Test Game","FocusOverlay":false,
                         "FreezeMode":2,"IconFile":null,"IsUserModified":true}])");
        games.close();
        Lexiwand::Platform::SettingsContainer settings(local + QStringLiteral("/Settings/ApplicationSettings.json"));
        settings.SetValue(QStringLiteral("SkipOnboarding"), true);
        settings.SetValue(QStringLiteral("LexiwandMode"), int32_t{1});
        settings.SetValue(QStringLiteral("SelectedOCRLanguage"), QStringLiteral("zh-CN"));
        m_desktop = std::make_unique<DesktopSession>();

        const QString build = qEnvironmentVariable("LEXIWAND_BUILD_DIR");
        m_game.start(build + QStringLiteral("/tests/lexiwand_test_game"), {local + QStringLiteral("/../game.log")});
        ASSERT_TRUE(m_game.waitForStarted(5000));
        ASSERT_TRUE(WaitUntil([&] { return !DesktopSession::ClientWindowsOf(long(m_game.processId())).empty(); }, 10000));
        m_program.start(build + QStringLiteral("/lexiwand"), {QStringLiteral("--autostart")});
        ASSERT_TRUE(m_program.waitForStarted(10000));
        ASSERT_TRUE(m_desktop->SettledTrayIcon(m_program.processId(), 30000).isValid());
    }
    void TearDown() override {
        if (m_program.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_program.processId()), SIGTERM);
            m_program.waitForFinished(15000);
        }
        if (m_game.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_game.processId()), SIGCONT);
            m_game.kill();
            m_game.waitForFinished(5000);
        }
    }
    // Activates the game and presses the lookup hotkey over it. Two presses less than 400 ms apart
    // are one double press to the program (only the first looks up): on a fast machine the round
    // of stop, Esc and continue takes less than that, so a press waits for the interval to pass.
    void HotkeyOverGame() {
        if (m_lastHotkey.isValid() && m_lastHotkey.elapsed() < 500) QThread::msleep(500 - m_lastHotkey.elapsed());
        const auto windows = DesktopSession::ClientWindowsOf(long(m_game.processId()));
        ASSERT_FALSE(windows.empty());
        const QString window = QString::number(windows.front());
        EXPECT_TRUE(DesktopSession::Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));
        EXPECT_TRUE(DesktopSession::Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("50"), QStringLiteral("50")}));
        EXPECT_TRUE(DesktopSession::Xdotool({QStringLiteral("key"), QStringLiteral("alt+q")}));
        m_lastHotkey.start();
    }
    bool GameStopped() { return WaitUntil([&] { return StateOf(m_game.processId()) == 'T'; }, 30000); }
    bool GameRunning() { return WaitUntil([&] { return StateOf(m_game.processId()) != 'T'; }, 15000); }
    QString Diagnostics() { return QString::fromUtf8(m_program.readAllStandardError()); }

    std::unique_ptr<DesktopSession> m_desktop;
    QProcess m_game;
    QProcess m_program;
    QElapsedTimer m_lastHotkey;
};

TEST_F(GameFreezeEndToEndTest, TheGameIsStoppedUnderTheOverlayAndRunsAfterEscAndAfterTheProgramEnds) {
    HotkeyOverGame();
    ASSERT_TRUE(GameStopped()) << Diagnostics().toStdString();
    EXPECT_TRUE(DesktopSession::Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(GameRunning()) << "Esc closes the overlay and continues the game";

    HotkeyOverGame();
    ASSERT_TRUE(GameStopped()) << Diagnostics().toStdString();
    ::kill(pid_t(m_program.processId()), SIGTERM);
    EXPECT_TRUE(m_program.waitForFinished(15000));
    EXPECT_EQ(m_program.exitCode(), 0);
    EXPECT_TRUE(GameRunning()) << "the program's end continues the game";
}

}  // namespace
