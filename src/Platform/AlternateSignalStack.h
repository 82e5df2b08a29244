#pragma once
// Gives the calling thread its own stack for signal handlers, so that a fatal signal caused by a
// stack overflow can still run the crash handler. Every thread we start calls it first thing; the
// stack is freed when the thread ends.

namespace Lexiwand::Platform {

class AlternateSignalStack {
public:
    // Installs one for the calling thread unless it has one already (of ours or anyone's).
    // Thread-safe, cheap after the first call on a thread. Never throws: without memory for it
    // the thread simply goes without.
    static void EnsureForCurrentThread();
};

}  // namespace Lexiwand::Platform
