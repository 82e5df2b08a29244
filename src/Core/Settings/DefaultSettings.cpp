/*
 * Keeps one table from setting key to default value, built on the first call of Values and shared
 * by reference from then on. TryGetValue looks a key up in it and gives nothing for a missing one,
 * so a caller can tell a key without a default from one whose default is false or zero. Each
 * SettingValue is made from its literal, so keep the literal's type (580.0, not 580) when changing
 * a number.
 */
#include "Core/Settings/DefaultSettings.h"

namespace Lexiwand::Core::Settings {

const QHash<QString, Platform::SettingValue>& DefaultSettings::Values() {
    using Platform::CompositeValue;
    using Platform::SettingValue;
    // The initialisation of a function-local static runs once even when several threads arrive
    // together; the lambda lets the table be filled step by step and still be const.
    static const QHash<QString, SettingValue> values = [] {
        const QString empty = QLatin1String("");
        QHash<QString, SettingValue> v;
        v.insert(QStringLiteral("SavedWordsListPaneFraction"), 0.5);
        v.insert(QStringLiteral("SavedWordsSort"), 0);
        v.insert(QStringLiteral("LookupContentZoomFactor"), 1.0);
        v.insert(QStringLiteral("LookupContentWidth"), 580.0);
        v.insert(QStringLiteral("LookupContentMaxHeight"), 480.0);
        v.insert(QStringLiteral("SkipOnboarding"), false);
        // Alt+Q in hotkey-registration flags.
        v.insert(QStringLiteral("LookupKeyboardShortcut"),
                 Platform::CompositePtr(std::make_shared<const CompositeValue>(
                     CompositeValue{{QStringLiteral("modifiers"), 1}, {QStringLiteral("key"), 81}})));
        v.insert(QStringLiteral("LookupMouseHotkey"),
                 Platform::CompositePtr(std::make_shared<const CompositeValue>(
                     CompositeValue{{QStringLiteral("modifiers"), 0}, {QStringLiteral("mouseButton"), empty}})));
        v.insert(QStringLiteral("LookupGamepadHotkey"), empty);
        v.insert(QStringLiteral("GamepadOverlayNavigation"), true);
        v.insert(QStringLiteral("SelectedOCRLanguage"), empty);
        v.insert(QStringLiteral("SelectedTranslateToLanguage"), QStringLiteral("en-US"));
        v.insert(QStringLiteral("TranslatorHideTranslations"), false);
        v.insert(QStringLiteral("QXDefinitionLanguage"), QStringLiteral("en-US"));
        v.insert(QStringLiteral("LexinookHideTranslations"), false);
        v.insert(QStringLiteral("LexinookAutoplayAudio"), false);
        v.insert(QStringLiteral("SelectedLexinookTranslationLanguage"), QStringLiteral("ru-RU"));
        v.insert(QStringLiteral("SaveWordsByDefault"), true);
        // The number of AppMode::PopupDictionary; it has to stay in step with that enum.
        v.insert(QStringLiteral("LexiwandMode"), 1);
        v.insert(QStringLiteral("TranslationEngine"), 0);
        v.insert(QStringLiteral("ExportPath"), empty);
        v.insert(QStringLiteral("ExportIncludeWordAudios"), true);
        v.insert(QStringLiteral("ExportIncludeReverseCards"), false);
        v.insert(QStringLiteral("ExportScreenshotMode"), 0);
        v.insert(QStringLiteral("AnkiSyncWordAudios"), true);
        v.insert(QStringLiteral("AnkiSyncReverseCards"), false);
        v.insert(QStringLiteral("AnkiSyncScreenshotMode"), 0);
        v.insert(QStringLiteral("AnkiSyncLastSyncedAt"), empty);
        v.insert(QStringLiteral("AnkiSyncedOptions"), empty);
        v.insert(QStringLiteral("AnkiSyncToAnkiWeb"), false);
        // The port AnkiConnect listens on by default.
        v.insert(QStringLiteral("AnkiConnectPort"), 8765);
        v.insert(QStringLiteral("StarRating"), -1);
        return v;
    }();
    return values;
}

std::optional<Platform::SettingValue> DefaultSettings::TryGetValue(const QString& key) {
    const auto& values = Values();
    const auto it = values.constFind(key);
    if (it == values.cend()) return std::nullopt;
    return *it;
}

}  // namespace Lexiwand::Core::Settings
