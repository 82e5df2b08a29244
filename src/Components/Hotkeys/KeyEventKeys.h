#pragma once
// The virtual-key code of a Qt key event and the mouse button of a Qt button, as hotkeys store them.

#include "Core/Input/Hotkeys/MouseButton.h"

#include <Qt>
#include <cstdint>
#include <optional>

class QKeyEvent;

namespace Lexiwand::Components::Hotkeys {

// From the event's X key symbol (nativeVirtualKey on X11) through the virtual-key table; when
// that gives nothing (no native data, a symbol without a code), from Qt's key. 0 when unknown.
int32_t VirtualKeyOf(const QKeyEvent& event);
// Qt's key alone; keypad digits need `keypad`.
int32_t VirtualKeyOfQtKey(int key, bool keypad = false);
// Left, right, middle, back (first side button) and forward (second); nothing for other buttons.
std::optional<Core::Input::Hotkeys::MouseButton> MouseButtonOf(Qt::MouseButton button);

}  // namespace Lexiwand::Components::Hotkeys
