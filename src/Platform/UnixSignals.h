#pragma once

#include <functional>

namespace Lexiwand::Platform {

// Turns SIGINT and SIGTERM into a call on the UI thread (through a self-pipe), so the ordered exit
// runs and the process ends with code 0. Without a handler the Qt event loop quits with code 0.
// Installed once; later calls do nothing.
class UnixSignals {
public:
    static void QuitOnTermination(std::function<void()> onTermination = {});
};

}  // namespace Lexiwand::Platform
