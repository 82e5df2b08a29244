#pragma once
// The desktop facilities the system helpers run on, gathered so that a helper takes one argument:
// the real desktop by default, fakes or wrappers in tests.

#include "Platform/X11/IKeyboardState.h"
#include "Platform/X11/IProcessSystem.h"
#include "Platform/X11/IWindowSystem.h"

namespace Lexiwand::Platform::X11 {

struct DesktopPlatform {
    IWindowSystem& Windows;
    IProcessSystem& Processes;

    // The X display of this session and /proc; created on first use, lives for the process.
    static DesktopPlatform& Default();
    // The X server's keyboard, shared by every key-state listener.
    static IKeyboardState& DefaultKeyboard();
};

}  // namespace Lexiwand::Platform::X11
