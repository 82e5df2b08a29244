/*
 * Stops the process behind a window and lets it continue later. The constructor finds the process
 * and tests whether it can be signalled directly; SuspendProcess and ResumeProcess then use the
 * open handle, or the helper when there is none. Directly stopped processes are also recorded in a
 * global table that the crash path reads. Dispose resumes whatever is still stopped, and
 * SendKeyUps separately releases held keys and buttons.
 */
#include "Lookups/Models/ForegroundProcess.h"

#include "Helpers/System/NativeMethods.h"
#include "Helpers/System/WindowProcessHelper.h"
#include "Platform/CrashReporting.h"
#include "Platform/X11/X11WindowSystem.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace Lexiwand::Lookups::Models {

using Helpers::System::NativeMethods;
using Helpers::System::WindowProcessHelper;

namespace {

// Pads to eight digits: status 10 becomes 0000000A.
QString Hex8(uint32_t status) {
    return QStringLiteral("%1").arg(status, 8, 16, QLatin1Char('0')).toUpper();
}

// The default desktop, except that a window's process is the one the X server names.
class ServerNamedWindows : public Platform::X11::WindowSystemWrapper {
public:
    explicit ServerNamedWindows(Platform::X11::IWindowSystem& target) : WindowSystemWrapper(target) {}
    // Answers 0 when the default desktop is not an X11WindowSystem; the constructor then stops
    // after the title, with no handle and no names.
    uint32_t WindowProcessId(Platform::X11::WindowId window) override {
        auto* x11 = dynamic_cast<Platform::X11::X11WindowSystem*>(&Platform::X11::DesktopPlatform::Default().Windows);
        return x11 ? x11->ServerProcessId(window) : 0;
    }
};

// The pidfds of processes stopped and not yet continued, for the crash path; 0 is a free slot (the
// stored value is the descriptor plus one).
std::array<std::atomic<int>, 32> g_stopped{};

// Claims a free slot atomically, so two threads cannot take the same one. With all 32 in use the
// descriptor is not recorded, and only ResumeProcess can continue that process.
void RememberStopped(int fd) {
    for (auto& slot : g_stopped) {
        int expected = 0;
        if (slot.compare_exchange_strong(expected, fd + 1)) return;
    }
}

void ForgetStopped(int fd) {
    for (auto& slot : g_stopped) {
        int expected = fd + 1;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

}  // namespace

// Runs inside a signal handler, so it keeps to atomic loads and a raw system call: no locks and no
// allocation. The slots are left as they are.
void ForegroundProcess::ResumeAllFromSignalHandler() {
    for (auto& slot : g_stopped) {
        const int stored = slot.load();
        if (stored > 0) ::syscall(SYS_pidfd_send_signal, stored - 1, SIGCONT, nullptr, 0);
    }
}

// Works over a display connection of its own and returns how many keys and buttons it released; 0
// when the display cannot be opened or lacks XTest.
int ForegroundProcess::SendKeyUps() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    int event = 0, error = 0, major = 0, minor = 0;
    int released = 0;
    if (XTestQueryExtension(display, &event, &error, &major, &minor)) {
        char keys[32];
        XQueryKeymap(display, keys);
        // The keymap holds one bit per key code, and X key codes start at 8. Code 38 is bit 6 of
        // byte 4.
        for (int code = 8; code < 256; ++code)
            if (keys[code / 8] & (1 << (code % 8))) {
                XTestFakeKeyEvent(display, unsigned(code), False, CurrentTime);
                ++released;
            }
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
        const unsigned int buttons[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
        for (unsigned int i = 0; i < 5; ++i)
            if (mask & buttons[i]) {
                XTestFakeButtonEvent(display, i + 1, False, CurrentTime);
                ++released;
            }
        // Requests are buffered on the client side; this sends them and waits until the server has
        // handled them.
        XSync(display, False);
    }
    XCloseDisplay(display);
    return released;
}

std::unique_ptr<ForegroundProcess> ForegroundProcess::OfServerClient(WindowId window) {
    // Both objects are static because the returned ForegroundProcess goes on using its desktop
    // after this function has returned.
    static ServerNamedWindows windows(Platform::X11::DesktopPlatform::Default().Windows);
    static Platform::X11::DesktopPlatform desktop{windows, Platform::X11::DesktopPlatform::Default().Processes};
    return std::make_unique<ForegroundProcess>(window, desktop);
}

// Without a window or a process id the remaining fields keep their defaults. The executable's name
// and path are read even when the process cannot be stopped directly.
ForegroundProcess::ForegroundProcess(WindowId window, Platform::X11::DesktopPlatform& desktop)
    : m_desktop(desktop), m_window(window) {
    if (!window) return;
    m_windowTitle = desktop.Windows.WindowTitle(window);
    m_processId = desktop.Windows.WindowProcessId(window);
    if (!m_processId) return;
    if (m_processId == static_cast<uint32_t>(::getpid())) {
        // The overlay or another window of ours: never stopped.
        m_directSuspendDenied = true;
    } else {
        // An open handle does not prove the right to signal, so signal 0 follows: it checks
        // permission and delivers nothing. EPERM becomes kAccessDenied, any other failure
        // kInvalidParameter.
        m_handle = desktop.Processes.Open(m_processId);
        if (!m_handle.IsValid()) {
            m_directSuspendDenied = true;
            m_openError = kInvalidParameter;
        } else if (const int probe = desktop.Processes.Signal(m_handle, 0); probe != 0) {
            // Closing makes the handle invalid, which is what sends SuspendProcess and
            // ResumeProcess to the helper later.
            m_handle.Close();
            m_directSuspendDenied = true;
            m_openError = probe == EPERM ? kAccessDenied : kInvalidParameter;
        }
    }
    m_executableName = WindowProcessHelper::GetExecutableNameByPid(m_processId, desktop);
    m_executablePath = WindowProcessHelper::GetProcessNameByPid_AccessRights(m_processId, desktop);
}

uint32_t ForegroundProcess::StatusOf(int error) {
    return NativeMethods::StatusOf(error);
}

// m_isSuspended is set only after a stop that succeeded, so ResumeProcess never continues a
// process this object did not stop.
void ForegroundProcess::SuspendProcess() {
    if (m_disposed || m_isSuspended) return;
    if (!m_handle.IsValid()) {
        // Only the privileged helper may stop it.
        if (!CanDelegateSuspend() || !m_helper) return;
        const int answer = m_helper(QStringLiteral("S"), m_processId);
        // Answer 1 means stopped. Answer 2 leaves the process running and also silences
        // ReportSuspendRefused.
        if (answer == 2) m_suspendRightStripped = true;
        if (answer == 1) m_isSuspended = true;
        return;
    }
    const uint32_t status = StatusOf(NativeMethods::NtSuspendProcess(m_handle, m_desktop.Processes));
    if (status == 0) {
        m_isSuspended = true;
        // Only direct stops are recorded; one made by the helper has no descriptor here, so the
        // crash path does not reach it.
        RememberStopped(m_handle.Fd());
        return;
    }
    Platform::CrashReporting::CaptureMessage(
        QStringLiteral("NtSuspendProcess failed for ") + m_executableName + QStringLiteral(": 0x") + Hex8(status),
        Platform::ReportLevel::Warning);
}

void ForegroundProcess::ResumeProcess() {
    if (m_disposed || !m_isSuspended) return;
    if (!m_handle.IsValid()) {
        // Any answer but 1 leaves the process marked as suspended, so a later call tries again.
        if (m_helper && m_helper(QStringLiteral("R"), m_processId) == 1) m_isSuspended = false;
        return;
    }
    const uint32_t status = StatusOf(NativeMethods::NtResumeProcess(m_handle, m_desktop.Processes));
    // A process that is already terminating counts as resumed, since nothing is left to continue.
    // After other failures the flag and the slot stay, so a retry or the crash path can still act.
    if (status == 0 || status == kStatusProcessIsTerminating) {
        m_isSuspended = false;
        ForgetStopped(m_handle.Fd());
        return;
    }
    Platform::CrashReporting::CaptureMessage(
        QStringLiteral("NtResumeProcess failed for ") + m_executableName + QStringLiteral(": 0x") + Hex8(status),
        Platform::ReportLevel::Error);
}

// Reports at most once per object, and not at all when the cause is already known: access denied,
// or the right stripped.
void ForegroundProcess::ReportSuspendRefused() {
    if (m_refusalReported || m_suspendRightStripped || m_openError == kAccessDenied) return;
    m_refusalReported = true;
    Platform::CrashReporting::CaptureMessage(
        QStringLiteral("Suspend refused for ") + m_executableName + QStringLiteral(": OpenProcess failed with ")
            + QString::number(m_openError) + QStringLiteral(", Lexiwand elevated: ")
            + (m_desktop.Processes.IsElevated() ? QStringLiteral("True") : QStringLiteral("False")),
        Platform::ReportLevel::Warning);
}

// Only hands the window to the focus callback; resuming is left to ResumeProcess or Dispose.
void ForegroundProcess::FocusBackAndRestore(const FocusWindow& focus) {
    if (m_window && focus) focus(m_window);
}

// The order matters. ResumeProcess needs the open handle and returns at once when m_disposed is
// set, so the flag comes last. The slot is cleared before Close even if resuming failed, because
// the descriptor number may be reused and the crash path would then signal through the wrong one.
void ForegroundProcess::Dispose() {
    if (m_disposed) return;
    ResumeProcess();
    if (m_handle.IsValid()) ForgetStopped(m_handle.Fd());
    m_handle.Close();
    m_disposed = true;
}

}  // namespace Lexiwand::Lookups::Models
