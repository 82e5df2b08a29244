/*
 * Turns virtual-key codes into display text. A name comes from the fixed table first, then from
 * the installed layout provider, and last from the decimal code, so a key never ends up without
 * text. The provider is process-wide state behind a mutex.
 */
#include "Core/Input/Hotkeys/HotkeyHelper.h"

#include "Core/Input/Hotkeys/KeyboardHotkey.h"
#include "Core/Input/Hotkeys/ModifiersHelper.h"
#include "Core/Input/Hotkeys/VirtualKeyNames.h"

#include <mutex>

namespace Lexiwand::Core::Input::Hotkeys {

namespace {
std::mutex g_providerMutex;
HotkeyHelper::LayoutNameProvider g_provider;
}  // namespace

QString HotkeyHelper::GetReadableStringFromHotkey(int32_t flags, int32_t key, const QString& padding) {
    return KeyboardHotkey{ModifiersHelper::ConvertModifiersIntToVirtualKeyModifiersInt(flags), key}.ToReadableString(
        padding);
}

QString HotkeyHelper::GetKeyName(int32_t virtualKey) {
    if (const char* member = VirtualKeyName(virtualKey)) {
        const QString name = QLatin1String(member);
        // Must be tested before "Number", which is a prefix of "NumberPad": the shorter test would
        // turn "NumberPad5" into "Pad5" instead of "NumPad 5".
        if (name.size() > 8 && name.startsWith(QLatin1String("NumberPad"))) return QStringLiteral("NumPad ") + name.mid(9);
        if (name.size() > 5 && name.startsWith(QLatin1String("Number"))) return name.mid(6);
        if (name == QLatin1String("Up")) return QStringLiteral("↑");
        if (name == QLatin1String("Down")) return QStringLiteral("↓");
        if (name == QLatin1String("Left")) return QStringLiteral("←");
        if (name == QLatin1String("Right")) return QStringLiteral("→");
        return name;
    }
    if (auto layoutName = NameFromKeyboardLayout(virtualKey)) return *layoutName;
    return QString::number(virtualKey);
}

std::optional<QString> HotkeyHelper::NameFromKeyboardLayout(int32_t virtualKey) {
    // The provider is copied under the lock and called outside it, so it may itself install
    // another one without deadlock. A call already under way can therefore outlast the provider's
    // removal.
    LayoutNameProvider provider;
    {
        std::lock_guard lock(g_providerMutex);
        provider = g_provider;
    }
    if (!provider) return std::nullopt;
    auto name = provider(virtualKey);
    if (name && name->isEmpty()) return std::nullopt;
    return name;
}

void HotkeyHelper::SetLayoutNameProvider(LayoutNameProvider provider) {
    std::lock_guard lock(g_providerMutex);
    g_provider = std::move(provider);
}

}  // namespace Lexiwand::Core::Input::Hotkeys
