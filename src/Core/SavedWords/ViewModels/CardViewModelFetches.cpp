// The card view model's fetches: autofill from the online dictionaries, explanations, word audio.
#include "Core/SavedWords/ViewModels/CardViewModel.h"

#include "Helpers/NetworkFailure.h"
#include "Platform/CrashReporting.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "Utils/Gateway/GatewayExceptions.h"
#include "Utils/Gateway/QuotaService.h"

#include <QUuid>

#include <algorithm>
#include <mutex>

namespace Lexiwand::Core::SavedWords::ViewModels {

namespace {
// Guards the g_lookups pointer alone. Current hands out a copy of the shared_ptr, so the lookups
// themselves are called with the lock already released.
std::mutex g_lookupsMutex;
std::shared_ptr<ICardLookups> g_lookups;

// Id128 gives 32 hexadecimal digits without braces or hyphens.
QString NewLookupId() { return QUuid::createUuid().toString(QUuid::Id128); }

bool Lacks(const std::vector<Models::RequiredField>& missing, Models::RequiredField field) {
    return std::find(missing.begin(), missing.end(), field) != missing.end();
}
// Absent, empty and whitespace-only text all count as blank, so "  " is treated like no text.
bool IsBlank(const CardViewModel::Text& text) { return !text || text->trimmed().isEmpty(); }
}  // namespace

// A fetch that already took the former lookups keeps them alive through its own shared_ptr.
// Installing null makes Lookups() throw from then on.
void ICardLookups::Install(std::shared_ptr<ICardLookups> lookups) {
    std::lock_guard lock(g_lookupsMutex);
    g_lookups = std::move(lookups);
}

std::shared_ptr<ICardLookups> ICardLookups::Current() {
    std::lock_guard lock(g_lookupsMutex);
    return g_lookups;
}

// Turns absent lookups into an exception. The two text fetches call this inside their try block,
// so the busy flag is still lowered and CompleteAsync shows the message like any other failure.
std::shared_ptr<ICardLookups> CardViewModel::Lookups() {
    auto lookups = ICardLookups::Current();
    if (!lookups) throw Platform::NotSupported(QStringLiteral("Online dictionaries are not available."));
    return lookups;
}

// Each text is compared and announced on its own, so a new message under an unchanged title raises
// one notification, not two.
void CardViewModel::SetQuotaTexts(Text title, Text message) {
    if (m_quotaReachedTitle != title) {
        m_quotaReachedTitle = std::move(title);
        OnPropertyChanged(QStringLiteral("QuotaReachedTitle"));
    }
    if (m_quotaReachedMessage != message) {
        m_quotaReachedMessage = std::move(message);
        OnPropertyChanged(QStringLiteral("QuotaReachedMessage"));
    }
}

// Both texts come from one snapshot, so title and message agree on the usage. They are set before
// the flag, so a listener that reacts to the flag already finds them in place.
void CardViewModel::MarkQuotaReached() {
    using Utils::Gateway::QuotaService;
    const auto snapshot = QuotaService::Instance().Popup();
    SetQuotaTexts(QuotaService::FormatUsage(QStringLiteral("Quota_PopupLookups_TitleUsed"),
                                            QStringLiteral("Quota_PopupLookups_Title"), snapshot),
                  QuotaService::FormatUsage(QStringLiteral("SavedWords_QuotaReached_MessageWithReset"),
                                            QStringLiteral("SavedWords_QuotaReached_Message"), snapshot));
    SetIsQuotaReached(true);
}

// Rethrows the stored exception to sort it by type. A reached quota sets its own state and is
// neither shown as an error message nor reported. Blocked content is shown and reported. Anything
// else is shown with the network description, or with its own message when there is none, and
// reported only if it isn't an expected network failure.
void CardViewModel::HandleFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Utils::Gateway::QuotaReachedException&) {
        MarkQuotaReached();
    } catch (const Utils::Gateway::ContentBlockedException& e) {
        SetErrorMessage(e.Message());
        Platform::CrashReporting::CaptureException(failure, QStringLiteral("CardViewModel.ContentBlocked"));
    } catch (...) {
        SetErrorMessage(Helpers::NetworkFailure::Describe(failure).value_or(Platform::MessageOf(failure)));
        if (!Helpers::NetworkFailure::IsExpected(failure))
            Platform::CrashReporting::CaptureException(failure, QStringLiteral("CardViewModel.Complete"));
    }
}

// Lets failures through to the caller, but only after the busy flag is down again. The exception
// is therefore held in a local and rethrown at the end, which gives success, failure and
// cancellation the same way out.
Platform::Task<void> CardViewModel::FetchDictionaryDataAsync(QString lookupId, Platform::CancellationToken token) {
    // Keeps the view model alive while the coroutine is suspended, so it must be owned by a
    // shared_ptr when this is called.
    auto self = shared_from_this();
    SetIsFetchingDictionaryData(true);
    std::exception_ptr failure;
    try {
        const auto answer = co_await Lookups()->LookUpAsync(m_card->OriginalWord, m_card->LongContextHtml,
                                                            m_card->ExecutableName, m_card->WindowTitle, lookupId,
                                                            token);
        // An empty answer counts as a failure, so CompleteAsync does not go on to clear the error
        // state.
        if (!answer) throw Platform::Exception(QStringLiteral("Failed to fetch LexiwandDictionaryData"));
        // The flag stays up while the answer is written, so these writes keep their marks.
        ApplyDictionaryAnswer(answer->Response, answer->DefinitionLanguageTag);
    } catch (...) {
        failure = std::current_exception();
    }
    SetIsFetchingDictionaryData(false);
    if (failure) std::rethrow_exception(failure);
}

// Follows the same pattern as the dictionary fetch but with its own flag, so one of the two can
// finish while the other is still shown as busy.
Platform::Task<void> CardViewModel::FetchTranslationAsync(QString lookupId, Platform::CancellationToken token) {
    auto self = shared_from_this();
    SetIsFetchingTranslation(true);
    std::exception_ptr failure;
    try {
        const auto answer = co_await Lookups()->TranslateAsync(m_card->OriginalWord, m_card->LongContextHtml,
                                                               m_card->ExecutableName, m_card->WindowTitle, lookupId,
                                                               token);
        if (!answer) throw Platform::Exception(QStringLiteral("Failed to fetch TranslationData"));
        ApplyTranslation(answer->TranslationHtml, answer->TranslationLanguageTag);
    } catch (...) {
        failure = std::current_exception();
    }
    SetIsFetchingTranslation(false);
    if (failure) std::rethrow_exception(failure);
}

// Catches nothing: CompleteAsync turns a failure into the card's error state, while PlayWordAudio
// passes it on.
Platform::Task<void> CardViewModel::FetchWordAudioAsync(Platform::CancellationToken token) {
    auto self = shared_from_this();
    const QString word = DisplayWord();
    if (word.isEmpty()) throw Platform::Exception(QStringLiteral("No DisplayName present to make audio from."));
    // The tag "und" means an undetermined language. The screenshot's tag then stands in when it
    // has one: "und" with a screenshot tagged "de" asks for German audio, and without such a tag
    // "und" is passed on.
    QString language = m_card->LanguageTag;
    if (language == u"und")
        if (const Models::Resource* shot = m_card->Screencrop(); shot && !shot->LanguageTag.isEmpty())
            language = shot->LanguageTag;
    auto resource = co_await Models::Resource::TryCreateAudioResourceAsync(
        word, language, int32_t(Models::ResourceKind::WordAudio), true, token);
    // Getting no audio is not an error here: the card stays as it was and nothing is announced or
    // queued.
    if (!resource) co_return;
    // The resource has to be on the card before the notifications, because listeners read the path
    // and the completeness back from it.
    m_card->SetResource(std::move(*resource));
    OnPropertyChanged(QStringLiteral("DisplayWordAudioPath"));
    NotifyCompletenessChanged();
    Queue();
}

// Fetches only what the card lacks, then clears the error state if everything succeeded. Failures
// end in HandleFailure and do not reach the caller; cancellation does.
Platform::Task<void> CardViewModel::CompleteAsync(bool includeWordAudio, Platform::CancellationToken token) {
    auto self = shared_from_this();
    // One id is shared by the dictionary and translation requests of this run.
    const QString lookupId = NewLookupId();
    try {
        std::vector<Platform::Task<void>> fetches;
        using Models::RequiredField;
        // Taken once, before either fetch is created, so an answer that fills a field cannot
        // change which fetches run. A card that lacks Definition and Language gets one dictionary
        // fetch, since a single answer serves all three fields.
        const std::vector<RequiredField> missing = m_card->MissingFields();
        if (Lacks(missing, RequiredField::DictionaryForm) || Lacks(missing, RequiredField::Definition) ||
            Lacks(missing, RequiredField::Language))
            fetches.push_back(FetchDictionaryDataAsync(lookupId, token));
        if (Lacks(missing, RequiredField::ContextTranslation)) fetches.push_back(FetchTranslationAsync(lookupId, token));
        co_await Platform::WhenAll(std::move(fetches));
        // A cancelled run that threw nothing stops here and leaves the earlier quota and error
        // state as it was.
        if (token.IsCancellationRequested()) co_return;
        if (includeWordAudio && !DisplayWordAudioPath()) co_await FetchWordAudioAsync(token);
        // Reached only when no fetch threw, so an old error stays visible until a run succeeds.
        SetIsQuotaReached(false);
        SetErrorMessage(std::nullopt);
    } catch (const Platform::OperationCanceled&) {
        // Cancellation is passed on before the general handler can show it as an error.
        throw;
    } catch (...) {
        HandleFailure(std::current_exception());
    }
}

Platform::Task<void> CardViewModel::FetchMissingDataAsync() {
    auto self = shared_from_this();
    try {
        // Leaves word audio out; PlayWordAudio fetches that when it is first needed.
        co_await CompleteAsync(false, {});
    } catch (...) {
        // The card's error state shows what went wrong.
    }
}

// Streams an explanation into a card that has none. Text already there is kept and no request is
// made.
Platform::Task<void> CardViewModel::GenerateExplanationAsync() {
    auto self = shared_from_this();
    if (!IsBlank(m_card->Explanation)) co_return;
    try {
        const QString headword = DisplayWord();
        auto api = Utils::Gateway::GatewayAPIService::EnsureAPI();
        auto stream = api->LexinookExplain(headword, m_card->LongContextHtml, Lookups()->ExplanationLanguageTag(),
                                           NewLookupId(), m_card->ExecutableName, m_card->WindowTitle, {});
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            // Each piece is appended to what the card holds now, so the text grows visibly while
            // the stream runs. Pieces "a ca" and "t" end up as "a cat".
            SetExplanation(m_card->Explanation.value_or(QString()) + *it);
            co_await ++it;
        }
        SetIsQuotaReached(false);
        SetErrorMessage(std::nullopt);
    } catch (...) {
        HandleFailure(std::current_exception());
    }
}

// An empty word returns early, which keeps FetchWordAudioAsync from throwing for it.
Platform::Task<void> CardViewModel::PlayWordAudio() {
    auto self = shared_from_this();
    if (DisplayWord().isEmpty()) co_return;
    if (!DisplayWordAudioPath()) co_await FetchWordAudioAsync({});
    // The path is read again because the fetch may have ended without audio, in which case nothing
    // is played.
    if (const auto path = DisplayWordAudioPath()) Lookups()->PlayMedia(*path);
}

// Made on the first request and reused, so bindings see one command object. Its second callback
// ties the command to IsIncomplete; the other two commands pass an empty one.
Platform::AsyncRelayCommand* CardViewModel::FetchMissingDataCommand() {
    if (!m_fetchMissingDataCommand)
        m_fetchMissingDataCommand = new Platform::AsyncRelayCommand(
            [this](Platform::CancellationToken) { return FetchMissingDataAsync(); }, [this] { return IsIncomplete(); },
            false, this);
    return m_fetchMissingDataCommand;
}

Platform::AsyncRelayCommand* CardViewModel::GenerateExplanationCommand() {
    if (!m_generateExplanationCommand)
        m_generateExplanationCommand = new Platform::AsyncRelayCommand(
            [this](Platform::CancellationToken) { return GenerateExplanationAsync(); }, {}, false, this);
    return m_generateExplanationCommand;
}

Platform::AsyncRelayCommand* CardViewModel::PlayWordAudioCommand() {
    if (!m_playWordAudioCommand)
        m_playWordAudioCommand = new Platform::AsyncRelayCommand(
            [this](Platform::CancellationToken) { return PlayWordAudio(); }, {}, false, this);
    return m_playWordAudioCommand;
}

}  // namespace Lexiwand::Core::SavedWords::ViewModels
