/*
 * Converts a hotkey between its stored composite, its in-memory form and its display text. Stored
 * modifiers are registration flags while the struct holds virtual-key modifiers, so both
 * directions go through ModifiersHelper.
 */
#include "Core/Input/Hotkeys/KeyboardHotkey.h"

#include "Core/Input/Hotkeys/HotkeyHelper.h"
#include "Core/Input/Hotkeys/ModifiersHelper.h"
#include "Platform/Exceptions.h"

namespace Lexiwand::Core::Input::Hotkeys {

namespace {
int32_t Int32Member(const Platform::CompositeValue& composite, const QString& name) {
    if (auto value = Platform::ScalarAs<int32_t>(composite.Find(name))) return *value;
    throw Platform::InvalidData(QStringLiteral("The hotkey member '%1' is not a 32-bit integer.").arg(name));
}
}  // namespace

KeyboardHotkey KeyboardHotkey::FromComposite(const Platform::CompositePtr& composite) {
    const QString modifiers = QStringLiteral("modifiers"), key = QStringLiteral("key");
    if (!composite || !composite->Contains(modifiers) || !composite->Contains(key)) return {};
    // Stored modifiers 0x4001 with key 75 become Modifiers 2 (Menu) and Key 75; ToComposite then
    // writes 1, without the no-repeat flag.
    return {ModifiersHelper::ConvertModifiersIntToVirtualKeyModifiersInt(Int32Member(*composite, modifiers)),
            Int32Member(*composite, key)};
}

Platform::CompositePtr KeyboardHotkey::ToComposite() const {
    auto composite = std::make_shared<Platform::CompositeValue>();
    // Modifiers without a key are not written, so such a hotkey reads back as the empty one.
    if (Key != 0) {
        composite->Insert(QStringLiteral("modifiers"), ModifiersHelper::ConvertVirtualKeyModifiersIntToModifiersInt(Modifiers));
        composite->Insert(QStringLiteral("key"), Key);
    }
    return composite;
}

QString KeyboardHotkey::ToReadableString(const QString& padding) const {
    // The separator follows every modifier, not just those between two names: Modifiers 3 with K
    // and a one-space padding give "Alt + Ctrl + K", and Modifiers 1 with key 0 gives "Ctrl+" when
    // unpadded.
    const QString separator = padding + QLatin1Char('+') + padding;
    QString text;
    if (Modifiers & VirtualKeyModifiers::Windows) text += QStringLiteral("Win") + separator;
    if (Modifiers & VirtualKeyModifiers::Shift) text += QStringLiteral("Shift") + separator;
    if (Modifiers & VirtualKeyModifiers::Menu) text += QStringLiteral("Alt") + separator;
    if (Modifiers & VirtualKeyModifiers::Control) text += QStringLiteral("Ctrl") + separator;
    if (Key != 0) text += HotkeyHelper::GetKeyName(Key);
    return text;
}

}  // namespace Lexiwand::Core::Input::Hotkeys
