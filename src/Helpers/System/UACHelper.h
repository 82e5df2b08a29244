#pragma once
// Whether the program runs with administrator rights (effective user id 0). The single-instance
// check and elevation hints ask it.

#include "Platform/X11/DesktopPlatform.h"

namespace Lexiwand::Helpers::System {

class UACHelper {
public:
    // Asked once, then cached for the life of the process; racing first calls give the same answer.
    static bool IsProcessElevated();
    // The uncached question.
    static bool QueryProcessElevated(
        Platform::X11::IProcessSystem& processes = Platform::X11::DesktopPlatform::Default().Processes);
};

}  // namespace Lexiwand::Helpers::System
