/*
 * Builds the window system, process system and keyboard state once each, on first request, and
 * hands out references to those shared objects.
 */
#include "Platform/X11/DesktopPlatform.h"

#include "Platform/X11/LinuxProcessSystem.h"
#include "Platform/X11/X11KeyboardState.h"
#include "Platform/X11/X11WindowSystem.h"

namespace Lexiwand::Platform::X11 {

DesktopPlatform& DesktopPlatform::Default() {
    // Never destroyed: helpers may run on worker threads during exit.
    static auto* windows = new X11WindowSystem;
    static auto* processes = new LinuxProcessSystem;
    // Holds references to the two objects above, so they must exist first.
    static auto* platform = new DesktopPlatform{*windows, *processes};
    return *platform;
}

IKeyboardState& DesktopPlatform::DefaultKeyboard() {
    static auto* keyboard = new X11KeyboardState;
    return *keyboard;
}

}  // namespace Lexiwand::Platform::X11
