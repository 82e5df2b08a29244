/*
 * Builds the immutable record of a fired hotkey: from one set of registration flags it derives
 * both the key codes to release and the readable text.
 */
#include "Core/Input/Hotkeys/HotkeyEventArgs.h"

#include "Core/Input/Hotkeys/HotkeyHelper.h"
#include "Core/Input/Hotkeys/ModifiersHelper.h"

namespace Lexiwand::Core::Input::Hotkeys {

HotkeyEventArgs::HotkeyEventArgs(QString name, QString source, int32_t key, int32_t modifierFlags)
    : m_name(std::move(name)),
      m_source(std::move(source)),
      m_keysToRelease(RegisterHotkeyModifiersToKeyCodeList(modifierFlags)),
      m_readableText(HotkeyHelper::GetReadableStringFromHotkey(modifierFlags, key)),
      m_key(key) {}

// Tests single bits, so the no-repeat flag adds nothing. Flags 6 (Shift 4 + Control 2) give 16,
// 17; flags 0 give an empty list.
QList<int32_t> HotkeyEventArgs::RegisterHotkeyModifiersToKeyCodeList(int32_t flags) {
    QList<int32_t> keys;
    if (flags & HotkeyFlags::Win) keys.append(ModifierKeys::LeftWindows);
    if (flags & HotkeyFlags::Shift) keys.append(ModifierKeys::Shift);
    if (flags & HotkeyFlags::Control) keys.append(ModifierKeys::Control);
    if (flags & HotkeyFlags::Alt) keys.append(ModifierKeys::Menu);
    return keys;
}

}  // namespace Lexiwand::Core::Input::Hotkeys
