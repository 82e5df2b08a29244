#pragma once
// Finds a top-level window by its title or by its process's executable. Stateless; any thread.

#include "Platform/X11/DesktopPlatform.h"

#include <QString>

namespace Lexiwand::Helpers::System {

class WindowPickerHelper {
public:
    using DesktopPlatform = Platform::X11::DesktopPlatform;
    using WindowId = Platform::X11::WindowId;

    // The first top-level window (topmost first, hidden ones too) whose title, read into a buffer
    // of 512 UTF-16 units, equals `title` exactly; 0 when none does.
    static WindowId FindWindowByTitle(const QString& title, DesktopPlatform& desktop = DesktopPlatform::Default());
    // The first visible, titled top-level window whose process's executable name equals
    // `executableName` ignoring letter case; 0 when none does or the name is empty.
    static WindowId FindMainWindowByExecutable(const QString& executableName,
                                               DesktopPlatform& desktop = DesktopPlatform::Default());
};

}  // namespace Lexiwand::Helpers::System
