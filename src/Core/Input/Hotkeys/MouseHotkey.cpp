/*
 * Converts a mouse hotkey between its settings composite, its in-memory form and the text shown to
 * the user. The composite holds registration flags while Modifiers holds VirtualKeyModifiers
 * flags, so FromComposite and ToComposite convert in opposite directions: Ctrl is 2 when stored
 * and 1 in memory. ToReadableString joins the modifier text with the name that ButtonName looks
 * up.
 */
#include "Core/Input/Hotkeys/MouseHotkey.h"

#include "Core/Input/Hotkeys/KeyboardHotkey.h"
#include "Core/Input/Hotkeys/ModifiersHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"

namespace Lexiwand::Core::Input::Hotkeys {

MouseHotkey MouseHotkey::FromComposite(const Platform::CompositePtr& composite) {
    const QString modifiers = QStringLiteral("modifiers");
    if (!composite || !composite->Contains(modifiers)) return {};
    const auto buttonText = Platform::ScalarAs<QString>(composite->Find(QStringLiteral("mouseButton")));
    const auto button = buttonText ? ParseMouseButton(*buttonText) : std::nullopt;
    // Checked before the flags are read, so a composite without a usable button gives the empty
    // hotkey even when its modifiers have the wrong type.
    if (!button) return {};
    const auto flags = Platform::ScalarAs<int32_t>(composite->Find(modifiers));
    if (!flags) throw Platform::InvalidData(QStringLiteral("The mouse hotkey member 'modifiers' is not a 32-bit integer."));
    return {ModifiersHelper::ConvertModifiersIntToVirtualKeyModifiersInt(*flags), button};
}

Platform::CompositePtr MouseHotkey::ToComposite() const {
    auto composite = std::make_shared<Platform::CompositeValue>();
    // Without a button the modifiers are stored as 0, whatever Modifiers holds.
    composite->Insert(QStringLiteral("modifiers"),
                      IsEmpty() ? 0 : ModifiersHelper::ConvertVirtualKeyModifiersIntToModifiersInt(Modifiers));
    composite->Insert(QStringLiteral("mouseButton"), IsEmpty() ? QString(QLatin1String("")) : MouseButtonName(*Button));
    return composite;
}

QString MouseHotkey::ToReadableString(const QString& padding) const {
    // Key 0 stands for no key, which leaves just the modifier part.
    QString text = KeyboardHotkey{Modifiers, 0}.ToReadableString(padding);
    if (Button) text += ButtonName(*Button);
    return text;
}

QString MouseHotkey::ButtonName(MouseButton button) {
    // The starting value serves Button5 and also any number outside the enumeration.
    const char* key = "Settings_MouseHotkeyControl_MButton_5/Text";
    switch (button) {
        case MouseButton::LeftButton: key = "Settings_MouseHotkeyControl_MButton_1/Text"; break;
        case MouseButton::RightButton: key = "Settings_MouseHotkeyControl_MButton_2/Text"; break;
        case MouseButton::MiddleButton: key = "Settings_MouseHotkeyControl_MButton_3/Text"; break;
        case MouseButton::Button4: key = "Settings_MouseHotkeyControl_MButton_4/Text"; break;
        default: break;
    }
    return Platform::AppHandles::ResourceLoader().GetString(QLatin1String(key));
}

}  // namespace Lexiwand::Core::Input::Hotkeys
