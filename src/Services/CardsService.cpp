/*
 * Holds the saved cards in memory, loads them from the database once at construction, writes edits
 * back in delayed batches and removes deleted cards with their media files. An edit marks its card
 * and restarts one shared timer; when it fires, the UI thread takes all marked cards and saves
 * them one after another, and a card that fails is marked again and retried later. Adding and
 * deleting skip the batches and go to the database directly. Work that may outlast the service
 * keeps the shared State alive and, after a suspension, checks its owner pointer before touching
 * the service's members.
 */
#include "Services/CardsService.h"

#include "Core/SavedWords/Models/LanguageTags.h"
#include "Database/CardDataStore.h"
#include "Extensions/StringExtensions.h"
#include "Platform/CrashReporting.h"
#include "Platform/Language.h"
#include "Sql/DateTime.h"

#include <QCollator>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <map>

namespace Lexiwand::Services {

using Core::SavedWords::Models::CardLanguage;
using Core::SavedWords::Models::LanguageTags;
using Core::SavedWords::Models::Resource;
using Database::CardDataStore;

// Coroutines copy the shared_ptr to this before suspending, so the database and the lock outlive
// the service if need be. The timer callback holds only a weak_ptr: State owns the timer, and a
// strong one would make a cycle.
struct CardsService::State {
    explicit State(Database::DatabaseLocations locations) : database(std::move(locations)) {}

    Database::DatabaseController database;
    // Null once the service is gone; set and read on the UI thread only.
    CardsService* owner = nullptr;
    // One permit, so batches never overlap: a flush waits for a running batch, then writes what is
    // marked by then.
    Platform::AsyncSemaphore writeLock{1};

    // Guards what the timer thread and the UI thread share.
    mutable std::mutex mutex;
    std::vector<CardPtr> marked;  // in marking order, each card once
    Platform::ScheduledCallPtr timer;
    // When the pending timer fires; WriteUnsavedAsync compares a retry with it.
    Platform::SteadyTime timerDue{};
    // Goes up with each schedule and each stop, so a callback that is already posted can tell that
    // it has been replaced.
    uint64_t timerGeneration = 0;

    // Consecutive failed saves per card, and the last failure's message (UI thread).
    std::map<CardPtr, int> failures;
    // Cleared by NoteSaveState once no card is failing.
    QString lastFailure;
};

namespace {
// Compares in order, so a mere reordering counts as a change.
bool SameFiles(const std::vector<Resource>& a, const std::vector<Resource>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Resource& x, const Resource& y) {
        return x.Filename == y.Filename && x.ResourceType == y.ResourceType && x.LanguageTag == y.LanguageTag &&
               x.CropRect == y.CropRect && x.ContextRect == y.ContextRect;
    });
}

// The first failure takes the first delay, the second the next one, and counts past the end of the
// table stay on its last entry. A count of 0 is treated as 1.
Platform::Duration RetryDelay(int failures) {
    const auto& delays = CardsService::kRetryDelays;
    return delays[std::min<size_t>(size_t(std::max(failures, 1)) - 1, std::size(delays) - 1)];
}
}  // namespace

namespace {
std::mutex g_instanceMutex;
std::unique_ptr<CardsService> g_instance;
std::exception_ptr g_instanceFailure;
}  // namespace

CardsService* CardsService::InstanceIfCreated() {
    std::lock_guard lock(g_instanceMutex);
    return g_instance.get();
}

// Empty both before the first use and after a successful creation.
QString CardsService::CreationFailure() {
    std::lock_guard lock(g_instanceMutex);
    return g_instanceFailure ? Platform::MessageOf(g_instanceFailure) : QString();
}

// A failed creation is remembered and thrown again on each later call, so the constructor is not
// tried twice. It runs with the lock held, so nothing it calls directly may come back to this
// method, InstanceIfCreated or CreationFailure.
CardsService& CardsService::Instance() {
    auto& mutex = g_instanceMutex;
    auto& instance = g_instance;
    auto& failure = g_instanceFailure;
    std::lock_guard lock(mutex);
    if (instance) return *instance;
    if (failure) std::rethrow_exception(failure);
    try {
        instance = std::make_unique<CardsService>();
    } catch (...) {
        failure = std::current_exception();
        throw;
    }
    return *instance;
}

// Must run on the UI thread, whose context is captured here for the timer. The order matters:
// migrations come before the first read, the owner is set because LoadAsync gives up without one,
// and the subscription is in place before the loaded cards arrive so that the language list is
// built from them.
CardsService::CardsService(Database::DatabaseLocations locations, Platform::IClock& clock)
    : m_repeats(m_cards),
      m_state(std::make_shared<State>(std::move(locations))),
      m_clock(clock),
      m_uiContext(Platform::ResumeContext::Current()) {
    m_state->database.ApplyMigrations();
    m_state->owner = this;
    m_cards.SubscribeCollectionChanged([this](const auto&) { OnCardsChanged(); });
    m_loaded = Platform::SharedTask<void>(LoadAsync());
}

// Cards still marked are not written here; whoever needs them stored awaits FlushPendingSavesAsync
// first.
CardsService::~CardsService() {
    m_state->owner = nullptr;
    StopSaveTimer();
}

// A failure is not thrown to those awaiting the load but put in the report. Finished is set after
// a failure too, so it has to be read together with Failed.
Platform::Task<void> CardsService::LoadAsync() {
    auto state = m_state;
    try {
        Sql::SqliteConnection connection = co_await state->database.GetConnectionAsync();
        CardDataStore::StoredCards loaded = co_await CardDataStore::GetAllCardsAsync(connection);
        connection.Close();
        // The service may have been destroyed during the awaits, so m_loadReport and m_cards are
        // off limits until this check.
        if (!state->owner) co_return;
        m_loadReport.SkippedRows = loaded.SkippedRows;
        if (loaded.SkippedRows > 0)
            Platform::CrashReporting::CaptureMessage(
                QStringLiteral("%1 saved cards could not be read: %2").arg(loaded.SkippedRows).arg(loaded.FirstProblem),
                Platform::ReportLevel::Warning);
        m_cards.AddRange(loaded.Cards);
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("CardsService.Load"));
        if (!state->owner) co_return;
        m_loadReport.Failed = true;
        m_loadReport.Failure = Platform::MessageOf(std::current_exception());
    }
    m_loadReport.Finished = true;
    StorageStateChanged.Raise();
}

QString CardsService::DatabasePath() const { return m_state->database.Locations().DatabasePath; }

bool CardsService::IsReadOnly() const { return m_state->database.Locations().ReadOnly; }

// Counts cards, not attempts: one card that failed three times counts as 1.
int CardsService::FailingSaveCount() const { return int(m_state->failures.size()); }

QString CardsService::LastSaveFailure() const { return m_state->lastFailure; }

// Callers take the count and the message before their changes, so listeners hear once about the
// net result. A card that fails again with the same message raises nothing.
void CardsService::NoteSaveState(int before, const QString& beforeMessage) {
    if (m_state->failures.empty()) m_state->lastFailure.clear();
    if (FailingSaveCount() != before || m_state->lastFailure != beforeMessage) StorageStateChanged.Raise();
}

// The same card object gets the same view model until DeleteCardsAsync drops it.
std::shared_ptr<Core::SavedWords::ViewModels::CardViewModel> CardsService::GetViewModel(const CardPtr& card) {
    auto& viewModel = m_viewModels[card];
    if (!viewModel) viewModel = std::make_shared<Core::SavedWords::ViewModels::CardViewModel>(card, *this);
    return viewModel;
}

void CardsService::OnCardsChanged() {
    // Comes first, so that a view model that reads its count during the notification does not get
    // one from the old collection.
    m_repeats.Invalidate();
    for (const auto& [card, viewModel] : m_viewModels) viewModel->RaisePropertyChanged(QStringLiteral("RepeatCount"));
    RefreshCardLanguages();
}

// Tags are unique ignoring case and the first spelling met wins: of "en-US" and "en-us" only the
// first is listed. Empty and malformed tags are left out.
void CardsService::RefreshCardLanguages() {
    QSet<QString> folded;
    std::vector<QString> tags;
    for (const CardPtr& card : m_cards) {
        if (card->LanguageTag.isEmpty()) continue;
        const QString tag = LanguageTags::ToWrittenLanguageTag(card->LanguageTag);
        if (!Platform::Language::IsWellFormed(tag)) continue;
        if (folded.contains(tag.toLower())) continue;
        folded.insert(tag.toLower());
        tags.push_back(tag);
    }
    const auto inSet = [&](const CardLanguagePtr& language) { return folded.contains(language->Tag.toLower()); };
    // Both sides are free of duplicates, so equal counts with every entry found mean equal sets.
    // This spares the sorting on the many edits that change no language.
    if (m_languages.Count() == int(tags.size()) && std::all_of(m_languages.begin(), m_languages.end(), inSet)) return;

    std::vector<std::pair<QString, QString>> sorted;  // tag, display name
    for (const QString& tag : tags) sorted.emplace_back(tag, LanguageTags::ToDisplayName(tag));
    QCollator collator{QLocale(Platform::Language::UiLanguage())};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
        const bool aUnd = a.first.compare(u"und", Qt::CaseInsensitive) == 0;
        const bool bUnd = b.first.compare(u"und", Qt::CaseInsensitive) == 0;
        // If just one of the two is "und", it goes last whatever its display name.
        if (aUnd != bUnd) return bUnd;
        return collator.compare(a.second, b.second) < 0;
    });
    // Only inserts and removals, never moves: an open list keeps its selection.
    for (int i = m_languages.Count() - 1; i >= 0; --i)
        if (!inSet(m_languages[i])) m_languages.RemoveAt(i);
    // With the obsolete entries gone, inserting at each mismatch is enough. For a list of French
    // and a wanted order of English, French: index 0 differs, so English is inserted there, and
    // index 1 then matches.
    for (int i = 0; i < int(sorted.size()); ++i) {
        if (i < m_languages.Count() && m_languages[i]->Tag == sorted[size_t(i)].first) continue;
        m_languages.Insert(i, std::make_shared<const CardLanguage>(CardLanguage{sorted[size_t(i)].first,
                                                                                sorted[size_t(i)].second}));
    }
}

// Only cards whose dictionary form or original word equals the word, ignoring case, are compared
// by context. Returns null when none reaches the minimum.
CardsService::CardPtr CardsService::GetSimilarCard(const QString& word, const QString& contextHtml,
                                                   int minimumSimilarity) const {
    const QString context = Card::ComputePlainContext(contextHtml).Text;
    CardPtr best;
    // Below 0, so that a similarity of 0 can still win when the minimum is 0.
    double bestSimilarity = -1;
    for (const CardPtr& card : m_cards) {
        const bool matches = (card->DictionaryForm && card->DictionaryForm->compare(word, Qt::CaseInsensitive) == 0) ||
                             card->OriginalWord.compare(word, Qt::CaseInsensitive) == 0;
        if (!matches) continue;
        const double similarity = Extensions::StringExtensions::CalculateSimilarityPercentage(card->LongContext(), context);
        // On a tie the card that comes earlier in the collection stays.
        if (similarity < double(minimumSimilarity) || similarity <= bestSimilarity) continue;
        best = card;
        bestSimilarity = similarity;
    }
    return best;
}

// The collection receives a new object built from the stored row, not the one passed in, so
// callers must go on with the returned card. Any failure on the way is thrown to the caller and
// leaves the collection unchanged.
Platform::Task<CardsService::CardPtr> CardsService::AddCardAsync(CardPtr card) {
    auto state = m_state;
    Card snapshot = *card;
    co_await Platform::RunOnPool([&snapshot] { snapshot.MakeResourcesPersistent(); });
    Sql::SqliteConnection connection = co_await state->database.GetConnectionAsync();
    Card stored = co_await CardDataStore::AddCardAsync(connection, std::move(snapshot));
    connection.Close();
    if (!state->owner) throw Platform::ObjectDisposed(QStringLiteral("The cards service is gone."));
    auto added = std::make_shared<Card>(std::move(stored));
    m_cards.Add(added);
    co_return added;
}

// Call it after changing the card in place. Each call restarts the delay, so a run of quick edits
// is saved once, after the last of them.
void CardsService::UpdateCardDebounced(const CardPtr& card) {
    m_repeats.Invalidate();
    RefreshCardLanguages();
    CardChanged.Raise(card);
    {
        std::lock_guard lock(m_state->mutex);
        if (std::find(m_state->marked.begin(), m_state->marked.end(), card) == m_state->marked.end())
            m_state->marked.push_back(card);
    }
    ScheduleSave(kSaveDelay);
}

void CardsService::ScheduleSave(Platform::Duration delay) {
    std::lock_guard lock(m_state->mutex);
    if (m_state->timer) m_state->timer->Cancel();
    // Cancelling can't take back a callback already posted to the UI thread. If number 4 is
    // waiting there when an edit makes it 5, the callback for 4 sees the mismatch and returns.
    const uint64_t generation = ++m_state->timerGeneration;
    m_state->timerDue = m_clock.Now() + delay;
    std::weak_ptr<State> weak = m_state;
    Platform::ResumeContext ui = m_uiContext;
    // The clock calls back on its own thread: the batch starts on the UI thread.
    m_state->timer = m_clock.Schedule(delay, [weak, ui, generation] {
        ui.Post([weak, generation] {
            auto state = weak.lock();
            if (!state || !state->owner) return;
            {
                std::lock_guard lock(state->mutex);
                if (state->timerGeneration != generation) return;
                // An empty timer tells WriteUnsavedAsync that no save is scheduled.
                state->timer.reset();
            }
            Platform::FireAndForget(state->owner->WriteUnsavedAsync(), QStringLiteral("CardsService.WriteUnsaved"));
        });
    });
}

void CardsService::StopSaveTimer() {
    std::lock_guard lock(m_state->mutex);
    if (m_state->timer) m_state->timer->Cancel();
    m_state->timer.reset();
    ++m_state->timerGeneration;
}

// Cards in the batch being written are not counted; they return to the list only if their save
// fails or they are edited again.
int CardsService::PendingCount() const {
    std::lock_guard lock(m_state->mutex);
    return int(m_state->marked.size());
}

// Makes one pass and does not throw when a card can't be saved: such cards stay marked for a
// retry, so callers must look at FailingSaveCount to learn of them.
Platform::Task<void> CardsService::FlushPendingSavesAsync() {
    StopSaveTimer();
    co_await WriteUnsavedAsync();
}

Platform::Task<void> CardsService::WriteUnsavedAsync() {
    auto state = m_state;
    co_await state->writeLock.WaitAsync();
    Platform::SemaphoreLock writeLock(state->writeLock);
    std::vector<CardPtr> batch;
    {
        std::lock_guard lock(state->mutex);
        // The list is emptied before the first save, so a card edited while the batch runs is
        // marked anew and its later state is written next time.
        batch.swap(state->marked);
    }
    std::optional<Platform::Duration> retry;
    const int failingBefore = int(state->failures.size());
    const QString messageBefore = state->lastFailure;
    for (const CardPtr& card : batch) {
        if (!state->owner) co_return;
        // A card deleted meanwhile has nothing left to save.
        if (m_cards.IndexOf(card) < 0) {
            state->failures.erase(card);
            continue;
        }
        std::exception_ptr failure;
        try {
            co_await SaveCardToDatabaseAsync(card);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!state->owner) co_return;
        if (!failure) {
            state->failures.erase(card);
            continue;
        }
        // A new entry starts at 0, so the first failure gives 1 and is the only one reported. A
        // success erases the entry, and a later failure is then reported again.
        const int failures = ++state->failures[card];
        state->lastFailure = Platform::MessageOf(failure);
        if (failures == 1) Platform::CrashReporting::CaptureException(failure, QStringLiteral("CardsService.SaveCard"));
        {
            std::lock_guard lock(state->mutex);
            // An edit during the save may have marked the card already.
            if (std::find(state->marked.begin(), state->marked.end(), card) == state->marked.end())
                state->marked.push_back(card);
        }
        // The shortest delay among the failed cards decides, and the next pass then takes all
        // marked cards, including those whose own delay would be longer.
        retry = std::min(retry.value_or(Platform::Duration::max()), RetryDelay(failures));
    }
    if (!state->owner) co_return;
    NoteSaveState(failingBefore, messageBefore);
    if (!retry) co_return;
    bool sooner;
    {
        std::lock_guard lock(state->mutex);
        // An edit during the batch may have set a timer that fires earlier and will pick up the
        // failed cards as well. With a retry in 5 s, a timer due in 2 s is kept and one due in 10
        // s is replaced.
        sooner = !state->timer || state->timerDue > m_clock.Now() + *retry;
    }
    if (sooner) ScheduleSave(*retry);
}

Platform::Task<void> CardsService::SaveCardToDatabaseAsync(CardPtr card) {
    auto state = m_state;
    // The UI may go on editing the card: the worker writes a copy.
    Card snapshot = *card;
    const std::vector<Resource> before = card->Resources;
    // Read before the first suspension: the service may be gone after it.
    snapshot.UpdatedAt = Sql::DateTime::FromTimePoint(m_clock.UtcNow());
    // The files are made persistent before the row is written, so that the row refers to the
    // persistent ones.
    co_await Platform::RunOnPool([&snapshot] { snapshot.MakeResourcesPersistent(); });
    Sql::SqliteConnection connection = co_await state->database.GetConnectionAsync();
    co_await CardDataStore::UpdateCardAsync(connection, snapshot);
    connection.Close();
    if (!state->owner) co_return;
    // Set only once the row is written, so a failed save leaves the card's old time in place.
    card->UpdatedAt = snapshot.UpdatedAt;
    // Persistent names and ids, unless the media changed meanwhile (then that change is marked and
    // the next save stores it).
    if (SameFiles(card->Resources, before)) card->Resources = std::move(snapshot.Resources);
}

// The cards leave memory before the first suspension, so the UI loses them at once. Database and
// file errors that follow are reported, not thrown.
Platform::Task<void> CardsService::DeleteCardsAsync(std::vector<CardPtr> cards) {
    if (cards.empty()) co_return;
    // Before RemoveRange, whose change event would otherwise still notify these view models.
    for (const CardPtr& card : cards) m_viewModels.erase(card);
    m_cards.RemoveRange(cards);
    {
        std::lock_guard lock(m_state->mutex);
        // A batch already running has its own list and skips the deleted cards by looking them up
        // in the collection.
        std::erase_if(m_state->marked, [&](const CardPtr& card) {
            return std::find(cards.begin(), cards.end(), card) != cards.end();
        });
    }
    const int failingBefore = FailingSaveCount();
    const QString messageBefore = m_state->lastFailure;
    for (const CardPtr& card : cards) m_state->failures.erase(card);
    NoteSaveState(failingBefore, messageBefore);
    // A file another card still uses stays.
    QSet<QString> inUse;
    for (const CardPtr& card : m_cards)
        for (const Resource& resource : card->Resources) inUse.insert(resource.Filename);
    std::vector<Card> removed;
    removed.reserve(cards.size());
    for (const CardPtr& card : cards) {
        removed.push_back(*card);
        // Only the copies are trimmed. If a deleted card shares a picture with a remaining one,
        // the name is dropped here and the file survives.
        std::erase_if(removed.back().Resources, [&](const Resource& r) { return inUse.contains(r.Filename); });
    }
    co_await DeleteInBackground(m_state, std::move(removed));
}

// Uses only its arguments, so it needs no owner check and finishes even if the service goes away.
// Rows go before files: if the database refuses, the cards that are still stored keep their media.
Platform::Task<void> CardsService::DeleteInBackground(std::shared_ptr<State> state, std::vector<Card> cards) {
    try {
        std::vector<int32_t> ids;
        // Cards without a positive id are left out of the row deletion, but their files are still
        // removed below.
        for (const Card& card : cards)
            if (card.Id > 0) ids.push_back(card.Id);
        Sql::SqliteConnection connection = co_await state->database.GetConnectionAsync();
        co_await CardDataStore::DeleteCardsAsync(connection, std::move(ids));
        connection.Close();
        co_await Platform::RunOnPool([&cards] {
            for (const Card& card : cards)
                for (const Resource& resource : card.Resources) {
                    // Caught per file, so that one that can't be deleted doesn't keep the others.
                    try {
                        resource.DeleteFiles();
                    } catch (...) {
                        Platform::CrashReporting::CaptureException(std::current_exception(),
                                                                   QStringLiteral("CardsService.DeleteFiles"));
                    }
                }
        });
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("CardsService.DeleteCards"));
    }
}

}  // namespace Lexiwand::Services
