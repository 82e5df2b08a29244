#pragma once
// The ELF binaries mapped into this process (the program, our libraries and the system's), with
// where they were loaded and their GNU build ids: what a symboliser needs to name native frames.

#include "Utils/CrashReporting/CrashEvent.h"

#include <vector>

namespace Lexiwand::Utils::CrashReporting {

class LoadedImages {
public:
    // Every loaded object with a file behind it; the main program first. Not async-signal-safe:
    // call it ahead of a crash.
    static std::vector<DebugImage> List();
};

}  // namespace Lexiwand::Utils::CrashReporting
