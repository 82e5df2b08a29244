#pragma once
// The window the overlay covers and its process, and what the overlay does to them: stop and
// continue the process (SIGSTOP/SIGCONT through a pidfd, so a signal never reaches a process that
// took over a reused id), and give the window the focus back.
//
// The process is the one the X server names as the window's client; the program never stops
// itself. Errors of the system are kept as the numbers the rest of the program reads: OpenError 5
// (access denied) when signals are refused (EPERM), 87 when the process is gone. Created and
// suspended on a worker, resumed and destroyed on the UI thread, never at the same time.

#include "Platform/X11/DesktopPlatform.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace Lexiwand::Lookups::Models {

class ForegroundProcess {
public:
    using WindowId = Platform::X11::WindowId;
    // Gives a window the focus back (restoring it when minimised); false when it is gone.
    using FocusWindow = std::function<bool(WindowId)>;
    // Sends "S" or "R" for a process to the privileged helper: 1 done, 2 the process cannot be
    // signalled, 0 failed. Blocks until the helper answers.
    using HelperCommand = std::function<int(const QString& verb, uint32_t processId)>;

    static constexpr int32_t kAccessDenied = 5;
    static constexpr int32_t kInvalidParameter = 87;
    // What a resume of an exiting process answers: it counts as resumed.
    static constexpr uint32_t kStatusProcessIsTerminating = 0xC000010A;

    ForegroundProcess(WindowId window, Platform::X11::DesktopPlatform& desktop);
    // The window of this X display, with the process the X server names as its client: a window's
    // _NET_WM_PID is only its own claim and may name any process.
    static std::unique_ptr<ForegroundProcess> OfServerClient(WindowId window);
    // Resumes a process this object suspended.
    ~ForegroundProcess() { Dispose(); }
    ForegroundProcess(const ForegroundProcess&) = delete;
    ForegroundProcess& operator=(const ForegroundProcess&) = delete;

    // Through the own handle, else (when CanDelegateSuspend) through the helper set before.
    void SuspendProcess();
    void ResumeProcess();
    void SetElevatedHelper(HelperCommand helper) { m_helper = std::move(helper); }
    // Releases, through XTest, every key and pointer button the X server holds down, so that a
    // game stopped or losing the focus to the overlay keeps no key pressed; the count released.
    static int SendKeyUps();
    // Continues every process any ForegroundProcess stopped and has not continued yet. Only
    // async-signal-safe calls: for a fatal-signal handler, so that a crash leaves no game stopped.
    static void ResumeAllFromSignalHandler();
    // Sends a warning once, when signals were refused for a reason other than access rights.
    void ReportSuspendRefused();
    void FocusBackAndRestore(const FocusWindow& focus);
    void Dispose();

    WindowId WindowHandle() const { return m_window; }
    const QString& WindowTitle() const { return m_windowTitle; }
    const QString& ExecutableName() const { return m_executableName; }
    const QString& ExecutablePath() const { return m_executablePath; }
    uint32_t ProcessId() const { return m_processId; }
    bool HasProcessHandle() const { return m_handle.IsValid(); }
    int32_t OpenError() const { return m_openError; }
    bool DirectSuspendDenied() const { return m_directSuspendDenied; }
    bool SuspendRightStripped() const { return m_suspendRightStripped; }
    bool IsSuspended() const { return m_isSuspended; }
    // Only then may a privileged helper suspend the process for us.
    bool CanDelegateSuspend() const { return !m_suspendRightStripped && m_openError == kAccessDenied; }

    // The status reported for a failed signal: the errno as the matching system status.
    static uint32_t StatusOf(int error);

private:
    Platform::X11::DesktopPlatform& m_desktop;
    WindowId m_window = 0;
    QString m_windowTitle = QStringLiteral("");
    QString m_executableName = QStringLiteral("");
    QString m_executablePath = QStringLiteral("");
    uint32_t m_processId = 0;
    Platform::X11::ProcessHandle m_handle;
    int32_t m_openError = 0;
    bool m_directSuspendDenied = false;
    bool m_suspendRightStripped = false;
    bool m_isSuspended = false;
    bool m_disposed = false;
    bool m_refusalReported = false;
    HelperCommand m_helper;
};

}  // namespace Lexiwand::Lookups::Models
