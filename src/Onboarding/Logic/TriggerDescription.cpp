/*
 * Turns the stored keyboard and mouse triggers into display text and tests a shortcut against
 * combinations the desktop tends to claim. Each trigger is parsed from its settings composite on
 * every call, and a parse error becomes an empty string. TriggerText builds on that, treating an
 * empty string as a trigger that is not set.
 */
#include "Onboarding/Logic/TriggerDescription.h"

#include "Core/Input/Hotkeys/KeyboardHotkey.h"
#include "Core/Input/Hotkeys/ModifiersHelper.h"
#include "Core/Input/Hotkeys/MouseHotkey.h"
#include "Core/Settings/SettingsController.h"
#include "Platform/AppHandles.h"

namespace Lexiwand::Onboarding::Logic {

using namespace Core::Input::Hotkeys;

QString TriggerDescription::Keyboard(const Core::Settings::SettingsController& settings) {
    try {
        const KeyboardHotkey hotkey = KeyboardHotkey::FromComposite(settings.LookupKeyboardShortcut());
        if (hotkey.IsEmpty()) return {};
        return hotkey.ToReadableString(QStringLiteral(" "));
    } catch (const std::exception&) {
        // A member of the wrong type: the shortcut cannot be named.
        return {};
    }
}

QString TriggerDescription::Mouse(const Core::Settings::SettingsController& settings) {
    try {
        const MouseHotkey hotkey = MouseHotkey::FromComposite(settings.LookupMouseHotkey());
        if (hotkey.IsEmpty()) return {};
        return hotkey.ToReadableString(QStringLiteral(" "));
    } catch (const std::exception&) {
        return {};
    }
}

QString TriggerDescription::TriggerText(const Core::Settings::SettingsController& settings) {
    const QString keyboard = Keyboard(settings), mouse = Mouse(settings);
    // With neither trigger set this returns the empty keyboard text, so the result is empty too.
    if (mouse.isEmpty()) return keyboard;
    if (keyboard.isEmpty()) return mouse;
    return keyboard + u' ' + Platform::LocalizedText("Onboarding_TriggerOr/Text", "or") + u' ' + mouse;
}

bool TriggerDescription::ConflictsWithDesktop(int32_t modifiers, int32_t key) {
    constexpr int32_t kTab = 0x09, kEscape = 0x1B, kSpace = 0x20, kF4 = 0x73;
    // The flags are tested as bits, so extra modifiers do not hide a conflict: Ctrl+Shift+Esc
    // matches the last rule just as Ctrl+Esc does. Ctrl+Tab matches none of them.
    if (modifiers & VirtualKeyModifiers::Windows) return true;
    if ((modifiers & VirtualKeyModifiers::Menu) && (key == kTab || key == kEscape || key == kSpace || key == kF4)) return true;
    return (modifiers & VirtualKeyModifiers::Control) && key == kEscape;
}

}  // namespace Lexiwand::Onboarding::Logic
