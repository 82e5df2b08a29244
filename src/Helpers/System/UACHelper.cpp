/*
 * Asks the process system once and answers from an atomic afterwards.
 */
#include "Helpers/System/UACHelper.h"

#include <atomic>

namespace Lexiwand::Helpers::System {

bool UACHelper::IsProcessElevated() {
    // -1 means not asked yet; 0 and 1 are the stored answers.
    static std::atomic<int> cached{-1};
    int value = cached.load();
    if (value < 0) {
        value = QueryProcessElevated() ? 1 : 0;
        cached.store(value);
    }
    return value == 1;
}

bool UACHelper::QueryProcessElevated(Platform::X11::IProcessSystem& processes) { return processes.IsElevated(); }

}  // namespace Lexiwand::Helpers::System
