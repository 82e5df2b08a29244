#pragma once
// The one editable view of a saved card, shared by the editor, the saved-words page and its rows.
// Every edit is written straight into the Card and queued for the cards service's debounced save;
// setting a value the card already holds does nothing. Derived values (the word to show, repeat
// count, language entry, screenshot and audio paths, completeness) are announced when they may
// have changed.
//
// Autofill: fields written by a dictionary answer or a translation carry a mark (AiFilledFields)
// until the user edits them, accepts the fill (marks cleared, values kept) or undoes it (marked
// fields cleared). Marks live in memory only. While a fetch runs, writes never remove a mark and
// accept and undo are disabled.
//
// UI thread only. The cards service creates one per card and keeps it.

#include "Core/SavedWords/Models/AiFilledField.h"
#include "Core/SavedWords/Models/Card.h"
#include "Core/SavedWords/Models/CardLanguage.h"
#include "Core/SavedWords/Models/GrammarTerms.h"
#include "Core/SavedWords/Models/ICardsService.h"
#include "Core/SavedWords/Search/CardMatch.h"
#include "Core/SavedWords/ViewModels/ICardLookups.h"
#include "Platform/ObservableObject.h"
#include "Platform/RelayCommand.h"
#include "Utils/Gateway/LexinookResponse.h"

#include <QRectF>

#include <optional>
#include <set>
#include <vector>

namespace Lexiwand::Core::SavedWords::ViewModels {

class CardViewModel : public Platform::ObservableObject, public std::enable_shared_from_this<CardViewModel> {
    Q_OBJECT
public:
    using Text = std::optional<QString>;

    CardViewModel(Models::CardPtr card, Models::ICardsService& service, QObject* parent = nullptr);

    const Models::CardPtr& Card() const { return m_card; }

    // Texts that are never absent.
    QString OriginalWord() const { return m_card->OriginalWord; }
    void SetOriginalWord(const QString& value);
    QString LongContextHtml() const { return m_card->LongContextHtml; }
    void SetLongContextHtml(const QString& value);
    QString LanguageTag() const { return m_card->LanguageTag; }
    void SetLanguageTag(const QString& value);
    QString ExecutableName() const { return m_card->ExecutableName; }
    void SetExecutableName(const QString& value);
    QString WindowTitle() const { return m_card->WindowTitle; }
    void SetWindowTitle(const QString& value);

    // Texts that may be absent.
    Text DictionaryForm() const { return m_card->DictionaryForm; }
    void SetDictionaryForm(const Text& value);
    Text Definition() const { return m_card->Definition; }
    void SetDefinition(const Text& value);
    Text DefinitionLanguageTag() const { return m_card->DefinitionLanguageTag; }
    void SetDefinitionLanguageTag(const Text& value);
    Text ContextTranslation() const { return m_card->ContextTranslation; }
    void SetContextTranslation(const Text& value);
    Text Ipa() const { return m_card->Ipa; }
    void SetIpa(const Text& value) { SetPlain(&Models::Card::Ipa, value, QStringLiteral("Ipa")); }
    Text Reading() const { return m_card->Reading; }
    void SetReading(const Text& value) { SetPlain(&Models::Card::Reading, value, QStringLiteral("Reading")); }
    Text Article() const { return m_card->Article; }
    void SetArticle(const Text& value) { SetPlain(&Models::Card::Article, value, QStringLiteral("Article")); }
    Text Forms() const { return m_card->Forms; }
    void SetForms(const Text& value) { SetPlain(&Models::Card::Forms, value, QStringLiteral("Forms")); }
    Text Parts() const { return m_card->Parts; }
    void SetParts(const Text& value) { SetPlain(&Models::Card::Parts, value, QStringLiteral("Parts")); }
    Text CefrLevel() const { return m_card->CefrLevel; }
    void SetCefrLevel(const Text& value) { SetPlain(&Models::Card::CefrLevel, value, QStringLiteral("CefrLevel")); }
    Text Explanation() const { return m_card->Explanation; }
    void SetExplanation(const Text& value) { SetPlain(&Models::Card::Explanation, value, QStringLiteral("Explanation")); }
    Text Synonyms() const { return m_card->Synonyms; }
    void SetSynonyms(const Text& value) { SetPlain(&Models::Card::Synonyms, value, QStringLiteral("Synonyms")); }
    Text Transliteration() const { return m_card->Transliteration; }
    void SetTransliteration(const Text& value) {
        SetPlain(&Models::Card::Transliteration, value, QStringLiteral("Transliteration"));
    }
    Text WordTranslation() const { return m_card->WordTranslation; }
    void SetWordTranslation(const Text& value) {
        SetPlain(&Models::Card::WordTranslation, value, QStringLiteral("WordTranslation"));
    }
    Text TranslationLanguageTag() const { return m_card->TranslationLanguageTag; }
    void SetTranslationLanguageTag(const Text& value) {
        SetPlain(&Models::Card::TranslationLanguageTag, value, QStringLiteral("TranslationLanguageTag"));
    }

    // Grammar fields: shown localised, stored as keys when the text parses back exactly.
    Text PartOfSpeech() const;
    void SetPartOfSpeech(const Text& display);
    Text Gender() const;
    void SetGender(const Text& display);
    Text Inflection() const;
    void SetInflection(const Text& display);
    Text UsageLabels() const;
    void SetUsageLabels(const Text& display);

    // Derived.
    QString DisplayWord() const;
    int RepeatCount() const;
    Models::CardLanguagePtr Language() const;
    std::vector<Models::RequiredField> MissingFields() const { return m_card->MissingFields(); }
    bool IsIncomplete() const { return !MissingFields().empty(); }
    // The screenshot's path; the packaged placeholder picture for a card without one.
    QString ImgPath() const;
    static QString PlaceholderImagePath();
    std::optional<QRectF> ImgCropRect() const;
    Text DisplayWordAudioPath() const;

    // Autofill.
    std::vector<Models::AiFilledField> AiFilledFields() const { return {m_aiFilled.begin(), m_aiFilled.end()}; }
    bool HasAutofillToReview() const { return IsFetching() || !m_aiFilled.empty(); }
    bool CanResolveAutofill() const { return !m_aiFilled.empty() && !IsFetching(); }
    void AcceptAutofill();
    void UndoAutofill();
    // The fill rule: every blank target field takes the answer's value (marked when not blank);
    // fields with a value keep it. Queues the card.
    void ApplyDictionaryAnswer(const Utils::Gateway::LexinookResponse& answer, const QString& definitionLanguageTag);
    // The translation of the context (span tags removed) replaces the current one. Queues the card.
    void ApplyTranslation(const QString& translation, const QString& languageTag);

    // State.
    Text ErrorMessage() const { return m_errorMessage; }
    void SetErrorMessage(const Text& value);
    bool IsQuotaReached() const { return m_isQuotaReached; }
    void SetIsQuotaReached(bool value);
    Text QuotaReachedTitle() const { return m_quotaReachedTitle; }
    Text QuotaReachedMessage() const { return m_quotaReachedMessage; }
    bool IsFetchingDictionaryData() const { return m_isFetchingDictionaryData; }
    void SetIsFetchingDictionaryData(bool value);
    bool IsFetchingTranslation() const { return m_isFetchingTranslation; }
    void SetIsFetchingTranslation(bool value);
    const Search::CardMatch* SearchMatch() const { return m_searchMatch.get(); }
    void SetSearchMatch(std::shared_ptr<const Search::CardMatch> match);

    // Stores a crop of the screenshot; nothing without one.
    void SetCrop(const QRectF& region);
    // Opens the screenshot (or the placeholder) with the desktop's default program.
    void OpenImage() const;

    Platform::RelayCommand* AcceptAutofillCommand();
    Platform::RelayCommand* UndoAutofillCommand();
    Platform::AsyncRelayCommand* FetchMissingDataCommand();
    Platform::AsyncRelayCommand* GenerateExplanationCommand();
    Platform::AsyncRelayCommand* PlayWordAudioCommand();

    // Fills what the card lacks: the dictionary entry and the translation at the same time, then
    // (when asked) the word audio. Failures end up in the error state (quota, blocked content,
    // network); a cancellation reaches the caller. The view model must be held by a shared_ptr.
    Platform::Task<void> CompleteAsync(bool includeWordAudio, Platform::CancellationToken token);
    // CompleteAsync without word audio, swallowing what escapes it.
    Platform::Task<void> FetchMissingDataAsync();
    // Streams an explanation into an empty Explanation.
    Platform::Task<void> GenerateExplanationAsync();
    // Plays the word audio, making it first when missing.
    Platform::Task<void> PlayWordAudio();
    Platform::Task<void> FetchDictionaryDataAsync(QString lookupId, Platform::CancellationToken token);
    Platform::Task<void> FetchTranslationAsync(QString lookupId, Platform::CancellationToken token);
    Platform::Task<void> FetchWordAudioAsync(Platform::CancellationToken token);
    void MarkQuotaReached();

    // Raises PropertyChanged; a user's write to a marked field removes its mark.
    void RaisePropertyChanged(const QString& name);

private:
    bool IsFetching() const { return m_isFetchingDictionaryData || m_isFetchingTranslation; }
    // Writes a field and queues the card; false when the value is the same.
    bool SetText(Text Models::Card::*member, const Text& value, const QString& name);
    bool SetString(QString Models::Card::*member, const QString& value, const QString& name);
    void SetPlain(Text Models::Card::*member, const Text& value, const QString& name) {
        if (SetText(member, value, name)) Queue();
    }
    void SetGrammar(Text Models::Card::*member, const Models::GrammarTerms& vocabulary, const Text& display,
                    bool emptyIsNothing, const QString& name);
    bool RemoveResource(Models::ResourceKind kind);
    void Queue();
    void NotifyCompletenessChanged();
    void SetQuotaTexts(Text title, Text message);
    void NotifyAiFilledChanged();
    // The fill rule for one field: writes through `set` when `current` is blank.
    template <typename Set>
    void Fill(const Text& current, const Text& value, Models::AiFilledField field, Set set);

    Models::CardPtr m_card;
    Models::ICardsService& m_service;
    std::set<Models::AiFilledField> m_aiFilled;
    Text m_errorMessage;
    bool m_isQuotaReached = false;
    Text m_quotaReachedTitle;
    Text m_quotaReachedMessage;
    bool m_isFetchingDictionaryData = false;
    bool m_isFetchingTranslation = false;
    std::shared_ptr<const Search::CardMatch> m_searchMatch;
    // What CompleteAsync and GenerateExplanationAsync do with a failure.
    void HandleFailure(std::exception_ptr failure);
    static std::shared_ptr<ICardLookups> Lookups();

    Platform::RelayCommand* m_acceptAutofillCommand = nullptr;
    Platform::AsyncRelayCommand* m_fetchMissingDataCommand = nullptr;
    Platform::AsyncRelayCommand* m_generateExplanationCommand = nullptr;
    Platform::AsyncRelayCommand* m_playWordAudioCommand = nullptr;
    Platform::RelayCommand* m_undoAutofillCommand = nullptr;
};

}  // namespace Lexiwand::Core::SavedWords::ViewModels
