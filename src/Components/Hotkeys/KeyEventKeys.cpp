/*
 * Translates Qt input events into the numeric key codes and button values that hotkeys use.
 * VirtualKeyOf tries the native key symbol first and falls back to VirtualKeyOfQtKey, which
 * combines range arithmetic with a table. A key without a code gives 0 and a button without a
 * counterpart gives nullopt, so callers must handle both.
 */
#include "Components/Hotkeys/KeyEventKeys.h"

#include "Platform/X11/VirtualKeys.h"

#include <QKeyEvent>

#include <unordered_map>

namespace Lexiwand::Components::Hotkeys {

using Core::Input::Hotkeys::MouseButton;

int32_t VirtualKeyOfQtKey(int key, bool keypad) {
    // Qt's values for digits and letters equal their virtual-key codes, so they pass unchanged. A
    // keypad digit is shifted to its own range: Key_5 with keypad set gives 0x60 + 5 = 0x65.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? 0x60 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    // The function keys are consecutive in both numberings, so F5 gives 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    // Qt names the character typed, while a virtual key names the key, so characters sharing a key
    // share a code: semicolon and colon both give 0xBA. Built once, on the first call that gets
    // this far.
    static const std::unordered_map<int, int32_t> keys{
        {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09}, {Qt::Key_Backtab, 0x09}, {Qt::Key_Clear, 0x0C},
        {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D}, {Qt::Key_Shift, 0x10}, {Qt::Key_Control, 0x11},
        {Qt::Key_Alt, 0x12}, {Qt::Key_AltGr, 0xA5}, {Qt::Key_Pause, 0x13}, {Qt::Key_CapsLock, 0x14},
        {Qt::Key_Escape, 0x1B}, {Qt::Key_Space, 0x20}, {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
        {Qt::Key_End, 0x23}, {Qt::Key_Home, 0x24}, {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26},
        {Qt::Key_Right, 0x27}, {Qt::Key_Down, 0x28}, {Qt::Key_Print, 0x2C}, {Qt::Key_Insert, 0x2D},
        {Qt::Key_Delete, 0x2E}, {Qt::Key_Help, 0x2F}, {Qt::Key_Meta, 0x5B}, {Qt::Key_Super_L, 0x5B},
        {Qt::Key_Super_R, 0x5C}, {Qt::Key_Menu, 0x5D}, {Qt::Key_NumLock, 0x90}, {Qt::Key_ScrollLock, 0x91},
        {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0xBB}, {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA},
        {Qt::Key_Equal, 0xBB}, {Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC}, {Qt::Key_Minus, 0xBD},
        {Qt::Key_Underscore, 0xBD}, {Qt::Key_Period, 0xBE}, {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF},
        {Qt::Key_Question, 0xBF}, {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0},
        {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC},
        {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
        {Qt::Key_QuoteDbl, 0xDE},
    };
    const auto it = keys.find(key);
    return it == keys.end() ? 0 : it->second;
}

int32_t VirtualKeyOf(const QKeyEvent& event) {
    // A symbol that the X11 table answers with 0 falls through to Qt's key as well.
    if (event.nativeVirtualKey() != 0)
        if (const uint32_t code = Platform::X11::VirtualKeys::VirtualKeyOf(event.nativeVirtualKey())) return int32_t(code);
    return VirtualKeyOfQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

// The no-value result lets a caller ignore further side buttons instead of mistaking them for a
// known one.
std::optional<MouseButton> MouseButtonOf(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton: return MouseButton::LeftButton;
        case Qt::RightButton: return MouseButton::RightButton;
        case Qt::MiddleButton: return MouseButton::MiddleButton;
        case Qt::BackButton: return MouseButton::Button4;
        case Qt::ForwardButton: return MouseButton::Button5;
        default: return std::nullopt;
    }
}

}  // namespace Lexiwand::Components::Hotkeys
