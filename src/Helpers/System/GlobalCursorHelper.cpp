#include "Helpers/System/GlobalCursorHelper.h"

#include "Helpers/System/DesktopBusyCursor.h"

namespace Lexiwand::Helpers::System {

CursorHoldSet& GlobalCursorHelper::Instance() {
    // Never destroyed: holds may be released by worker threads during exit.
    static auto* holds = new CursorHoldSet(std::make_shared<DesktopBusyCursor>());
    return *holds;
}

std::unique_ptr<GlobalCursorHelper::Hold> GlobalCursorHelper::Show() { return Instance().Show(); }

void GlobalCursorHelper::ForceRestore() { Instance().ForceRestore(); }

}  // namespace Lexiwand::Helpers::System
