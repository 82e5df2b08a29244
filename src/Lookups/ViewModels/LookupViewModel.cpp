/*
 * Carries one lookup card from opening to closing: it shows the card, yields to the dispatcher,
 * fetches the entries, settles the headword from the answers and then saves the word or marks it
 * as saved. The order matters, since matching and counting saved cards both use m_headword, which
 * starts as the word as met and may change after the fetch. One cancellation source covers the
 * opening step, the fetch and the automatic save, while a save by the toggle runs apart from it.
 * Coroutines hold the card by a shared pointer, the command and the collection callback only
 * weakly.
 */
#include "Lookups/ViewModels/LookupViewModel.h"

#include "Core/SavedWords/Models/CardRepeats.h"
#include "Core/Settings/SettingsController.h"
#include "Lookups/Logic/CardFactory.h"
#include "Services/CardsService.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"
#include "Platform/ResourceLoader.h"
#include "Platform/UiDispatcher.h"
#include "Platform/WriteFailureNotice.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Platform/LookupTrace.h"

#include <QUuid>

#include <coroutine>

namespace Lexiwand::Lookups::ViewModels {

namespace {

QString Text(const char* key) { return Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key)); }

// Continues the awaiting coroutine from the UI thread's dispatcher queue, so that whoever opened
// the card goes on first; in place when there is no dispatcher (tools). At normal priority: the
// dictionaries are asked before the card's first layout and paint, which then run while the
// pool looks the word up (at low priority they came first, and every lookup waited for them).
struct ResumeFromQueue {
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        Platform::UiDispatcher* dispatcher = Platform::AppHandles::AppDispatcherQueue();
        if (!dispatcher) return false;
        // Returning false from await_suspend resumes the coroutine at once, so a Post that reports
        // failure lets the card go on in place rather than wait for a resume that would never
        // come.
        return dispatcher->Post([handle] { handle.resume(); }, Platform::DispatcherPriority::Normal);
    }
    void await_resume() const noexcept {}
};

}  // namespace

LookupViewModel::LookupViewModel(std::vector<OCR::Models::OcrWord> words,
                                 std::shared_ptr<const Models::CaptureContext> capture,
                                 OCR::Models::OcrWordContext wordContext,
                                 Core::Dictionaries::DictionariesDataController& controller,
                                 Core::Settings::SettingsController& settings)
    : m_words(std::move(words)),
      m_capture(std::move(capture)),
      m_wordContext(std::move(wordContext)),
      m_settings(settings),
      m_entries(std::make_shared<EntriesItemsViewModel>(controller, settings)) {
    // Set directly because the setter below returns early when the value does not change: with
    // saving by default off, the toggle stays false and the setter would leave the tooltip empty.
    m_saveWordToolTipText = Text("LookupWindowPage_Footer_SaveButtonToolTip/Content");
    // Read from the member, since the wordContext parameter has been moved from by now. Until a
    // fetch finds a better form, the headword equals this word.
    m_originalWord = m_wordContext.TrimmedWord;
    m_headword = m_originalWord;
    const auto& box = m_wordContext.WordViewBoxRect;
    m_viewBoxRect = QRectF(box.x, box.y, box.width, box.height);
    SetIsSaveWordButtonChecked(m_settings.SaveWordsByDefault());
}

LookupViewModel::~LookupViewModel() { StopCounting(); }

void LookupViewModel::SetIsPinned(bool value) {
    // TipTail is computed from m_isPinned and has no field of its own, so its change must be
    // announced here.
    if (SetProperty(m_isPinned, value, QStringLiteral("IsPinned"))) OnPropertyChanged(QStringLiteral("TipTailVisibility"));
}

void LookupViewModel::SetIsSaveWordButtonChecked(bool value) {
    if (!SetProperty(m_isSaveWordButtonChecked, value, QStringLiteral("IsSaveWordButtonChecked"))) return;
    SetProperty(m_saveWordToolTipText,
                Text(value ? "LookupWindowPage_Footer_RemoveSavedButtonToolTip/Content"
                           : "LookupWindowPage_Footer_SaveButtonToolTip/Content"),
                QStringLiteral("SaveWordToolTipText"));
}

Platform::Task<void> LookupViewModel::Open() {
    // Keeps the card alive while the coroutine is suspended; its owners may let go of it before
    // the queued step runs.
    const auto self = shared_from_this();
    SetProperty(m_isVisible, true, QStringLiteral("IsVisible"));
    SetProperty(m_teachingTipOpen, true, QStringLiteral("TeachingTipOpen"));
    co_await ResumeFromQueue{};
    co_await OpenStep();
}

Platform::Task<void> LookupViewModel::OpenStep() {
    const auto self = shared_from_this();
    try {
        MarkCheckedWhenSaved();
        // Close may have run between Open and this queued step; no dictionary is asked then. The
        // same test after the fetch keeps a closed card from starting a save.
        if (m_cancellation.IsCancellationRequested()) co_return;
        co_await FetchData();
        if (m_cancellation.IsCancellationRequested()) co_return;
        // The automatic save is not awaited, so Open completes without it, and it carries the
        // card's token, so closing the card can cancel it. Otherwise the saved check is repeated,
        // because the fetch may have changed the headword it looks for.
        if (m_settings.SaveWordsByDefault())
            Platform::FireAndForget(SaveAndReport(m_cancellation.Token()), QStringLiteral("LookupViewModel.AutoSave"));
        else
            MarkCheckedWhenSaved();
    } catch (const Platform::OperationCanceled&) {
    } catch (...) {
        Utils::CrashReporting::CrashReports::CaptureException(std::current_exception());
    }
}

Platform::Task<void> LookupViewModel::Close(bool immediate) {
    const auto self = shared_from_this();
    // Cancels before the optional delay, so the fetches are told to stop when the closing
    // animation starts, not 250 ms later.
    m_cancellation.Cancel();
    StopCounting();
    SetProperty(m_isVisible, false, QStringLiteral("IsVisible"));
    SetProperty(m_teachingTipOpen, false, QStringLiteral("TeachingTipOpen"));
    if (!immediate) co_await Platform::Delay(std::chrono::milliseconds(250));
}

Platform::Task<void> LookupViewModel::FetchData() {
    const auto self = shared_from_this();
    const Platform::CancellationToken token = m_cancellation.Token();
    m_entries->SetDictionaries();
    // Must follow SetDictionaries, which creates new entries, and precede the fetch, so that they
    // use the card's own service from the start. The pointer is null when none was set.
    for (const auto& entry : *m_entries->DictionaryEntries()) entry->SetCardsService(m_cards);
    token.ThrowIfCancellationRequested();

    // One analysis for the card only when every selected word carries the same one.
    std::optional<OCR::Models::WordAnalysis> analysis;
    // Starts from the first word's analysis and drops it at the first mismatch. Once reset it
    // stays empty, so words with analyses A, A, B end with none, and offline entries then get no
    // candidates.
    if (!m_words.empty() && m_words.front().Analysis()) {
        analysis = m_words.front().Analysis();
        for (const auto& word : m_words)
            if (!(word.Analysis() == analysis)) analysis.reset();
    }
    const QString lookupId = QUuid::createUuid().toString(QUuid::Id128);
    co_await m_entries->FetchDictionariesData(m_originalWord, m_wordContext.ContextHtml,
                                              m_capture ? m_capture->Executable() : QString(),
                                              m_capture ? m_capture->WindowTitle() : QString(), lookupId,
                                              analysis ? analysis->LookupCandidates : nullptr, token);
    // A card closed during the fetch stops here, with its headword unchanged and no subscription
    // to the saved cards.
    token.ThrowIfCancellationRequested();
    Platform::LookupTrace::StampOnce("lookups");

    QString vendorHeadword;
    for (const auto& entry : *m_entries->DictionaryEntries())
        if (const auto data = entry->LexinookData()) {
            vendorHeadword = data->LexinookResponse.Headword;
            break;
        }
    // The vendor's headword wins, then the dictionary form of a conjugated word; else the word as
    // met stays. For "ran" with no vendor answer and an analysis giving "run", the headword
    // becomes "run". Trimming serves only the test: the value is stored as it came.
    if (!vendorHeadword.trimmed().isEmpty())
        SetHeadword(vendorHeadword);
    else if (analysis && analysis->IsConjugated())
        SetHeadword(analysis->DictionaryForm);

    std::shared_ptr<const Models::LexinookData> vendor;
    // The assignment in the condition ends the loop at the first entry with vendor data; if none
    // has any, vendor stays null and is passed on as such.
    for (const auto& entry : *m_entries->DictionaryEntries())
        if ((vendor = entry->LexinookData())) break;
    // Caught here so that a failure to count costs only the count: passed on to OpenStep, it would
    // skip the save or the saved check that follows.
    try {
        StartCountingCards(Logic::CardFactory::LanguageTagFor(vendor.get(), analysis ? &*analysis : nullptr, m_originalWord,
                                                              m_capture ? m_capture->OcrLanguageTag() : QString()));
    } catch (...) {
        Utils::CrashReporting::CrashReports::CaptureException(std::current_exception());
    }
}

// ---- saving ----

Services::CardsService& LookupViewModel::Cards() const { return m_cards ? *m_cards : Services::CardsService::Instance(); }

Platform::AsyncRelayCommand& LookupViewModel::ToggleSaveWordCommand() {
    if (!m_toggleSaveWordCommand) {
        // The card owns the command, so capturing a shared pointer would form a cycle and the card
        // would never be freed. The lock taken on each run then holds it until the toggle has
        // finished.
        std::weak_ptr<LookupViewModel> weak = weak_from_this();
        m_toggleSaveWordCommand = std::make_unique<Platform::AsyncRelayCommand>(
            [weak](Platform::CancellationToken) -> Platform::Task<void> {
                if (const auto self = weak.lock()) co_await self->ToggleSaveWord();
            });
    }
    return *m_toggleSaveWordCommand;
}

std::shared_ptr<Core::SavedWords::Models::Card> LookupViewModel::FindSimilarCard() const {
    Services::CardsService& cards = Cards();
    // The headword is tried first and the word as met second, so a card matching either counts. If
    // the headword became "run" after the fetch, a card found only under "ran" is still
    // recognised.
    if (auto card = cards.GetSimilarCard(m_headword, m_wordContext.ContextHtml, Services::CardsService::kSameCardSimilarity)) return card;
    return cards.GetSimilarCard(m_originalWord, m_wordContext.ContextHtml, Services::CardsService::kSameCardSimilarity);
}

void LookupViewModel::MarkCheckedWhenSaved() {
    // Only ever checks: a card saved meanwhile by another way keeps the toggle on. The saved words
    // failing to open must not keep the card from its dictionaries.
    try {
        if (Cards().GetSimilarCard(m_headword, m_wordContext.ContextHtml, Services::CardsService::kSameCardSimilarity))
            SetIsSaveWordButtonChecked(true);
    } catch (...) {
        Utils::CrashReporting::CrashReports::CaptureException(std::current_exception());
    }
}

Platform::Task<void> LookupViewModel::SaveTheWordIfNotExist(Platform::CancellationToken token) {
    const auto self = shared_from_this();
    // Checked before anything is built, so a word already saved returns normally and the toggle
    // stays checked.
    if (FindSimilarCard()) co_return;
    std::vector<Logic::CardFactory::Entry> entries;
    for (const auto& entry : *m_entries->DictionaryEntries())
        entries.push_back({entry->Answer(), entry->Explanation(), entry->HeadwordAudio()});
    auto card = co_await Logic::CardFactory::BuildFromLookup(m_originalWord, m_wordContext, m_capture,
                                                             std::move(entries), token);
    co_await Cards().AddCardAsync(std::move(card));
}

Platform::Task<void> LookupViewModel::SaveAndReport(Platform::CancellationToken token) {
    const auto self = shared_from_this();
    try {
        // A cancellation leaves the toggle as it is and reports nothing; other failures uncheck
        // it.
        co_await SaveTheWordIfNotExist(token);
    } catch (const Platform::OperationCanceled&) {
    } catch (...) {
        // The toggle says what the database holds: nothing was saved.
        SetIsSaveWordButtonChecked(false);
        Platform::WriteFailureNotice::Report(std::current_exception(),
                                             Platform::LocalizedText("App_WriteFailed_SavedWord", "the saved word"));
        Utils::CrashReporting::CrashReports::CaptureException(std::current_exception());
    }
}

Platform::Task<void> LookupViewModel::ToggleSaveWord() {
    const auto self = shared_from_this();
    try {
        if (m_isSaveWordButtonChecked) {
            SetIsSaveWordButtonChecked(false);
            // A null result means nothing is stored for this word and context, and unchecking is
            // then all that happens.
            if (auto card = FindSimilarCard()) co_await Cards().DeleteCardsAsync({card});
        } else {
            SetIsSaveWordButtonChecked(true);
            // Passes a fresh token, not the card's: closing the card right after the click does
            // not cancel a save the user asked for.
            co_await SaveAndReport(Platform::CancellationToken());
        }
    } catch (const Platform::OperationCanceled&) {
    } catch (...) {
        Utils::CrashReporting::CrashReports::CaptureException(std::current_exception());
    }
}

void LookupViewModel::StartCountingCards(const QString& languageTag) {
    Core::SavedWords::Models::Card probe;
    probe.DictionaryForm = m_headword;
    probe.OriginalWord = m_headword;
    probe.LanguageTag = languageTag;
    Services::CardsService& cards = Cards();
    if (cards.Repeats().CountOf(probe) == 0) return;
    // Drops an earlier subscription before its id is overwritten below; otherwise a second call
    // would leave the first one in place with no way to remove it.
    StopCounting();
    // Word and language are stored before the refresh, which builds its probe from them. Later
    // collection changes count the same pair, even if the headword has moved on.
    m_countedWord = m_headword;
    m_countedLanguage = languageTag;
    RefreshSavedCardCount();
    std::weak_ptr<LookupViewModel> weak = weak_from_this();
    // The callback can outlast the card's last owner, so it locks a weak pointer and does nothing
    // once the card is gone.
    m_countSubscription = cards.Cards().SubscribeCollectionChanged([weak](const auto&) {
        if (const auto self = weak.lock()) self->RefreshSavedCardCount();
    });
}

void LookupViewModel::RefreshSavedCardCount() {
    Core::SavedWords::Models::Card probe;
    probe.DictionaryForm = m_countedWord;
    probe.OriginalWord = m_countedWord;
    probe.LanguageTag = m_countedLanguage;
    SetProperty(m_savedCardCount, int32_t(Cards().Repeats().CountOf(probe)), QStringLiteral("SavedCardCount"));
}

void LookupViewModel::StopCounting() {
    // Zero means not subscribed. Both Close and the destructor come through here, and resetting
    // the id below makes the second call do nothing.
    if (!m_countSubscription) return;
    // The service lives as long as the program (or the test that set it).
    Cards().Cards().Unsubscribe(m_countSubscription);
    m_countSubscription = 0;
}

}  // namespace Lexiwand::Lookups::ViewModels
