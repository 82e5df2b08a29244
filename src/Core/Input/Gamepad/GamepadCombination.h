#pragma once
// The text forms of a gamepad combination. The stored form (the setting LookupGamepadHotkey) is
// "A+LeftShoulder" for XInput pads and "hid:" + optional layout token ("ps:", "xbox:") + parts for
// HID pads ("hid:ps:B2+B5+Up"). The readable form uses button labels ("LB + RB").
// Pure functions; thread-safe.

#include "Core/Input/Gamepad/GamepadHotkey.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace Lexiwand::Core::Input::Gamepad {

class GamepadCombination {
public:
    struct XInputButton {
        GamepadButton Button;
        const char* Name;   // the member name, as stored
        QString Label;      // "LB", "D-Pad ↑"
    };

    // The empty hotkey for empty or white-space text and for text with any part that is not a
    // button (nothing is reported).
    static GamepadHotkey Parse(const QString& text);
    // The stored form; "" for the empty hotkey. XInput ignores the layout.
    static QString Format(const GamepadHotkey& hotkey, GamepadLayout layout);
    // Labels joined by " + ".
    static QString ToReadableString(const GamepadHotkey& hotkey, GamepadLayout layout);
    // PlayStation or Xbox for "hid:ps:…" / "hid:xbox:…" (any case); otherwise Unknown.
    static GamepadLayout ParseLayout(const QString& text);

    // The XInput buttons in table order: A, B, X, Y, LB, RB, LT, RT, L3, R3, View, Menu, D-Pad.
    static const QList<XInputButton>& XInputButtons();
    // The OR of every XInput button.
    static uint32_t KnownButtonMask();
    // The XInput buttons sharing a bit with `buttons`, in table order.
    static QList<XInputButton> Held(uint32_t buttons);

    // "hid:" and a following layout token removed.
    static QString HidBody(const QString& text);
    // "ps:", "xbox:" or "".
    static QString LayoutToken(GamepadLayout layout);
    // A member name or number sharing a bit with the known mask; 0 otherwise.
    static uint32_t ParseXInputButton(const QString& part);
    // A hat token ("Up", any case) or "B1" … "B28"; 0 otherwise.
    static uint32_t ParseHidButton(const QString& part);
    // The readable labels of a HID combination: buttons in increasing order, then the hat.
    static QStringList HidParts(uint32_t buttons, GamepadLayout layout);
};

}  // namespace Lexiwand::Core::Input::Gamepad
