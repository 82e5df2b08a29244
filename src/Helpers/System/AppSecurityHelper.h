#pragma once
// Hardening of the process when the application object is built. On Linux there is nothing to
// switch on at that point: no error boxes exist, and the ways code gets into a process
// (LD_PRELOAD, ptrace by the same user) are settled by the loader and the system's ptrace scope
// before the program runs. The call stays so the start-up sequence reads the same everywhere.

namespace Lexiwand::Helpers::System {

class AppSecurityHelper {
public:
    // Does nothing on Linux (see above); never throws.
    static void ApplyAntiInjectionMitigations() noexcept {}
};

}  // namespace Lexiwand::Helpers::System
