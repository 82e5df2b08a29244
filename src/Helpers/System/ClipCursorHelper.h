#pragma once
// Frees the pointer when a full-screen program has confined it. On X a confinement belongs to the
// pointer grab of the program that made it: no other client can read or lift it. So the pointer
// is never reported confined and there is nothing to release.

namespace Lexiwand::Helpers::System {

class ClipCursorHelper {
public:
    // Always false on X (see above).
    static bool IsCursorClipped() { return false; }
    // Does nothing on X (see above).
    static void ReleaseCursorIfClipped() {}
};

}  // namespace Lexiwand::Helpers::System
