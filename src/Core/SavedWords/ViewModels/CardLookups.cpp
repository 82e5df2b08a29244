/*
 * Runs one dictionary or translator model per request, waits for its data and copies out the text
 * and language tag that a card needs. A result that is absent or of another kind becomes an empty
 * optional, while an exception from the model passes through to the awaiting caller, as nothing
 * here catches it. Requests share only the settings pointer, so they keep no state between calls.
 */
#include "Core/SavedWords/ViewModels/CardLookups.h"

#include "Core/Dictionaries/Models/LexinookDictionary.h"
#include "Core/Dictionaries/Models/TranslatorDictionary.h"
#include "Core/Settings/SettingsController.h"
#include "Lookups/Models/LexinookData.h"
#include "Lookups/Models/TranslatorData.h"
#include "Services/MediaPlayerService.h"

namespace Lexiwand::Core::SavedWords::ViewModels {

CardLookups::CardLookups(Settings::SettingsController* settings) : m_settings(settings) {}

CardLookups::~CardLookups() = default;

// The strings are taken by value because the coroutine can be suspended after the caller's own
// strings are gone.
Platform::Task<std::optional<DictionaryAnswer>> CardLookups::LookUpAsync(QString word, QString contextHtml,
                                                                          QString executableName,
                                                                          QString windowTitle, QString lookupId,
                                                                          Platform::CancellationToken token) {
    // A new model per fetch, as the card asks on its own and shares nothing with the overlay.
    auto dictionary = std::make_shared<Dictionaries::Models::LexinookDictionary>(m_settings);
    const auto data = co_await dictionary->GetDataAsync(word, contextHtml, executableName, windowTitle, lookupId, token);
    // The cast yields null for null data as well as for another data type, so one check covers
    // both. `answer` points into `data`, which must stay alive until the fields are copied.
    const auto* answer = dynamic_cast<const Lookups::Models::LexinookData*>(data.get());
    if (!answer) co_return std::nullopt;
    co_return DictionaryAnswer{answer->LexinookResponse, answer->DefinitionLanguageTag};
}

Platform::Task<std::optional<TranslationAnswer>> CardLookups::TranslateAsync(QString word, QString contextHtml,
                                                                              QString executableName,
                                                                              QString windowTitle, QString lookupId,
                                                                              Platform::CancellationToken token) {
    auto dictionary = std::make_shared<Dictionaries::Models::TranslatorDictionary>(m_settings);
    const auto data = co_await dictionary->GetDataAsync(word, contextHtml, executableName, windowTitle, lookupId, token);
    const auto* answer = dynamic_cast<const Lookups::Models::TranslatorData*>(data.get());
    if (!answer) co_return std::nullopt;
    co_return TranslationAnswer{answer->TranslationHtml, answer->TranslationLanguageTag};
}

QString CardLookups::ExplanationLanguageTag() const {
    // The fallback is resolved on each call, so a null pointer from the constructor never needs
    // replacing.
    auto& settings = m_settings ? *m_settings : Settings::SettingsController::Instance();
    return settings.SelectedLexinookTranslationLanguage().LanguageTag();
}

void CardLookups::PlayMedia(const QString& path) {
    // The program's one player, so whatever stops playback stops a card's audio too.
    Services::MediaPlayerService::Instance().PlayMedia(path);
}

}  // namespace Lexiwand::Core::SavedWords::ViewModels
