#pragma once
// What a lookup hotkey does; stored as the setting LexiwandMode.

#include <cstdint>

namespace Lexiwand::Core::Settings {

enum class AppMode : int32_t {
    ScreenTranslator = 0,
    PopupDictionary = 1,
};

}  // namespace Lexiwand::Core::Settings
