#pragma once
// One dictionary's entry in a lookup card: its fetch with fallbacks and the state the entry
// templates show (loading, hidden translation, answer, few lookups left, empty, quota reached,
// content blocked, error).
//
// Ownership: held by std::shared_ptr (the card's entry list); a running fetch holds the entry, and
// the entry holds its Dictionary, so neither a closed card nor a dictionary removed from the list
// meanwhile leaves the fetch with a dangling object.
// Threads: a UI-thread object. Fetches resume where the awaited dictionary completes (the UI
// thread for a fetch started there); an entry made on another thread is used only there.
// Failures never leave the entry: they end in its quota, blocked or error state. A cancelled fetch
// leaves IsLoading as it is and raises OperationCanceled to its awaiter.

#include "Core/Dictionaries/Models/Dictionary.h"
#include "Core/SavedWords/Models/Resource.h"
#include "Lookups/Models/DictionaryData.h"
#include "Lookups/Models/LexinookData.h"
#include "Lookups/Models/TranslatorData.h"
#include "Lookups/Rendering/IArticleEntry.h"
#include "OCR/Models/WordAnalysis.h"
#include "Platform/CancellationToken.h"
#include "Platform/RelayCommand.h"
#include "Platform/Tasks.h"

#include <memory>
#include <optional>

namespace Lexiwand::Core::Settings {
class SettingsController;
}
namespace Lexiwand::Services {
class CardsService;
}

namespace Lexiwand::Lookups::ViewModels {

// Yields the vendor dictionary's headword of this lookup, or "" when it has none.
using HeadwordTask = Platform::SharedTask<QString>;

class DictionaryEntryViewModel : public Rendering::IArticleEntry,
                                 public std::enable_shared_from_this<DictionaryEntryViewModel> {
    Q_OBJECT
public:
    // Starts loading (IsLoading true, no notification).
    DictionaryEntryViewModel(Core::Dictionaries::Models::DictionaryPtr dictionary,
                             Core::Settings::SettingsController& settings);

    Core::Settings::SettingsController& Settings() const { return m_settings; }
    const Core::Dictionaries::Models::DictionaryPtr& Dictionary() const { return m_dictionary; }
    Core::Dictionaries::Models::DictionaryKind Kind() const { return m_dictionary->Kind(); }
    QString DictionaryIdentifier() const override { return m_dictionaryIdentifier; }
    QString LookupTitle() const override { return m_dictionary->LookupTitle(); }
    const QString& LookupId() const { return m_lookupId; }
    const QString& Explanation() const { return m_explanation; }
    void SetExplanation(const QString& text) { m_explanation = text; }

    // The answer ("Data"); null before one arrives. Setting it also announces LexinookData and
    // TranslatorData.
    const Models::DictionaryDataPtr& Answer() const { return m_data; }
    void SetAnswer(Models::DictionaryDataPtr data);
    std::shared_ptr<const Models::LexinookData> LexinookData() const;
    std::shared_ptr<const Models::TranslatorData> TranslatorData() const;

    const QString& Word() const { return m_word; }
    const QString& Context() const { return m_context; }
    const QString& ContextHtml() const { return m_contextHtml; }
    const QString& ExecutableName() const { return m_executableName; }
    const QString& WindowTitle() const { return m_windowTitle; }
    const QString& QuotaReachedTitle() const { return m_quotaReachedTitle; }
    const QString& QuotaReachedMessage() const { return m_quotaReachedMessage; }
    const QString& QuotaFewLeftMessage() const { return m_quotaFewLeftMessage; }
    QString ErrorMessage() const override { return m_errorMessage.value_or(QString()); }
    const std::optional<QString>& ErrorMessageOrNone() const { return m_errorMessage; }
    void SetErrorMessage(std::optional<QString> message) override;
    bool IsLoading() const override { return m_isLoading; }
    bool IsEmptyData() const override { return m_isEmptyData; }
    bool IsQuotaReached() const { return m_isQuotaReached; }
    bool IsTranslationHidden() const { return m_isTranslationHidden; }
    bool IsContentBlocked() const { return m_isContentBlocked; }
    void SetIsContentBlocked(bool value);
    bool IsWebViewRuntimeMissing() const override { return m_isWebViewRuntimeMissing; }
    void SetIsWebViewRuntimeMissing(bool value) override;

    // ---- the article face ----
    std::optional<Rendering::ArticleAnswer> Data() const override;
    Platform::Task<std::optional<Rendering::ArticleAnswer>> LookUpAsync(QString word) override;

    // Runs RevealTranslation; created on first use.
    Platform::AsyncRelayCommand& RevealTranslationCommand();

    // ---- audio (the vendor's answers only; speech comes from the gateway) ----
    // Spoken headword and context, made on first play; null until then and after a new answer.
    const std::optional<Core::SavedWords::Models::Resource>& HeadwordAudio() const { return m_headwordAudio; }
    const std::optional<Core::SavedWords::Models::Resource>& ContextAudio() const { return m_contextAudio; }
    // Each runs its play operation; they can execute while the answer is the vendor's. Made on first use.
    Platform::AsyncRelayCommand& PlayHeadwordAudioCommand();
    Platform::AsyncRelayCommand& PlayOriginallWordAudioCommand();
    Platform::AsyncRelayCommand& PlayContextAudioCommand();
    Platform::Task<void> PlayHeadwordAudio();
    Platform::Task<void> PlayOriginallWordAudio();
    Platform::Task<void> PlayContextAudio();
    // The saved words RevealTranslation completes; the program's service unless a test set one.
    void SetCardsService(Services::CardsService* cards) { m_cards = cards; }
    Services::CardsService& Cards() const;

    // Fetches the entry for `word`. `candidates` are further forms of the word (may be null),
    // `headword` the vendor's headword of this lookup (may be invalid).
    Platform::Task<void> FetchDataAsync(QString word, QString contextHtml, QString executableName,
                                        QString windowTitle, QString lookupId, OCR::Models::StringListPtr candidates,
                                        HeadwordTask headword, Platform::CancellationToken token);
    // The lookup itself with its fallbacks.
    Platform::Task<void> FetchCoreAsync(OCR::Models::StringListPtr candidates, HeadwordTask headword,
                                        Platform::CancellationToken token);
    // Shows the held-back translation: fetches it now.
    Platform::Task<void> RevealTranslation();
    // The quota bar's texts from the quota service's snapshot, then IsQuotaReached.
    void MarkQuotaReached();
    // Shows a failure of this entry's online work (the fetch, the explanation) the way the entry
    // shows it: quota, blocked (reported), or the network text (reported unless expected). Callers
    // pass no cancellation their own token asked for; any other (a time-out) is shown as a failure.
    void ShowFailure(const std::exception_ptr& error, const QString& source);

private:
    template <typename T>
    void Set(T& field, T value, const char* name) {
        SetProperty(field, std::move(value), QString::fromLatin1(name));
    }
    void SetIsLoading(bool value) { Set(m_isLoading, value, "IsLoading"); }

    Core::Dictionaries::Models::DictionaryPtr m_dictionary;
    Core::Settings::SettingsController& m_settings;
    QString m_dictionaryIdentifier;
    QString m_lookupId;
    QString m_explanation;
    Models::DictionaryDataPtr m_data;
    QString m_word, m_context, m_contextHtml, m_executableName, m_windowTitle;
    QString m_quotaReachedTitle, m_quotaReachedMessage, m_quotaFewLeftMessage;
    std::optional<QString> m_errorMessage;
    bool m_isLoading = true;
    bool m_isEmptyData = false;
    bool m_isQuotaReached = false;
    bool m_isTranslationHidden = false;
    bool m_isContentBlocked = false;
    bool m_isWebViewRuntimeMissing = false;
    std::unique_ptr<Platform::AsyncRelayCommand> m_revealTranslationCommand;
    std::unique_ptr<Platform::AsyncRelayCommand> m_playHeadwordAudioCommand;
    std::unique_ptr<Platform::AsyncRelayCommand> m_playOriginalWordAudioCommand;
    std::unique_ptr<Platform::AsyncRelayCommand> m_playContextAudioCommand;
    std::optional<Core::SavedWords::Models::Resource> m_headwordAudio;
    std::optional<Core::SavedWords::Models::Resource> m_contextAudio;
    Services::CardsService* m_cards = nullptr;

    std::unique_ptr<Platform::AsyncRelayCommand> MakeAudioCommand(Platform::Task<void> (DictionaryEntryViewModel::*play)());
    void PlayFile(const std::optional<Core::SavedWords::Models::Resource>& audio) const;
    void SaveRevealedTranslation();
};

using DictionaryEntryPtr = std::shared_ptr<DictionaryEntryViewModel>;

}  // namespace Lexiwand::Lookups::ViewModels
