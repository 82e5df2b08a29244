/*
 * Walks the top-level windows in the order the desktop lists them and returns the first match, by
 * title or by the executable name that WindowProcessHelper works out.
 */
#include "Helpers/System/WindowPickerHelper.h"

#include "Helpers/System/SystemNames.h"
#include "Helpers/System/WindowProcessHelper.h"

namespace Lexiwand::Helpers::System {

namespace {
constexpr int kTitleBufferUnits = 512;
}

Platform::X11::WindowId WindowPickerHelper::FindWindowByTitle(const QString& title, DesktopPlatform& desktop) {
    for (WindowId window : desktop.Windows.TopLevelWindows()) {
        // A 600-unit title is read as its first 511 units, so asking for all 600 finds nothing.
        const QString read = SystemNames::CutToBuffer(desktop.Windows.WindowTitle(window), kTitleBufferUnits);
        if (!read.isEmpty() && read == title) return window;
    }
    return 0;
}

Platform::X11::WindowId WindowPickerHelper::FindMainWindowByExecutable(const QString& executableName,
                                                                        DesktopPlatform& desktop) {
    // An unnamed process must not pass for a match of an empty name.
    if (executableName.isEmpty()) return 0;
    for (WindowId window : desktop.Windows.TopLevelWindows()) {
        if (!desktop.Windows.IsWindowVisible(window) || desktop.Windows.WindowTitle(window).isEmpty()) continue;
        const uint32_t pid = desktop.Windows.WindowProcessId(window);
        if (!pid) continue;
        // For a Wine game this is the game's own name, so callers pass "Game.exe", in whatever
        // letter case, and not the loader's name.
        if (WindowProcessHelper::GetExecutableNameByPid(pid, desktop).compare(executableName, Qt::CaseInsensitive) == 0)
            return window;
    }
    return 0;
}

}  // namespace Lexiwand::Helpers::System
