#pragma once
// How far the program can reach a running game's process to suspend it.

namespace Lexiwand::Helpers::System {

enum class SuspendReach {
    // No visible, titled window of that executable, or its process id is unknown.
    Unknown = 0,
    // The process can be signalled.
    Open = 1,
    // The system refuses to let this program signal the process (another user's process).
    Refused = 2,
    // Opened, but signals no longer reach it (it exited between the two checks).
    Stripped = 3,
};

}  // namespace Lexiwand::Helpers::System
