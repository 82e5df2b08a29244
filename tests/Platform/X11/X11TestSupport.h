#pragma once
// Test windows, child processes and commands for the tests that run under Xvfb. Header-only so
// the capture, helper and platform tests share it. Include it after every other header: Xlib's
// macros (None, Bool, CursorShape...) break Qt headers that come after them.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Lexiwand::Testing {

// The test's own connection; X errors of deliberately bad requests must not end the test.
class TestDisplay {
public:
    TestDisplay() : m_display(XOpenDisplay(nullptr)) {}
    ~TestDisplay() { if (m_display) XCloseDisplay(m_display); }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;
    Display* Get() const { return m_display; }
    Window Root() const { return DefaultRootWindow(m_display); }
    Atom Intern(const char* name) const { return XInternAtom(m_display, name, False); }

private:
    Display* m_display;
};

// A top-level window made directly through Xlib so each property is exactly what a test sets.
// Override-redirect windows are placed and stacked exactly where asked, with or without a window
// manager.
class TestWindow {
public:
    TestWindow(TestDisplay& display, int x, int y, int width, int height, bool overrideRedirect = true)
        : m_display(display) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = overrideRedirect;
        attributes.background_pixel = BlackPixel(display.Get(), DefaultScreen(display.Get()));
        m_window = XCreateWindow(display.Get(), display.Root(), x, y, unsigned(width), unsigned(height), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                 &attributes);
    }
    ~TestWindow() {
        XDestroyWindow(m_display.Get(), m_window);
        XSync(m_display.Get(), False);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    Window Id() const { return m_window; }

    TestWindow& NetWmName(const QString& title) {
        const QByteArray utf8 = title.toUtf8();
        XChangeProperty(m_display.Get(), m_window, m_display.Intern("_NET_WM_NAME"), m_display.Intern("UTF8_STRING"),
                        8, PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
        return *this;
    }
    TestWindow& WmName(const QByteArray& latin1) {
        XChangeProperty(m_display.Get(), m_window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin1.constData()), int(latin1.size()));
        return *this;
    }
    TestWindow& Pid(pid_t pid) {
        const unsigned long value = static_cast<unsigned long>(pid);
        XChangeProperty(m_display.Get(), m_window, m_display.Intern("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        return *this;
    }
    TestWindow& WmState(long state) {
        const long value[2] = {state, 0};
        const Atom wmState = m_display.Intern("WM_STATE");
        XChangeProperty(m_display.Get(), m_window, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value), 2);
        return *this;
    }
    TestWindow& Map() {
        XMapRaised(m_display.Get(), m_window);
        XSync(m_display.Get(), False);
        return *this;
    }
    // Paints a rectangle (window coordinates) with an RGB colour.
    TestWindow& Fill(int x, int y, int width, int height, unsigned long rgb) {
        GC gc = XCreateGC(m_display.Get(), m_window, 0, nullptr);
        XSetForeground(m_display.Get(), gc, rgb);
        XFillRectangle(m_display.Get(), m_window, gc, x, y, unsigned(width), unsigned(height));
        XFreeGC(m_display.Get(), gc);
        XSync(m_display.Get(), False);
        return *this;
    }

private:
    TestDisplay& m_display;
    Window m_window;
};

// A child process started with an exact argument list (argv[0] included), stopped and reaped when
// the object goes away, whatever the test did.
class ChildProcess {
public:
    ChildProcess(const std::string& path, std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
            return;
        }
        // The new program's command line shows in /proc a moment after posix_spawn returns.
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(m_pid));
        for (int i = 0; i < 2000; ++i) {
            if (commandLine.open(QIODevice::ReadOnly) && !commandLine.readAll().isEmpty()) break;
            commandLine.close();
            ::usleep(1000);
        }
    }
    ~ChildProcess() { Reap(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // Kills and reaps the child now; its id may then be reused by the system.
    void Reap() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {}
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

// Field 3 of /proc/<pid>/stat: 'S' sleeping, 'T' stopped, ...
inline char ProcessState(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return '?';
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : '?';
}

// Runs a program to its end; its exit code, or -1 when it could not run.
inline int RunProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace Lexiwand::Testing
