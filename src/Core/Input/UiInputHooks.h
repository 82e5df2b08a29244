#pragma once
// Installed on the UI thread at launch and removed at exit. On Windows a pass-through keyboard hook
// on the UI thread keeps the program's own hooks responsive; X has no hook chain to keep alive, so
// both calls do nothing here. They stay so that start-up and exit read the same on every platform.

namespace Lexiwand::Core::Input {

class UiInputHooks {
public:
    static void Install() {}
    static void Uninstall() {}
};

}  // namespace Lexiwand::Core::Input
