#pragma once
// Readable names of keys and hotkeys. Thread-safe.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace Lexiwand::Core::Input::Hotkeys {

class HotkeyHelper {
public:
    using LayoutNameProvider = std::function<std::optional<QString>(int32_t virtualKey)>;

    // The readable text of registration `flags` and `key`, as KeyboardHotkey::ToReadableString.
    static QString GetReadableStringFromHotkey(int32_t flags, int32_t key, const QString& padding = {});
    // "A", "5" for the main 5 key, "NumPad 5", "↑"; else the keyboard layout's name; else the
    // decimal code.
    static QString GetKeyName(int32_t virtualKey);
    // The current keyboard layout's name of the key, or nothing (always nothing until the input
    // layer installed a provider).
    static std::optional<QString> NameFromKeyboardLayout(int32_t virtualKey);
    // Installed by the input layer, which knows the keyboard layout; null removes it.
    static void SetLayoutNameProvider(LayoutNameProvider provider);
};

}  // namespace Lexiwand::Core::Input::Hotkeys
