#pragma once
// The settings store's rules as pure functions: clamping, numeric conversion of stored values,
// the legacy mouse-hotkey migration, resolving the stored OCR language and the readable text of
// the keyboard shortcut.

#include "OCR/Models/OcrLanguage.h"
#include "Platform/SettingValue.h"

#include <QString>
#include <optional>

namespace Lexiwand::Core::Settings::SettingsRules {

struct Range {
    double Min;
    double Max;
};

constexpr Range kSavedWordsListPaneFraction{0.1, 0.9};
constexpr Range kLookupContentZoomFactor{0.5, 3.0};
constexpr Range kLookupContentWidth{300, 3000};
constexpr Range kLookupContentMaxHeight{150, 3000};

// Below the minimum gives the minimum, above the maximum the maximum (NaN stays NaN).
double Clamp(double value, Range range);

// A stored value as a double: a double as it is, an integer or boolean converted, a text parsed
// as an invariant-culture number, nothing as 0. A text that is not a number or a composite gives
// `unconvertible`.
double ToDouble(const std::optional<Platform::SettingValue>& stored, double unconvertible);

// The LookupMouseHotkey composite for a legacy "MouseHotkey" value of any kind:
// {"modifiers": 4 for "modifier" "0x10", 2 for "0x11", 1 for "0x12", else 0;
//  "mouseButton": the old text, or "" when missing or not text}.
Platform::CompositePtr MigrateLegacyMouseHotkey(const Platform::SettingValue& legacy);

// The language for a stored SelectedOCRLanguage text: the first whose tag equals it ignoring case,
// else the first whose short code equals it ignoring case, else "en-US" (also for empty text).
// Throws InvalidOperation when the list holds no "en-US".
OCR::Models::OcrLanguagePtr ResolveOcrLanguage(const QString& stored, const OCR::Models::OcrLanguageList& languages);

// "Alt+Q" for a shortcut composite holding 32-bit "modifiers" (registration flags) and "key";
// nothing when it lacks either.
std::optional<QString> ShortcutText(const Platform::CompositePtr& shortcut);

}  // namespace Lexiwand::Core::Settings::SettingsRules
