/*
 * Turns a lookup into one gateway request: the context HTML goes out with the target and OCR
 * language tags from the settings, and the returned HTML is wrapped in a TranslatorData. The same
 * two tags extend the cache key, so the key and the request depend on the same settings. The
 * language tables are separate from that path; they are built once, and the sorted one is derived
 * from the fixed one.
 */
#include "Core/Dictionaries/Models/TranslatorDictionary.h"

#include "Core/Settings/SettingsController.h"
#include "Lookups/Models/TranslatorData.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include <QCollator>

#include <algorithm>

namespace Lexiwand::Core::Dictionaries::Models {

using Lookups::Models::DictionaryDataPtr;
using Lookups::Models::TranslatorData;
using Platform::Task;

TranslatorDictionary::TranslatorDictionary(Settings::SettingsController* settings) {
    SetIdentifier(QStringLiteral("Translator"));
    Metadata().StoredName = QStringLiteral("AI Translator");
    SetSettings(settings);
    SetIsReady(true);
}

const std::vector<std::pair<QString, QString>>& TranslatorDictionary::SupportedLanguages() {
    // The lambda runs on the first call only, and C++ makes concurrent first callers wait for it;
    // later calls return a reference to the same vector.
    static const std::vector<std::pair<QString, QString>> languages = [] {
        const char* rows[][2] = {
            {"AR", "ar-SA"},      {"BG", "bg-BG"},      {"CS", "cs-CZ"},           {"DA", "da-DK"},
            {"DE", "de-DE"},      {"EL", "el-GR"},      {"EN-GB", "en-GB"},        {"EN-US", "en-US"},
            {"ES", "es-ES"},      {"ET", "et-EE"},      {"FI", "fi-FI"},           {"FR", "fr-FR"},
            {"HE", "he-IL"},      {"HI", "hi-IN"},      {"HU", "hu-HU"},           {"ID", "id-ID"},
            {"IT", "it-IT"},      {"JA", "ja-JP"},      {"KO", "ko-KR"},           {"LT", "lt-LT"},
            {"LV", "lv-LV"},      {"NB", "nb-NO"},      {"NL", "nl-NL"},           {"PL", "pl-PL"},
            {"PT-PT", "pt-PT"},   {"PT-BR", "pt-BR"},   {"RO", "ro-RO"},           {"RU", "ru-RU"},
            {"SK", "sk-SK"},      {"SL", "sl-SI"},      {"SV", "sv-SE"},           {"TH", "th-TH"},
            {"TR", "tr-TR"},      {"UK", "uk-UA"},      {"VI", "vi-VN"},           {"ZH-HANS", "zh-Hans-CN"},
            {"ZH-HANT", "zh-Hant-TW"}, {"FA", "fa"},
        };
        std::vector<std::pair<QString, QString>> table;
        for (const auto& row : rows) table.emplace_back(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
        return table;
    }();
    return languages;
}

const std::vector<Platform::Language>& TranslatorDictionary::SupportedLanguagesByDisplayName() {
    static const std::vector<Platform::Language> languages = [] {
        // Each language is paired with its display name so that the name is fetched once, not
        // again in every comparison.
        std::vector<std::pair<QString, Platform::Language>> named;
        for (const auto& [code, tag] : SupportedLanguages()) {
            Platform::Language language(tag);
            named.emplace_back(language.DisplayName(), language);
        }
        // The collator takes the locale in force at the first call. Since the result is static, a
        // later change of locale does not reorder the list.
        QCollator collator;
        // Stable, so languages whose names compare equal keep their order from
        // SupportedLanguages().
        std::stable_sort(named.begin(), named.end(),
                         [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
        std::vector<Platform::Language> sorted;
        for (auto& [name, language] : named) sorted.push_back(language);
        return sorted;
    }();
    return languages;
}

QString TranslatorDictionary::BuildCacheKey(const QString& word, const QString& contextHtml,
                                            const QString& executableName) const {
    // With target de-DE and OCR language en-US the key ends in "_de-DE_en-US". Changing either
    // setting gives another key, so a translation cached for one pair is not found for another.
    auto& settings = SettingsOrDefault();
    return Dictionary::BuildCacheKey(word, contextHtml, executableName) + u'_' +
           settings.SelectedTranslateToLanguage().LanguageTag() + u'_' + settings.SelectedOCRLanguage()->LanguageTag();
}

Task<DictionaryDataPtr> TranslatorDictionary::GetDataFromSourceAsync(QString, QString contextHtml, QString executableName,
                                                                     QString windowTitle, QString lookupId,
                                                                     Platform::CancellationToken token) {
    // Both tags are read before the request is awaited. The tag stored in the result is therefore
    // the one that was sent, even if the user picks another target language meanwhile.
    auto& settings = SettingsOrDefault();
    const QString targetTag = settings.SelectedTranslateToLanguage().LanguageTag();
    const QString ocrTag = settings.SelectedOCRLanguage()->LanguageTag();
    auto api = Utils::Gateway::GatewayAPIService::EnsureAPI();
    const auto response = co_await api->TranslateWordContext(contextHtml, targetTag, lookupId, executableName,
                                                             windowTitle, ocrTag, token);
    auto data = std::make_shared<TranslatorData>();
    data->DictionaryIdentifier = QStringLiteral("Translator");
    // The translated HTML fills both the general text field and the translator's own field.
    data->Text = response.TranslationHtml;
    data->SourceKind = 1;
    data->TranslationHtml = response.TranslationHtml;
    data->TranslationLanguageTag = targetTag;
    co_return data;
}

}  // namespace Lexiwand::Core::Dictionaries::Models
