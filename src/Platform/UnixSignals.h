#pragma once

namespace Lexiwand::Platform {

// Turns SIGINT and SIGTERM into a quit of the Qt event loop (through a self-pipe), so the ordered
// exit runs and the process ends with code 0.
class UnixSignals {
public:
    static void QuitOnTermination();
};

}  // namespace Lexiwand::Platform
