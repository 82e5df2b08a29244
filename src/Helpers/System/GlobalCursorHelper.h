#pragma once
// The program's busy cursor while a capture and recognition run: counted holds over the desktop's
// busy cursor (root window and the program's own windows). Safe from any thread. The overlay takes
// a hold per capture; closing the overlay, the ordered exit and a fatal error force a restore.

#include "Helpers/System/CursorHoldSet.h"

#include <memory>

namespace Lexiwand::Helpers::System {

class GlobalCursorHelper {
public:
    using Hold = CursorHoldSet::Hold;

    // Takes a hold; the first one shows the busy cursor.
    static std::unique_ptr<Hold> Show();
    // Drops every hold and puts the previous cursor back.
    static void ForceRestore();
    // The process-wide holds; created on first use, never destroyed.
    static CursorHoldSet& Instance();
};

}  // namespace Lexiwand::Helpers::System
