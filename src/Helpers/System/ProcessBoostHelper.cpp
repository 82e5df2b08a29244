/*
 * Boost and Restore share one remembered priority, which also marks whether a boost is pending.
 */
#include "Helpers/System/ProcessBoostHelper.h"

#include <optional>
#include <utility>

namespace Lexiwand::Helpers::System {

namespace {
std::optional<int> g_remembered;  // the priority from before the first boost
}

bool ProcessBoostHelper::Boost(IProcessSystem& processes) {
    // Read before the change and only once; a second Boost would otherwise remember -10 as the
    // value to restore.
    if (!g_remembered) g_remembered = processes.Priority();
    return processes.SetPriority(kBoostedNice);
}

void ProcessBoostHelper::Restore(IProcessSystem& processes) {
    if (!g_remembered) return;
    const int previous = *std::exchange(g_remembered, std::nullopt);
    processes.SetPriority(previous);
}

}  // namespace Lexiwand::Helpers::System
