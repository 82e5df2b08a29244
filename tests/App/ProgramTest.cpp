// Starts the real program on a desktop (window manager, compositor, tray host) under the test X
// server and drives it the way a user, a second start or the session does.
#include "App/DesktopSession.h"
#include "Platform/InstanceLock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <csignal>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using Lexiwand::Platform::InstanceLock;
using Lexiwand::Testing::DesktopSession;
using Lexiwand::Testing::WaitUntil;

namespace {
QString ProgramPath() {
    return qEnvironmentVariable("LEXIWAND_BUILD_DIR") + QStringLiteral("/lexiwand");
}

struct Outcome {
    int exitCode = -1;
    QString errorText;
};

// Runs the program to its end.
Outcome RunToEnd(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(ProgramPath(), arguments);
    EXPECT_TRUE(program.waitForStarted(10000));
    EXPECT_TRUE(program.waitForFinished(30000)) << "still running";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardError())};
}

class ProgramTest : public Lexiwand::Testing::DesktopTest {
protected:
    void TearDown() override {
        for (auto& program : m_running) {
            if (program->state() == QProcess::NotRunning) continue;
            program->kill();
            program->waitForFinished(5000);
        }
    }

    // Starts the running instance and waits until its launch finished (its icon is in the tray).
    QProcess& StartInstance(const QStringList& arguments = {}) {
        auto program = std::make_unique<QProcess>();
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->start(ProgramPath(), arguments);
        EXPECT_TRUE(program->waitForStarted(10000));
        const long pid = program->processId();
        EXPECT_TRUE(WaitUntil([&] { return !s_desktop->TrayIconsOf(pid).empty(); }, 60000)) << "no tray icon";
        m_running.push_back(std::move(program));
        return *m_running.back();
    }

    static void EndWith(QProcess& program, int signal) {
        ::kill(static_cast<pid_t>(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(15000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    static QString InstanceFolder() { return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/lexiwand"); }

    std::vector<std::unique_ptr<QProcess>> m_running;
};

TEST_F(ProgramTest, EndsWithCodeZeroOnSigintAndSigterm) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        QProcess& program = StartInstance({QStringLiteral("--autostart")});
        const long pid = program.processId();
        EndWith(program, signal);
        // The tray icon went with it.
        EXPECT_TRUE(s_desktop->TrayIconsOf(pid).empty());
    }
}

// `cmake --install` lays out a prefix the program runs from: it finds its assets beside itself (the
// tray icon loads from there) and ONNX Runtime through its RUNPATH.
TEST_F(ProgramTest, InstalledProgramRunsFromItsPrefix) {
    QTemporaryDir prefix;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), qEnvironmentVariable("LEXIWAND_BUILD_DIR"),
                                            QStringLiteral("--prefix"), prefix.path()});
    ASSERT_TRUE(install.waitForFinished(300000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    const QDir root(prefix.path());
    for (const char* file : {"bin/lexiwand", "lib/lexiwand/libonnxruntime.so.1", "share/lexiwand/Assets/icon.svg",
                             "share/icons/hicolor/scalable/apps/lexiwand.svg", "share/applications/lexiwand.desktop"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(QFileInfo(root.filePath(QString::fromLatin1(file))).isFile());
    }
    EXPECT_FALSE(QDir(root.filePath(QStringLiteral("share/lexiwand/Database/Migrations"))).isEmpty());
    QFile desktopEntry(root.filePath(QStringLiteral("share/applications/lexiwand.desktop")));
    ASSERT_TRUE(desktopEntry.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(desktopEntry.readAll());
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=") + root.filePath(QStringLiteral("bin/lexiwand")))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("Icon=lexiwand")));

    // Moved away from the build tree, the installed program starts, shows its icon and ends cleanly.
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(root.filePath(QStringLiteral("bin/lexiwand")), {QStringLiteral("--autostart")});
    ASSERT_TRUE(program.waitForStarted(10000));
    const long pid = program.processId();
    EXPECT_TRUE(WaitUntil([&] { return !s_desktop->TrayIconsOf(pid).empty(); }, 60000)) << "no tray icon";
    EndWith(program, SIGTERM);
}

TEST_F(ProgramTest, SecondStartHandsOverItsActivation) {
    QProcess& first = StartInstance({QStringLiteral("--autostart")});
    const long pid = first.processId();
    // A launch at logon opens no window.
    QThread::msleep(300);
    EXPECT_TRUE(DesktopSession::ClientWindowsOf(pid).empty());

    // The start-up entry firing again while it runs: handed over, ignored.
    EXPECT_EQ(RunToEnd({QStringLiteral("--autostart")}).exitCode, 0);
    QThread::msleep(500);
    EXPECT_TRUE(DesktopSession::ClientWindowsOf(pid).empty());

    // The user starting it again: the running instance brings its window to the front.
    EXPECT_EQ(RunToEnd({}).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return DesktopSession::ActiveWindowPid() == pid; }, 10000))
        << "active window belongs to " << DesktopSession::ActiveWindowPid();
    EXPECT_EQ(DesktopSession::ClientWindowsOf(pid).size(), 1u);

    // Once more after another program's window came to the front: to the front again.
    QWidget other;
    other.setWindowTitle(QStringLiteral("in front"));
    other.resize(400, 300);
    other.show();
    other.activateWindow();
    EXPECT_TRUE(WaitUntil([&] { return DesktopSession::ActiveWindowPid() == ::getpid(); }, 5000));
    EXPECT_EQ(RunToEnd({}).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return DesktopSession::ActiveWindowPid() == pid; }, 10000));
    EXPECT_EQ(DesktopSession::ClientWindowsOf(pid).size(), 1u);
    EndWith(first, SIGTERM);
}

TEST_F(ProgramTest, LockHeldButNobodyListeningSaysAlreadyRunning) {
    ::mkdir(QFile::encodeName(InstanceFolder()).constData(), 0700);
    // A process that holds the lock but never listens (hung before it opened its socket).
    auto active = InstanceLock::TryAcquire(InstanceFolder(), QString::fromLatin1(InstanceLock::kActiveName));
    auto elevated = ::geteuid() == 0
                        ? InstanceLock::TryAcquire(InstanceFolder(), QString::fromLatin1(InstanceLock::kElevatedName))
                        : nullptr;
    ASSERT_NE(active, nullptr);
    auto environment = QProcessEnvironment::systemEnvironment();
    // The message then comes as text on standard error.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Outcome outcome = RunToEnd({}, environment);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errorText.contains(QStringLiteral("Another instance of Lexiwand is already active")))
        << outcome.errorText.toStdString();
}

TEST_F(ProgramTest, RefusedStartsSayWhyAndEndWithoutQtAborting) {
    struct Case {
        const char* name;
        QStringList arguments;
        std::vector<std::pair<QString, QString>> set;
        std::vector<QString> unset;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"no display", {}, {}, {QStringLiteral("DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")}, 1, "needs an X11 display"},
        {"unreachable display", {}, {{QStringLiteral("DISPLAY"), QStringLiteral(":4711")}}, {QStringLiteral("QT_QPA_PLATFORM")}, 1,
         "cannot connect to the X11 display :4711"},
        {"not installed",
         {},
         {{QStringLiteral("LEXIWAND_INSTALLED_PATH"), QStringLiteral("/nonexistent")},
          {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}},
         {},
         1,
         "Lexiwand is not installed"},
        {"freeze helper", {QStringLiteral("--freeze-helper"), QStringLiteral("abc")}, {}, {}, 1, "freeze helper needs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : c.set) environment.insert(name, value);
        for (const QString& name : c.unset) environment.remove(name);
        const Outcome outcome = RunToEnd(c.arguments, environment);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_TRUE(outcome.errorText.contains(QString::fromLatin1(c.says))) << outcome.errorText.toStdString();
    }
}

TEST_F(ProgramTest, ActivationFromAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    QProcess& program = StartInstance({QStringLiteral("--autostart")});
    const QString socketPath = InstanceFolder() + QStringLiteral("/LexiwandInstance");
    // Open the way for the other user (through the private test home too), so only the instance's
    // own check stands between.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QStringList opened{QFileInfo(runtime).path(), runtime, InstanceFolder()};
    for (const QString& folder : opened) ::chmod(QFile::encodeName(folder).constData(), 0711);
    ::chmod(QFile::encodeName(socketPath).constData(), 0666);
    // Closed again whatever happens below: the program refuses a folder others can enter.
    const auto close = [&] {
        for (const QString& folder : opened) ::chmod(QFile::encodeName(folder).constData(), 0700);
    };
    const auto closeAgain = qScopeGuard(close);
    const QByteArray path = QFile::encodeName(socketPath);

    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here: this child of a threaded process must not touch Qt.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(11);
        const char request[] = "activate 0\n";
        // Cut off already (no SIGPIPE for it): refused.
        if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) < 0) ::_exit(3);
        pollfd wait{fd, POLLIN, 0};
        char answer[8] = {};
        if (::poll(&wait, 1, 3000) <= 0) ::_exit(12);
        ::_exit(::read(fd, answer, sizeof answer) > 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "0: answered, 1x: could not try";
    QThread::msleep(300);
    EXPECT_TRUE(DesktopSession::ClientWindowsOf(program.processId()).empty());

    close();
    // Its own user is still served.
    EXPECT_EQ(RunToEnd({}).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return !DesktopSession::ClientWindowsOf(program.processId()).empty(); }, 10000));
    EndWith(program, SIGTERM);
}

TEST_F(ProgramTest, TrayMenuExitEndsWithCodeZero) {
    QProcess& program = StartInstance({QStringLiteral("--autostart")});
    const QRect icon = s_desktop->SettledTrayIcon(program.processId());
    ASSERT_TRUE(icon.isValid());
    const QString x = QString::number(icon.center().x()), y = QString::number(icon.center().y());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), x, y, QStringLiteral("click"),
                                                             QStringLiteral("3")}),
              0);
    ASSERT_TRUE(WaitUntil([&] { return !DesktopSession::PopupsOf(program.processId()).empty(); }, 15000)) << "no menu";
    // Exit is the last item: up from the top wraps to it.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")}), 0);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
