#pragma once
// The stored lookup triggers in words ("Alt + Q", "Back button (4)"), for the try-it step and the
// trigger key caps. Also the rule that warns about shortcuts the desktop keeps for itself.

#include <QString>
#include <cstdint>

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Onboarding::Logic {

class TriggerDescription {
public:
    // The keyboard shortcut, modifiers then key joined by " + "; empty when the stored composite
    // is missing or malformed.
    static QString Keyboard(const Core::Settings::SettingsController& settings);
    // The mouse hotkey the same way; empty when it has no button.
    static QString Mouse(const Core::Settings::SettingsController& settings);
    // Both, as a sentence part: "K or M", or the one that is set.
    static QString TriggerText(const Core::Settings::SettingsController& settings);
    // True for shortcuts the desktop usually takes first: anything with the logo key, Alt with Tab,
    // Esc, Space or F4, Ctrl with Esc. modifiers: virtual-key modifier flags; key: virtual-key code.
    static bool ConflictsWithDesktop(int32_t modifiers, int32_t key);
};

}  // namespace Lexiwand::Onboarding::Logic
