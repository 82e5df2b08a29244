#pragma once
// The mouse buttons a mouse hotkey can use; the member names are what the settings store.

#include <QString>
#include <cstdint>
#include <optional>

namespace Lexiwand::Core::Input::Hotkeys {

enum class MouseButton : int32_t {
    LeftButton = 0,
    RightButton = 1,
    MiddleButton = 2,
    Button4 = 3,
    Button5 = 4,
};

// "MiddleButton"; the decimal number for a value without a member.
QString MouseButtonName(MouseButton button);
// A member name (any letter case) or a decimal number ("2" is MiddleButton); nothing otherwise.
std::optional<MouseButton> ParseMouseButton(const QString& text);

}  // namespace Lexiwand::Core::Input::Hotkeys
