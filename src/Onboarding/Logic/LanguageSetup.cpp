/*
 * Matches the system's language tags against the languages the program offers and writes the
 * outcome to the settings. Lookups compare a whole tag first and its primary subtag second,
 * ignoring case. The functions keep no state, so a caller may work out a default early and call
 * Apply once the user has decided.
 */
#include "Onboarding/Logic/LanguageSetup.h"

#include "Core/Settings/SettingsController.h"

#include <QLocale>

namespace Lexiwand::Onboarding::Logic {

QString LanguageSetup::SystemLanguageTag() { return SystemLanguageTag(QLocale::system().uiLanguages()); }

QString LanguageSetup::SystemLanguageTag(const QStringList& preferred) {
    // Empty entries are skipped: {"", "de-AT"} gives "de-AT".
    for (const QString& tag : preferred)
        if (!tag.isEmpty()) return tag;
    return QStringLiteral("en-US");
}

QString LanguageSetup::PrimarySubtag(const QString& tag) { return tag.section(u'-', 0, 0); }

bool LanguageSetup::PrefersDefinitionsInLearningLanguage(const OCR::Models::OcrLanguage& ocr, const QString& systemTag) {
    return PrimarySubtag(systemTag).compare(ocr.ShortCode(), Qt::CaseInsensitive) == 0;
}

std::optional<Platform::Language> LanguageSetup::NativeLanguageFor(const QString& systemTag,
                                                                   const std::vector<Platform::Language>& translatorLanguages) {
    // The exact pass runs over the whole list first, so with "pt-PT" listed before "pt-BR" a
    // "pt-BR" system still gets "pt-BR".
    for (const Platform::Language& language : translatorLanguages)
        if (language.LanguageTag().compare(systemTag, Qt::CaseInsensitive) == 0) return language;
    const QString primary = PrimarySubtag(systemTag);
    for (const Platform::Language& language : translatorLanguages)
        if (PrimarySubtag(language.LanguageTag()).compare(primary, Qt::CaseInsensitive) == 0) return language;
    return std::nullopt;
}

void LanguageSetup::Apply(Core::Settings::SettingsController& settings, const OCR::Models::OcrLanguage& ocr,
                          const Platform::Language& native, bool learning, const std::function<void()>& warmUp) {
    settings.SetSelectedTranslateToLanguage(native);
    settings.SetSelectedLexinookTranslationLanguage(native);
    // Reads back the translate-to language stored above, so this must stay after that call.
    settings.SetQXDefinitionLanguage(learning ? Platform::Language(ocr.LanguageTag())
                                              : Platform::Language(settings.SelectedTranslateToLanguage().LanguageTag()));
    settings.SetLexinookHideTranslations(learning);
    if (warmUp) warmUp();
}

}  // namespace Lexiwand::Onboarding::Logic
