#pragma once
// The fixed rules of game profiles: executables that never get a profile, executables that are
// never stopped, and the display name made from a window title. Pure functions.

#include <QString>

namespace Lexiwand::Core::Games {

class GameRules {
public:
    // The program itself, the desktop's own processes and session helpers: no profile is made.
    static bool IsNeverListed(const QString& executableName);
    // False for executables that must never be stopped (a debugger stopped with its debuggee
    // cannot be resumed by hand).
    static bool CanSuspend(const QString& executableName);
    // Trimmed; longer than 120 UTF-16 units cut to 120 and trimmed at the end again.
    static QString ShortenTitle(const QString& title);
    static constexpr int kMaxTitleLength = 120;
};

}  // namespace Lexiwand::Core::Games
