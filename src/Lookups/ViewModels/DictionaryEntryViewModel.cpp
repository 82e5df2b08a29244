/*
 * Runs one dictionary's lookup and keeps the state its card entry displays. FetchDataAsync stores
 * the inputs, resets the earlier state and passes on to FetchCoreAsync, which tries the word and
 * then its fallbacks until the dictionary answers. The answer goes through SetAnswer, and the
 * typed views of it, the article data and the audio commands are derived from that one pointer. A
 * hidden translation stops before the request; RevealTranslation later resumes from the stored
 * inputs and may complete a saved card. Failures are turned into entry state by ShowFailure. The
 * entry must already be held by a shared_ptr when its fetch or play coroutines run, since they
 * call shared_from_this.
 */
#include "Lookups/ViewModels/DictionaryEntryViewModel.h"

#include "Core/Settings/SettingsController.h"
#include "Helpers/NetworkFailure.h"
#include "Lookups/Logic/HtmlTags.h"
#include "Components/HighlightedText.h"
#include "Platform/Exceptions.h"
#include "Services/CardsService.h"
#include "Services/MediaPlayerService.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "Utils/Gateway/GatewayExceptions.h"
#include "Utils/Gateway/QuotaService.h"

namespace Lexiwand::Lookups::ViewModels {

using Core::Dictionaries::Models::DictionaryKind;
using Utils::CrashReporting::CrashReports;
using Utils::CrashReporting::CrashScope;
using Utils::Gateway::QuotaService;

// Settings are kept by reference and must outlive the entry.
DictionaryEntryViewModel::DictionaryEntryViewModel(Core::Dictionaries::Models::DictionaryPtr dictionary,
                                                   Core::Settings::SettingsController& settings)
    : m_dictionary(std::move(dictionary)), m_settings(settings) {
    // Tests the member, because the parameter has already been moved from. Kind and LookupTitle
    // dereference the dictionary without a check and depend on this.
    if (!m_dictionary) throw Platform::ArgumentError(QStringLiteral("A card entry needs a dictionary."));
    m_dictionaryIdentifier = m_dictionary->Identifier();
}

void DictionaryEntryViewModel::SetAnswer(Models::DictionaryDataPtr data) {
    // Compares pointers, not contents: the same object again is ignored, while an equal answer in
    // a new object is announced.
    if (m_data == data) return;
    m_data = std::move(data);
    OnPropertyChanged(QStringLiteral("Data"));
    // LexinookData and TranslatorData are computed from m_data, so their listeners must be told
    // whenever it changes, even if the cast now gives null.
    OnPropertyChanged(QStringLiteral("LexinookData"));
    OnPropertyChanged(QStringLiteral("TranslatorData"));
    // Whether these commands can execute depends on LexinookData. A command that nobody has asked
    // for yet is still null and is skipped.
    for (auto* command : {m_playHeadwordAudioCommand.get(), m_playOriginalWordAudioCommand.get(),
                          m_playContextAudioCommand.get()})
        if (command) command->NotifyCanExecuteChanged();
}

// Null when there is no answer or it is of another type. The result shares ownership, so a caller
// can hold it across a co_await while a newer answer replaces m_data.
std::shared_ptr<const Models::LexinookData> DictionaryEntryViewModel::LexinookData() const {
    return std::dynamic_pointer_cast<const Models::LexinookData>(m_data);
}

std::shared_ptr<const Models::TranslatorData> DictionaryEntryViewModel::TranslatorData() const {
    return std::dynamic_pointer_cast<const Models::TranslatorData>(m_data);
}

void DictionaryEntryViewModel::SetErrorMessage(std::optional<QString> message) {
    Set(m_errorMessage, std::move(message), "ErrorMessage");
}
void DictionaryEntryViewModel::SetIsContentBlocked(bool value) { Set(m_isContentBlocked, value, "IsContentBlocked"); }
void DictionaryEntryViewModel::SetIsWebViewRuntimeMissing(bool value) {
    Set(m_isWebViewRuntimeMissing, value, "IsWebViewRuntimeMissing");
}

namespace {

// An answer without an article leaves Article null and carries only its text; no answer at all
// gives nullopt.
std::optional<Rendering::ArticleAnswer> ToArticleAnswer(const Models::DictionaryDataPtr& data) {
    if (!data) return std::nullopt;
    Rendering::ArticleAnswer answer;
    // Shares the answer's article without copying it: the view keeps the answer alive.
    if (data->Article) answer.Article = std::shared_ptr<const Core::Dictionaries::Engine::Article>(data, &*data->Article);
    answer.Text = data->Text;
    return answer;
}

}  // namespace

std::optional<Rendering::ArticleAnswer> DictionaryEntryViewModel::Data() const { return ToArticleAnswer(m_data); }

// Serves the article view without touching the entry's own answer or loading state. The word
// doubles as its context, there are no fallback forms, and an exception goes to the awaiter
// instead of ShowFailure.
Platform::Task<std::optional<Rendering::ArticleAnswer>> DictionaryEntryViewModel::LookUpAsync(QString word) {
    // This coroutine does not hold the entry, so after the await it may use only its locals; the
    // copied pointer keeps the dictionary alive meanwhile.
    auto dictionary = m_dictionary;
    const auto data = co_await dictionary->GetDataAsync(word, word, QString(), QString(), QString());
    co_return ToArticleAnswer(data);
}

Platform::AsyncRelayCommand& DictionaryEntryViewModel::RevealTranslationCommand() {
    // The lambda can capture this because the command is a member of the entry.
    if (!m_revealTranslationCommand)
        m_revealTranslationCommand = std::make_unique<Platform::AsyncRelayCommand>(
            [this](Platform::CancellationToken) { return RevealTranslation(); });
    return *m_revealTranslationCommand;
}

Platform::Task<void> DictionaryEntryViewModel::FetchDataAsync(QString word, QString contextHtml,
                                                              QString executableName, QString windowTitle,
                                                              QString lookupId, OCR::Models::StringListPtr candidates,
                                                              HeadwordTask headword, Platform::CancellationToken token) {
    // Keeps the entry alive across the awaits, even if the card drops it in the meantime.
    const auto self = shared_from_this();
    Set(m_word, word, "Word");
    m_lookupId = lookupId;
    // The plain text is what PlayContextAudio speaks; the HTML form goes to the dictionary and to
    // the card search.
    Set(m_context, Logic::ContextText(contextHtml), "Context");
    Set(m_contextHtml, contextHtml, "ContextHtml");
    Set(m_executableName, executableName, "ExecutableName");
    Set(m_windowTitle, windowTitle, "WindowTitle");
    // Returns the entry to its loading look before any request, so an error or empty notice of the
    // previous lookup does not stay beside the new one.
    SetIsLoading(true);
    Set(m_isEmptyData, false, "IsEmptyData");
    SetErrorMessage(std::nullopt);
    SetIsContentBlocked(false);
    SetIsWebViewRuntimeMissing(false);
    Set(m_isQuotaReached, false, "IsQuotaReached");
    // Comes after the reset, so a token that is already cancelled leaves the entry showing as
    // loading.
    token.ThrowIfCancellationRequested();
    // Ends without asking the dictionary, so a hidden translation costs no request until it is
    // revealed. Candidates and headword are dropped here; the inputs stored above are enough for
    // RevealTranslation.
    if (Kind() == DictionaryKind::Translator && m_settings.TranslatorHideTranslations()) {
        Set(m_isTranslationHidden, true, "IsTranslationHidden");
        SetIsLoading(false);
        co_return;
    }
    co_await FetchCoreAsync(std::move(candidates), std::move(headword), token);
}

// Tries the word, then each candidate, then the vendor's headword, and goes on only while the
// result is null. An exception ends the chain instead of moving to the next form. For "ran" with
// candidates "ran" and "run", the first candidate is skipped as already asked and "run" is
// queried.
Platform::Task<void> DictionaryEntryViewModel::FetchCoreAsync(OCR::Models::StringListPtr candidates,
                                                              HeadwordTask headword,
                                                              Platform::CancellationToken token) {
    const auto self = shared_from_this();
    const auto dictionary = m_dictionary;
    try {
        Models::DictionaryDataPtr result =
            co_await dictionary->GetDataAsync(m_word, m_contextHtml, m_executableName, m_windowTitle, m_lookupId, token);
        // Repeated after each await, because a dictionary may return normally although the token
        // was cancelled meanwhile; without it an outdated fetch could overwrite newer state.
        token.ThrowIfCancellationRequested();
        if (!result && candidates) {
            for (const QString& form : *candidates) {
                if (form == m_word) continue;
                result = co_await dictionary->GetDataAsync(form, m_contextHtml, m_executableName, m_windowTitle,
                                                           m_lookupId, token);
                token.ThrowIfCancellationRequested();
                if (result) break;
            }
        }
        // Awaited only now, so a lookup that already has an answer does not wait for the headword.
        if (!result && headword.IsValid()) {
            const QString vendorHeadword = co_await headword;
            token.ThrowIfCancellationRequested();
            // A blank headword, or one that differs only in case, brings nothing new: "Run" is not
            // asked again after "run".
            if (!vendorHeadword.trimmed().isEmpty() && vendorHeadword.compare(m_word, Qt::CaseInsensitive) != 0) {
                result = co_await dictionary->GetDataAsync(vendorHeadword, m_contextHtml, m_executableName,
                                                           m_windowTitle, m_lookupId, token);
                token.ThrowIfCancellationRequested();
            }
        }
        if (result) {
            // The answer is set before loading ends, so a listener that reacts to IsLoading
            // already finds the data.
            SetAnswer(result);
            SetIsLoading(false);
            // The play methods reuse a stored clip if there is one, so clips of the previous
            // answer must go before autoplay below.
            if (Kind() == DictionaryKind::Lexinook) {
                m_headwordAudio.reset();
                m_contextAudio.reset();
            }
            if (Kind() != DictionaryKind::Offline) {
                const auto snapshot = QuotaService::Instance().Popup();
                // Warns at 5 down to 1 lookups left; 6 gives no message, and neither does 0 or a
                // missing snapshot.
                if (snapshot && snapshot->Remaining() >= 1 && snapshot->Remaining() <= 5)
                    Set(m_quotaFewLeftMessage, QuotaService::FormatUsage(QStringLiteral("Lookup_QuotaFewLeft"), *snapshot),
                        "QuotaFewLeftMessage");
            }
            if (Kind() == DictionaryKind::Lexinook) {
                // A fetch cancelled since the last check must not start speaking.
                token.ThrowIfCancellationRequested();
                // Not awaited, so the fetch ends without waiting for the clip, and a speech
                // failure does not replace the answer with an error.
                if (m_settings.LexinookAutoplayAudio())
                    Platform::FireAndForget(PlayHeadwordAudio(), QStringLiteral("DictionaryEntryViewModel.Autoplay"));
            }
        } else {
            Set(m_isEmptyData, true, "IsEmptyData");
        }
    } catch (...) {
        // Quiet only when this fetch's own token asked for it: a time-out is shown as a failure.
        if (token.IsCancellationRequested()) throw;
        ShowFailure(std::current_exception(), QStringLiteral("DictionaryEntryViewModel.FetchCoreAsync"));
    }
    // Ends loading for empty and failed lookups; a successful one has done so already.
    if (!token.IsCancellationRequested()) SetIsLoading(false);
}

// Takes the word and context stored by FetchDataAsync, so it must follow that call. The default
// token is never cancelled, so a failure ends on the entry instead of being thrown.
Platform::Task<void> DictionaryEntryViewModel::RevealTranslation() {
    const auto self = shared_from_this();
    Set(m_isTranslationHidden, false, "IsTranslationHidden");
    SetIsLoading(true);
    co_await FetchCoreAsync(nullptr, HeadwordTask(), Platform::CancellationToken());
    SaveRevealedTranslation();
}

void DictionaryEntryViewModel::SaveRevealedTranslation() {
    const auto translation = TranslatorData();
    // Also reached after a failed or empty fetch, where there may be no translation to save.
    if (!translation) return;
    // A saved card of this word and context that lacks the translation gets it now.
    Services::CardsService& cards = Cards();
    const auto card = cards.GetSimilarCard(m_word, m_contextHtml, Services::CardsService::kSameCardSimilarity);
    // A translation already on the card is kept; only a missing or empty one is filled in.
    if (!card || (card->ContextTranslation && !card->ContextTranslation->isEmpty())) return;
    card->ContextTranslation = Components::HighlightedText::TranslationForCard(translation->TranslationHtml);
    card->TranslationLanguageTag = translation->TranslationLanguageTag;
    cards.UpdateCardDebounced(card);
}

// The pointer given to SetCardsService is not owned and must stay valid while the entry uses it.
Services::CardsService& DictionaryEntryViewModel::Cards() const {
    return m_cards ? *m_cards : Services::CardsService::Instance();
}

// ---- audio ----

std::unique_ptr<Platform::AsyncRelayCommand> DictionaryEntryViewModel::MakeAudioCommand(
    Platform::Task<void> (DictionaryEntryViewModel::*play)()) {
    // A shared_ptr here would form a cycle, since the entry owns the command, and neither would be
    // freed. The member pointer lets one function build the three audio commands.
    std::weak_ptr<DictionaryEntryViewModel> weak = weak_from_this();
    return std::make_unique<Platform::AsyncRelayCommand>(
        [weak, play](Platform::CancellationToken) -> Platform::Task<void> {
            // The locked pointer lives until the awaited play operation ends, which keeps the
            // entry alive for it.
            if (const auto self = weak.lock()) co_await ((*self).*play)();
        },
        [this] { return LexinookData() != nullptr; });
}

// Before the first call there is no command object, which is why SetAnswer checks for null.
Platform::AsyncRelayCommand& DictionaryEntryViewModel::PlayHeadwordAudioCommand() {
    if (!m_playHeadwordAudioCommand) m_playHeadwordAudioCommand = MakeAudioCommand(&DictionaryEntryViewModel::PlayHeadwordAudio);
    return *m_playHeadwordAudioCommand;
}

Platform::AsyncRelayCommand& DictionaryEntryViewModel::PlayOriginallWordAudioCommand() {
    if (!m_playOriginalWordAudioCommand)
        m_playOriginalWordAudioCommand = MakeAudioCommand(&DictionaryEntryViewModel::PlayOriginallWordAudio);
    return *m_playOriginalWordAudioCommand;
}

Platform::AsyncRelayCommand& DictionaryEntryViewModel::PlayContextAudioCommand() {
    if (!m_playContextAudioCommand) m_playContextAudioCommand = MakeAudioCommand(&DictionaryEntryViewModel::PlayContextAudio);
    return *m_playContextAudioCommand;
}

// No clip or no file path means silence, not an error, so callers pass the result of a creation
// attempt straight in.
void DictionaryEntryViewModel::PlayFile(const std::optional<Core::SavedWords::Models::Resource>& audio) const {
    if (!audio || audio->FullPath().isEmpty()) return;
    Services::MediaPlayerService::Instance().PlayMedia(audio->FullPath());
}

namespace {
using Core::SavedWords::Models::Resource;
using Core::SavedWords::Models::ResourceKind;
}  // namespace

Platform::Task<void> DictionaryEntryViewModel::PlayHeadwordAudio() {
    const auto self = shared_from_this();
    // The local pointer keeps the answer, and the reference taken into it below, valid across the
    // await even if SetAnswer replaces m_data.
    const auto data = LexinookData();
    if (!data) co_return;
    const auto& answer = data->LexinookResponse;
    // The clip is created once and reused. If creation yields nothing the field stays empty, and
    // the next play tries again.
    if (!m_headwordAudio && !answer.Headword.isEmpty())
        m_headwordAudio = co_await Resource::TryCreateAudioResourceAsync(answer.Headword, answer.LanguageTag,
                                                                         int32_t(ResourceKind::WordAudio), false, {});
    PlayFile(m_headwordAudio);
}

Platform::Task<void> DictionaryEntryViewModel::PlayOriginallWordAudio() {
    const auto self = shared_from_this();
    const auto data = LexinookData();
    if (!data) co_return;
    const auto& answer = data->LexinookResponse;
    // A null DisplayForm falls back to the word looked up, so "ran" is spoken as "ran". A form
    // that is empty but not null is taken as it is and ends at the next check.
    const QString text = answer.DisplayForm.isNull() ? m_word : answer.DisplayForm;
    if (text.isEmpty()) co_return;
    // Unlike the headword and context clips, this one is not stored, so each play requests it
    // again.
    PlayFile(co_await Resource::TryCreateAudioResourceAsync(text, answer.LanguageTag, int32_t(ResourceKind::WordAudio),
                                                            false, {}));
}

Platform::Task<void> DictionaryEntryViewModel::PlayContextAudio() {
    const auto self = shared_from_this();
    const auto data = LexinookData();
    if (!data) co_return;
    // Speaks the plain context in the language of the answer and keeps the clip for later plays.
    if (!m_contextAudio && !m_context.isEmpty())
        m_contextAudio = co_await Resource::TryCreateAudioResourceAsync(
            m_context, data->LexinookResponse.LanguageTag, int32_t(ResourceKind::ContextAudio), false, {});
    PlayFile(m_contextAudio);
}

void DictionaryEntryViewModel::MarkQuotaReached() {
    // One snapshot feeds both texts, so title and message describe the same usage.
    const auto snapshot = QuotaService::Instance().Popup();
    Set(m_quotaReachedTitle,
        QuotaService::FormatUsage(QStringLiteral("Quota_PopupLookups_TitleUsed"), QStringLiteral("Quota_PopupLookups_Title"),
                                  snapshot),
        "QuotaReachedTitle");
    Set(m_quotaReachedMessage,
        QuotaService::FormatUsage(QStringLiteral("Lookup_QuotaReached_MessageWithReset"),
                                  QStringLiteral("Lookup_QuotaReached_Message"), snapshot),
        "QuotaReachedMessage");
    // Set last, so a listener that shows the quota bar finds its texts ready.
    Set(m_isQuotaReached, true, "IsQuotaReached");
}

// Rethrows the stored exception to choose by its type. The catch-all has to stay last, and only
// its branch and the blocked one send reports.
void DictionaryEntryViewModel::ShowFailure(const std::exception_ptr& error, const QString& source) {
    const auto describe = [&](CrashScope& scope) {
        scope.SetTag(QStringLiteral("dictionary_identifier"), m_dictionaryIdentifier);
        scope.SetExtra(QStringLiteral("source"), source);
    };
    try {
        std::rethrow_exception(error);
    } catch (const Utils::Gateway::GatewayNotConfigured& missing) {
        // A state of this installation, not a fault: shown on the entry, never reported.
        SetErrorMessage(Platform::MessageOf(missing));
    } catch (const Utils::Gateway::QuotaReachedException&) {
        // Sets no error message and sends no report: reaching the quota has its own state on the
        // entry.
        MarkQuotaReached();
    } catch (const Utils::Gateway::ContentBlockedException& blocked) {
        SetErrorMessage(Platform::MessageOf(blocked));
        SetIsContentBlocked(true);
        CrashReports::CaptureException(error, describe);
    } catch (...) {
        // The network description is preferred; without one, the exception's own message is shown.
        // For example, an expected network failure shows its text and goes unreported, while an
        // unknown exception shows its message and is reported.
        const auto text = Helpers::NetworkFailure::Describe(error);
        SetErrorMessage(text && !text->isEmpty() ? *text : Platform::MessageOf(error));
        if (!Helpers::NetworkFailure::IsExpected(error)) CrashReports::CaptureException(error, describe);
    }
}

}  // namespace Lexiwand::Lookups::ViewModels
