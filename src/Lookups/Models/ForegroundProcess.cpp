#include "Lookups/Models/ForegroundProcess.h"

#include "Helpers/System/NativeMethods.h"
#include "Helpers/System/WindowProcessHelper.h"
#include "Platform/CrashReporting.h"
#include "Platform/X11/X11WindowSystem.h"

#include <cerrno>
#include <unistd.h>

namespace Lexiwand::Lookups::Models {

using Helpers::System::NativeMethods;
using Helpers::System::WindowProcessHelper;

namespace {

QString Hex8(uint32_t status) {
    return QStringLiteral("%1").arg(status, 8, 16, QLatin1Char('0')).toUpper();
}

// The default desktop, except that a window's process is the one the X server names.
class ServerNamedWindows : public Platform::X11::WindowSystemWrapper {
public:
    explicit ServerNamedWindows(Platform::X11::IWindowSystem& target) : WindowSystemWrapper(target) {}
    uint32_t WindowProcessId(Platform::X11::WindowId window) override {
        auto* x11 = dynamic_cast<Platform::X11::X11WindowSystem*>(&Platform::X11::DesktopPlatform::Default().Windows);
        return x11 ? x11->ServerProcessId(window) : 0;
    }
};

}  // namespace

std::unique_ptr<ForegroundProcess> ForegroundProcess::OfServerClient(WindowId window) {
    static ServerNamedWindows windows(Platform::X11::DesktopPlatform::Default().Windows);
    static Platform::X11::DesktopPlatform desktop{windows, Platform::X11::DesktopPlatform::Default().Processes};
    return std::make_unique<ForegroundProcess>(window, desktop);
}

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
        m_handle = desktop.Processes.Open(m_processId);
        if (!m_handle.IsValid()) {
            m_directSuspendDenied = true;
            m_openError = kInvalidParameter;
        } else if (const int probe = desktop.Processes.Signal(m_handle, 0); probe != 0) {
            m_handle.Close();
            m_directSuspendDenied = true;
            m_openError = probe == EPERM ? kAccessDenied : kInvalidParameter;
        }
    }
    m_executableName = WindowProcessHelper::GetExecutableNameByPid(m_processId, desktop);
    m_executablePath = WindowProcessHelper::GetProcessNameByPid_AccessRights(m_processId, desktop);
}

uint32_t ForegroundProcess::StatusOf(int error) {
    switch (error) {
        case 0: return 0;
        case ESRCH: return kStatusProcessIsTerminating;
        case EPERM: return 0xC0000022;  // access denied
        case EBADF: return 0xC0000008;  // invalid handle
        default: return 0xC0000001;     // unsuccessful
    }
}

void ForegroundProcess::SuspendProcess() {
    if (m_disposed || m_isSuspended) return;
    // Without a handle only a privileged helper could stop the process; there is none yet.
    if (!m_handle.IsValid()) return;
    const uint32_t status = StatusOf(NativeMethods::NtSuspendProcess(m_handle, m_desktop.Processes));
    if (status == 0) {
        m_isSuspended = true;
        return;
    }
    Platform::CrashReporting::CaptureMessage(
        QStringLiteral("NtSuspendProcess failed for ") + m_executableName + QStringLiteral(": 0x") + Hex8(status),
        Platform::ReportLevel::Warning);
}

void ForegroundProcess::ResumeProcess() {
    if (m_disposed || !m_isSuspended) return;
    if (!m_handle.IsValid()) return;
    const uint32_t status = StatusOf(NativeMethods::NtResumeProcess(m_handle, m_desktop.Processes));
    if (status == 0 || status == kStatusProcessIsTerminating) {
        m_isSuspended = false;
        return;
    }
    Platform::CrashReporting::CaptureMessage(
        QStringLiteral("NtResumeProcess failed for ") + m_executableName + QStringLiteral(": 0x") + Hex8(status),
        Platform::ReportLevel::Error);
}

void ForegroundProcess::ReportSuspendRefused() {
    if (m_refusalReported || m_suspendRightStripped || m_openError == kAccessDenied) return;
    m_refusalReported = true;
    Platform::CrashReporting::CaptureMessage(
        QStringLiteral("Suspend refused for ") + m_executableName + QStringLiteral(": OpenProcess failed with ")
            + QString::number(m_openError) + QStringLiteral(", Lexiwand elevated: ")
            + (m_desktop.Processes.IsElevated() ? QStringLiteral("True") : QStringLiteral("False")),
        Platform::ReportLevel::Warning);
}

void ForegroundProcess::FocusBackAndRestore(const FocusWindow& focus) {
    if (m_window && focus) focus(m_window);
}

void ForegroundProcess::Dispose() {
    if (m_disposed) return;
    ResumeProcess();
    m_handle.Close();
    m_disposed = true;
}

}  // namespace Lexiwand::Lookups::Models
