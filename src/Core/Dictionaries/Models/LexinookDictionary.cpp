/*
 * Answers lookups through the online gateway instead of local files. The constructor makes the
 * model usable at once, and each request carries the word, its context and three language tags
 * taken from the settings. The same three tags extend the cache key, so an answer fetched under
 * one choice of languages is not shown under another.
 */
#include "Core/Dictionaries/Models/LexinookDictionary.h"

#include "Core/Settings/SettingsController.h"
#include "Lookups/Models/LexinookData.h"
#include "Utils/Gateway/GatewayAPIService.h"

namespace Lexiwand::Core::Dictionaries::Models {

using Lookups::Models::DictionaryDataPtr;
using Lookups::Models::LexinookData;
using Platform::Task;

LexinookDictionary::LexinookDictionary(Settings::SettingsController* settings) {
    SetIdentifier(QStringLiteral("Lexinook"));
    Metadata().StoredName = QStringLiteral("Lexinook \u2014 AI Dictionary");
    SetSettings(settings);
    // There is nothing to install, so the model is ready from the start; the base class begins as
    // not ready.
    SetIsReady(true);
}

QString LexinookDictionary::BuildCacheKey(const QString& word, const QString& contextHtml,
                                          const QString& executableName) const {
    auto& settings = SettingsOrDefault();
    // With the tags en, de and en-US the base key gets the ending "_en_de_en-US"; changing one of
    // them leads to a new request.
    return Dictionary::BuildCacheKey(word, contextHtml, executableName) + u'_' +
           settings.QXDefinitionLanguage().LanguageTag() + u'_' +
           settings.SelectedLexinookTranslationLanguage().LanguageTag() + u'_' +
           settings.SelectedOCRLanguage()->LanguageTag();
}

Task<DictionaryDataPtr> LexinookDictionary::GetDataFromSourceAsync(QString word, QString contextHtml,
                                                                   QString executableName, QString windowTitle,
                                                                   QString lookupId, Platform::CancellationToken token) {
    auto& settings = SettingsOrDefault();
    // Read once before the request, so the tag stored with the answer matches the one sent even if
    // the setting changes meanwhile.
    const QString definitionTag = settings.QXDefinitionLanguage().LanguageTag();
    const QString translationTag = settings.SelectedLexinookTranslationLanguage().LanguageTag();
    const QString ocrTag = settings.SelectedOCRLanguage()->LanguageTag();
    auto api = Utils::Gateway::GatewayAPIService::EnsureAPI();
    auto response = co_await api->Lexinook(word, contextHtml, definitionTag, translationTag, lookupId, executableName,
                                           windowTitle, ocrTag, token);
    auto data = std::make_shared<LexinookData>();
    data->DictionaryIdentifier = QStringLiteral("Lexinook");
    data->Text = response.Definition;
    // Offline answers carry 0 here.
    data->SourceKind = 1;
    data->DefinitionLanguageTag = definitionTag;
    // Moved last, because Text is taken from the response above.
    data->LexinookResponse = std::move(response);
    co_return data;
}

}  // namespace Lexiwand::Core::Dictionaries::Models
