/*
 * Turns loosely typed container values into usable settings from the arguments alone, with no
 * state kept between calls. Values of an unexpected kind fall through to a neutral result instead
 * of failing; the one throw is for a language list without its last resort.
 */
#include "Core/Settings/SettingsRules.h"

#include "Core/Input/Hotkeys/KeyboardHotkey.h"
#include "Core/Input/Hotkeys/ModifiersHelper.h"
#include "Platform/Exceptions.h"

#include <QLocale>

namespace Lexiwand::Core::Settings::SettingsRules {

using Platform::CompositePtr;
using Platform::CompositeValue;
using Platform::SettingValue;

// NaN passes both comparisons as false and is returned unchanged, so a caller gets a number within
// the range only for a real number.
double Clamp(double value, Range range) {
    if (value < range.Min) return range.Min;
    if (value > range.Max) return range.Max;
    return value;
}

double ToDouble(const std::optional<SettingValue>& stored, double unconvertible) {
    if (!stored) return 0;
    struct Visitor {
        double unconvertible;
        double operator()(int32_t i) const { return i; }
        double operator()(double d) const { return d; }
        double operator()(bool b) const { return b ? 1 : 0; }
        // The C locale keeps the decimal point independent of the user's regional settings: " 1.5
        // " is trimmed and gives 1.5 everywhere.
        double operator()(const QString& text) const {
            bool ok = false;
            const double d = QLocale::c().toDouble(text.trimmed(), &ok);
            return ok ? d : unconvertible;
        }
        double operator()(const CompositePtr&) const { return unconvertible; }
    };
    return std::visit(Visitor{unconvertible}, *stored);
}

CompositePtr MigrateLegacyMouseHotkey(const SettingValue& legacy) {
    QString modifier, button = QLatin1String("");
    // The second test covers a composite alternative that holds a null pointer. Without a usable
    // composite both texts stay empty, which ends as flags 0 and button "".
    if (const auto* composite = std::get_if<CompositePtr>(&legacy); composite && *composite) {
        modifier = Platform::ScalarAs<QString>((*composite)->Find(QStringLiteral("modifier"))).value_or(QString());
        button = Platform::ScalarAs<QString>((*composite)->Find(QStringLiteral("mouseButton"))).value_or(button);
    }
    using namespace Input::Hotkeys;
    int32_t flags = 0;
    if (modifier == QLatin1String("0x10")) flags = HotkeyFlags::Shift;
    else if (modifier == QLatin1String("0x11")) flags = HotkeyFlags::Control;
    else if (modifier == QLatin1String("0x12")) flags = HotkeyFlags::Alt;
    return std::make_shared<const CompositeValue>(
        CompositeValue{{QStringLiteral("modifiers"), flags}, {QStringLiteral("mouseButton"), button}});
}

// Two full passes let a tag match anywhere in the list beat a short code match earlier in it. A
// stored text that matches nothing is no error; it falls through to "en-US". Entries are
// dereferenced unchecked, so the list must hold no null.
OCR::Models::OcrLanguagePtr ResolveOcrLanguage(const QString& stored, const OCR::Models::OcrLanguageList& languages) {
    if (!stored.isEmpty()) {
        for (const auto& language : languages)
            if (language->LanguageTag().compare(stored, Qt::CaseInsensitive) == 0) return language;
        for (const auto& language : languages)
            if (language->ShortCode().compare(stored, Qt::CaseInsensitive) == 0) return language;
    }
    for (const auto& language : languages)
        if (language->LanguageTag() == QLatin1String("en-US")) return language;
    throw Platform::InvalidOperation(QStringLiteral("The OCR language list holds no en-US entry."));
}

std::optional<QString> ShortcutText(const CompositePtr& shortcut) {
    if (!shortcut) return std::nullopt;
    const auto flags = Platform::ScalarAs<int32_t>(shortcut->Find(QStringLiteral("modifiers")));
    const auto key = Platform::ScalarAs<int32_t>(shortcut->Find(QStringLiteral("key")));
    if (!flags || !key) return std::nullopt;
    using namespace Input::Hotkeys;
    // The stored registration flags are a different encoding from the modifiers KeyboardHotkey
    // takes, hence the conversion first: modifiers 1 and key 81 (0x51, Q) give "Alt+Q".
    return KeyboardHotkey{ModifiersHelper::ConvertModifiersIntToVirtualKeyModifiersInt(*flags), *key}.ToReadableString();
}

}  // namespace Lexiwand::Core::Settings::SettingsRules
