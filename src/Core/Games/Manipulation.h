#pragma once
// Turns a game's window into a borderless window covering the primary monitor, for games whose
// exclusive fullscreen the overlay cannot capture: the window manager's decorations are switched
// off (_MOTIF_WM_HINTS), its fullscreen and maximised states removed (EWMH), and the window is
// moved and sized to the primary monitor (RandR) and raised. Windows of engines that fight the
// change while they set up (class names containing "unreal" in any case, and exactly
// "YYGameMakerYY") are moved first and lose their decorations 4 seconds later. X has no window
// menus to empty.
//
// Any thread; each call uses its own X connection. Results of the X requests are not checked: a
// window that went away is left as it is and the task still completes.

#include "Platform/Task.h"
#include "Platform/X11/X11Connection.h"

#include <QRect>
#include <QString>
#include <chrono>

namespace Lexiwand::Core::Games {

class Manipulation {
public:
    static constexpr std::chrono::seconds kEngineDelay{4};

    // Completes when the window has its final state.
    static Platform::Task<void> MakeWindowBorderless(Platform::X11::WindowId window);
    static Platform::Task<void> MakeWindowBorderlessDelayed(Platform::X11::WindowId window);
    static bool NeedsDelay(Platform::X11::WindowId window);
    static bool IsUnreal(Platform::X11::WindowId window);
    // The rule on a class name alone.
    static bool NeedsDelay(const QString& className);
    // The window's WM_CLASS class; empty when it has none or is gone.
    static QString GetWindowClassName(Platform::X11::WindowId window);
    // The primary monitor in desktop pixels (the first monitor, else the screen, without one).
    static QRect PrimaryScreen();
};

}  // namespace Lexiwand::Core::Games
