#pragma once
// The two modifier encodings of hotkeys, kept exactly as stored:
// - hotkey-registration flags (what the settings store and the input thread use);
// - virtual-key modifier flags (what KeyboardHotkey and MouseHotkey hold).

#include <QList>
#include <cstdint>

namespace Lexiwand::Core::Input::Hotkeys {

namespace HotkeyFlags {
constexpr int32_t Alt = 1;
constexpr int32_t Control = 2;
constexpr int32_t Shift = 4;
constexpr int32_t Win = 8;
constexpr int32_t NoRepeat = 0x4000;
}  // namespace HotkeyFlags

namespace VirtualKeyModifiers {
constexpr int32_t None = 0;
constexpr int32_t Control = 1;
constexpr int32_t Menu = 2;
constexpr int32_t Shift = 4;
constexpr int32_t Windows = 8;
}  // namespace VirtualKeyModifiers

// Virtual-key codes of the modifier keys.
namespace ModifierKeys {
constexpr int32_t Shift = 16;
constexpr int32_t Control = 17;
constexpr int32_t Menu = 18;
constexpr int32_t LeftWindows = 91;
}  // namespace ModifierKeys

class ModifiersHelper {
public:
    // Registration flags -> virtual-key modifiers. A value above 0x3FFF first loses the no-repeat
    // flag; bits other than the four modifiers are dropped.
    static int32_t ConvertModifiersIntToVirtualKeyModifiersInt(int32_t flags);
    // Virtual-key modifiers -> registration flags.
    static int32_t ConvertVirtualKeyModifiersIntToModifiersInt(int32_t modifiers);
    // The modifier keys of registration flags, in the order Ctrl, Alt, Shift, Win.
    static QList<int32_t> ConvertModifiersToArray(int32_t flags);
};

}  // namespace Lexiwand::Core::Input::Hotkeys
