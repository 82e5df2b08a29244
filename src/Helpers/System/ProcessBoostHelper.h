#pragma once
// Raises the program's scheduling priority while the overlay is shown and puts it back when it
// hides. Raising needs a right most users lack (CAP_SYS_NICE or an RLIMIT_NICE allowance); without
// it Boost changes nothing and says so. Called from the UI thread only; no lock.

#include "Platform/X11/DesktopPlatform.h"

namespace Lexiwand::Helpers::System {

class ProcessBoostHelper {
public:
    using IProcessSystem = Platform::X11::IProcessSystem;

    // The nice value of a boosted program.
    static constexpr int kBoostedNice = -10;

    // Remembers the priority before the first boost (later boosts keep it) and raises it. True
    // when the priority was raised.
    static bool Boost(IProcessSystem& processes = Platform::X11::DesktopPlatform::Default().Processes);
    // Puts back the remembered priority and forgets it; does nothing when none is remembered.
    static void Restore(IProcessSystem& processes = Platform::X11::DesktopPlatform::Default().Processes);
};

}  // namespace Lexiwand::Helpers::System
