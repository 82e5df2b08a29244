/*
 * Writes a hotkey as text for people to read, with the button bits as a decimal number.
 */
#include "Core/Input/Gamepad/GamepadHotkey.h"

namespace Lexiwand::Core::Input::Gamepad {

QString GamepadHotkey::ToString() const {
    return QStringLiteral("GamepadHotkey { Source = %1, Buttons = %2 }")
        .arg(Source == GamepadSource::Hid ? QStringLiteral("Hid") : QStringLiteral("XInput"))
        .arg(Buttons);
}

}  // namespace Lexiwand::Core::Input::Gamepad
