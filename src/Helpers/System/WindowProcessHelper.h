#pragma once
// Titles of windows and names of the processes behind them, and whether the program can suspend a
// process. Stateless; safe on any thread. Every call takes the desktop it runs on (the real one
// unless a test passes its own).
//
// Only GetExecutableName throws; every other refusal of the system gives the empty string, an
// invalid handle, false or Unknown, so a protected or vanished process simply has no name.

#include "Helpers/System/SuspendReach.h"
#include "Platform/X11/DesktopPlatform.h"

#include <QString>
#include <cstdint>

namespace Lexiwand::Helpers::System {

class WindowProcessHelper {
public:
    using DesktopPlatform = Platform::X11::DesktopPlatform;
    using WindowId = Platform::X11::WindowId;
    using ProcessHandle = Platform::X11::ProcessHandle;

    // The window's title, at most 1023 UTF-16 units; empty when it has none or is gone.
    static QString GetWindowTitle(WindowId window, DesktopPlatform& desktop = DesktopPlatform::Default());

    // The executable name of the window's process. Throws ArgumentError for no window,
    // InvalidOperation "Failed to get Process ID from window handle." when the owner is unknown and
    // "Failed to open process. Access Denied or process does not exist." when the process cannot be
    // opened for suspension.
    static QString GetExecutableName(WindowId window, DesktopPlatform& desktop = DesktopPlatform::Default());

    // The executable file name (no folder) of a process: from its image path, else from the
    // process table; a Wine game's own ".exe" name rather than Wine's. Empty for pid 0 (without
    // asking the system) and when neither source answers.
    static QString GetExecutableNameByPid(uint32_t pid, DesktopPlatform& desktop = DesktopPlatform::Default());
    // The full path of the process's executable; empty when it cannot be read.
    static QString GetProcessNameByPid_AccessRights(uint32_t pid, DesktopPlatform& desktop = DesktopPlatform::Default());
    // The name the process table lists for the process; empty when there is none.
    static QString GetProcessNameByPid_Snapshot(uint32_t pid, DesktopPlatform& desktop = DesktopPlatform::Default());

    // Opens the process with the access asked for (Platform::X11::ProcessAccess flags); asking for
    // SuspendResume also proves that signals reach it. Invalid when the process is gone or refused.
    static ProcessHandle OpenProcess(uint32_t pid, uint32_t access, DesktopPlatform& desktop = DesktopPlatform::Default());
    // True when signals sent through the handle reach its process; false for an invalid handle.
    static bool CarriesSuspendRight(const ProcessHandle& process, DesktopPlatform& desktop = DesktopPlatform::Default());
    // How far the program can reach the process of the first visible, titled window of that
    // executable.
    static SuspendReach ReachOf(const QString& executableName, DesktopPlatform& desktop = DesktopPlatform::Default());
};

}  // namespace Lexiwand::Helpers::System
