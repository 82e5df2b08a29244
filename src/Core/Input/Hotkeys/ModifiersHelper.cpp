/*
 * Translates between the two modifier encodings bit by bit. Shift (4) and Win (8) match in both,
 * but Alt and Control swap the values 1 and 2, so a value passed on unconverted would exchange
 * those two keys.
 */
#include "Core/Input/Hotkeys/ModifiersHelper.h"

namespace Lexiwand::Core::Input::Hotkeys {

int32_t ModifiersHelper::ConvertModifiersIntToVirtualKeyModifiersInt(int32_t flags) {
    // Subtracting 0x4000 leaves the four low bits tested below untouched: 0x4002 becomes 2, which
    // yields Control, 1.
    if (flags > 0x3FFF) flags -= HotkeyFlags::NoRepeat;
    int32_t modifiers = VirtualKeyModifiers::None;
    if (flags & HotkeyFlags::Win) modifiers |= VirtualKeyModifiers::Windows;
    if (flags & HotkeyFlags::Shift) modifiers |= VirtualKeyModifiers::Shift;
    if (flags & HotkeyFlags::Control) modifiers |= VirtualKeyModifiers::Control;
    if (flags & HotkeyFlags::Alt) modifiers |= VirtualKeyModifiers::Menu;
    return modifiers;
}

// Modifiers 5 (Control 1 + Shift 4) become flags 6; the no-repeat flag is never set here.
int32_t ModifiersHelper::ConvertVirtualKeyModifiersIntToModifiersInt(int32_t modifiers) {
    int32_t flags = 0;
    if (modifiers & VirtualKeyModifiers::Control) flags |= HotkeyFlags::Control;
    if (modifiers & VirtualKeyModifiers::Menu) flags |= HotkeyFlags::Alt;
    if (modifiers & VirtualKeyModifiers::Shift) flags |= HotkeyFlags::Shift;
    if (modifiers & VirtualKeyModifiers::Windows) flags |= HotkeyFlags::Win;
    return flags;
}

// Flags 9 give 18, 91, whereas HotkeyEventArgs lists Win first.
QList<int32_t> ModifiersHelper::ConvertModifiersToArray(int32_t flags) {
    QList<int32_t> keys;
    if (flags & HotkeyFlags::Control) keys.append(ModifierKeys::Control);
    if (flags & HotkeyFlags::Alt) keys.append(ModifierKeys::Menu);
    if (flags & HotkeyFlags::Shift) keys.append(ModifierKeys::Shift);
    if (flags & HotkeyFlags::Win) keys.append(ModifierKeys::LeftWindows);
    return keys;
}

}  // namespace Lexiwand::Core::Input::Hotkeys
