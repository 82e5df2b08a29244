/*
 * Turns a window or process id into a title, an executable name or a verdict on whether the
 * process can be suspended. Names come from the executable's path or, failing that, the process
 * table; a Wine loader's name is then swapped for its game's, and the result is sanitized last.
 * The suspend checks send only signal 0, so they never disturb the process. ReachOf finds its
 * window through WindowPickerHelper, which calls back here for the names.
 */
#include "Helpers/System/WindowProcessHelper.h"

#include "Helpers/System/SystemNames.h"
#include "Helpers/System/WindowPickerHelper.h"
#include "Platform/Exceptions.h"

namespace Lexiwand::Helpers::System {

using Platform::X11::ProcessAccess;

namespace {
constexpr int kTitleBufferUnits = 1024;
}

QString WindowProcessHelper::GetWindowTitle(WindowId window, DesktopPlatform& desktop) {
    if (!window) return {};
    return SystemNames::CutToBuffer(desktop.Windows.WindowTitle(window), kTitleBufferUnits);
}

QString WindowProcessHelper::GetExecutableName(WindowId window, DesktopPlatform& desktop) {
    if (!window) throw Platform::ArgumentError(QStringLiteral("Value cannot be null. (Parameter 'windowHandle')"));
    const uint32_t pid = desktop.Windows.WindowProcessId(window);
    if (!pid) throw Platform::InvalidOperation(QStringLiteral("Failed to get Process ID from window handle."));
    // The handle only proves that the process can be opened for suspension.
    const ProcessHandle process =
        OpenProcess(pid, ProcessAccess::QueryLimitedInformation | ProcessAccess::SuspendResume, desktop);
    if (!process.IsValid())
        throw Platform::InvalidOperation(QStringLiteral("Failed to open process. Access Denied or process does not exist."));
    return GetExecutableNameByPid(pid, desktop);
}

QString WindowProcessHelper::GetExecutableNameByPid(uint32_t pid, DesktopPlatform& desktop) {
    if (!pid) return {};
    const QString path = GetProcessNameByPid_AccessRights(pid, desktop);
    // "/usr/bin/game" gives "game"; the process table is asked only when the path is empty.
    QString name = path.isEmpty() ? GetProcessNameByPid_Snapshot(pid, desktop) : SystemNames::FileNamePart(path);
    // A "wine64-preloader" started with "C:\Games\Game.exe" becomes "Game.exe"; with no usable
    // argument the loader's name stays.
    if (SystemNames::IsWineLoader(name)) {
        const QString game = SystemNames::FromCommandArgument(desktop.Processes.FirstArgument(pid));
        if (!game.isEmpty()) name = game;
    }
    return SystemNames::Sanitize(name);
}

QString WindowProcessHelper::GetProcessNameByPid_AccessRights(uint32_t pid, DesktopPlatform& desktop) {
    return pid ? desktop.Processes.ExecutablePath(pid) : QString();
}

QString WindowProcessHelper::GetProcessNameByPid_Snapshot(uint32_t pid, DesktopPlatform& desktop) {
    return pid ? desktop.Processes.ProcessTableName(pid) : QString();
}

Platform::X11::ProcessHandle WindowProcessHelper::OpenProcess(uint32_t pid, uint32_t access, DesktopPlatform& desktop) {
    ProcessHandle process = desktop.Processes.Open(pid);
    // Signal 0 delivers nothing and only reports whether a signal could be sent. Of the access
    // flags, SuspendResume alone changes what happens here.
    if (process.IsValid() && (access & ProcessAccess::SuspendResume) && desktop.Processes.Signal(process, 0) != 0)
        return {};
    return process;
}

bool WindowProcessHelper::CarriesSuspendRight(const ProcessHandle& process, DesktopPlatform& desktop) {
    return process.IsValid() && desktop.Processes.Signal(process, 0) == 0;
}

SuspendReach WindowProcessHelper::ReachOf(const QString& executableName, DesktopPlatform& desktop) {
    const WindowId window = WindowPickerHelper::FindMainWindowByExecutable(executableName, desktop);
    if (!window) return SuspendReach::Unknown;
    const uint32_t pid = desktop.Windows.WindowProcessId(window);
    if (!pid) return SuspendReach::Unknown;
    const ProcessHandle process =
        OpenProcess(pid, ProcessAccess::QueryLimitedInformation | ProcessAccess::SuspendResume, desktop);
    // Also the answer for a process that vanished before it could be opened.
    if (!process.IsValid()) return SuspendReach::Refused;
    // OpenProcess has already probed once, so Stripped means that the first probe passed and this
    // second one failed.
    return CarriesSuspendRight(process, desktop) ? SuspendReach::Open : SuspendReach::Stripped;
}

}  // namespace Lexiwand::Helpers::System
