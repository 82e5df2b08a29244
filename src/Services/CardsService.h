#pragma once
// The one owner of the saved cards while the program runs: loads them from the word database at
// start-up, keeps them in one observable collection (with their languages and repeat counts) and
// is their only writer: adds cards saved from lookups, saves edits 5 seconds after the last change
// and deletes cards.
//
// Threads: the collections, the repeat counts and every member below belong to the UI thread (the
// thread that created the service); only the marked set is shared with the saving batch. Workers
// never see a live card: a save copies the card on the UI thread, writes the copy on the pool and
// hands the stored file names and ids back on the UI thread.
//
// Loading: a row that cannot be read is left out and counted, never written (LoadState); until
// the load has read every row, nothing may take a card's absence for its deletion (HoldsEveryCard).
//
// Saving: a failed save keeps the card marked and is tried again after 5 s, 30 s, then every
// 2 minutes (a flush keeps those tries going); its first failure is reported. While saves fail,
// FailingSaveCount says how many cards wait and StorageStateChanged tells the page.
// Deleting removes the cards from memory at once and their rows and media files (file by file,
// never a whole folder) in the background.

#include "Core/SavedWords/Models/Card.h"
#include "Core/SavedWords/Models/CardLanguage.h"
#include "Core/SavedWords/Models/CardRepeats.h"
#include "Core/SavedWords/Models/ICardsService.h"
#include "Core/SavedWords/ViewModels/CardViewModel.h"
#include "Database/DatabaseController.h"
#include "Helpers/ObservableCollectionEx.h"
#include "Platform/Clock.h"
#include "Platform/Event.h"
#include "Platform/ResumeContext.h"
#include "Platform/Tasks.h"

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Lexiwand::Services {

class CardsService : public Core::SavedWords::Models::ICardsService {
public:
    using Card = Core::SavedWords::Models::Card;
    using CardPtr = Core::SavedWords::Models::CardPtr;
    using CardLanguagePtr = Core::SavedWords::Models::CardLanguagePtr;

    static constexpr Platform::Duration kSaveDelay = std::chrono::seconds(5);
    // Waits before the next try after the 1st, 2nd and later failed saves of a card.
    static constexpr Platform::Duration kRetryDelays[] = {std::chrono::seconds(5), std::chrono::seconds(30),
                                                          std::chrono::minutes(2)};

    // The program's service (words.db in the local data folder, the system clock), created on first
    // use on the UI thread. When the migrations fail, this and every later call throw that failure.
    static CardsService& Instance();
    // The program's service when Instance() has made it; null otherwise (the exit path asks).
    static CardsService* InstanceIfCreated();
    // Why Instance() could not make the service; empty when it did or was not asked yet.
    static QString CreationFailure();

    // Applies the migrations now (blocking; throws their failure) and starts loading the cards.
    explicit CardsService(Database::DatabaseLocations locations = Database::DatabaseLocations::Default(),
                          Platform::IClock& clock = Platform::IClock::System());
    ~CardsService() override;
    CardsService(const CardsService&) = delete;
    CardsService& operator=(const CardsService&) = delete;

    Helpers::ObservableCollectionEx<CardPtr>& Cards() { return m_cards; }
    // The distinct written language tags of the cards, "und" last, others by display name.
    Helpers::ObservableCollectionEx<CardLanguagePtr>& Languages() override { return m_languages; }
    Core::SavedWords::Models::CardRepeats& Repeats() override { return m_repeats; }
    // Raised on the UI thread by UpdateCardDebounced.
    Platform::Event<CardPtr> CardChanged;

    // Completes when the start-up load has ended (loaded or failed: a failed load is reported and
    // leaves Cards empty for this run).
    Platform::SharedTask<void> Loaded() const { return m_loaded; }

    // What the start-up load found.
    struct LoadReport {
        bool Finished = false;
        // Nothing could be read; Failure says why.
        bool Failed = false;
        // Card rows that could not be read and are not in Cards (their rows stay untouched).
        int SkippedRows = 0;
        QString Failure;
    };
    const LoadReport& LoadState() const { return m_loadReport; }
    // Whether Cards holds every card of the database: the load ended without failing or leaving
    // rows out.
    bool HoldsEveryCard() const { return m_loadReport.Finished && !m_loadReport.Failed && m_loadReport.SkippedRows == 0; }
    // The word database file, for messages.
    QString DatabasePath() const;
    // The database was opened read-only (its folder cannot be written in): saves, additions and
    // deletions fail and nothing in the file changes.
    bool IsReadOnly() const;
    // Cards whose last save failed and that wait for the next try, and that failure's message.
    int FailingSaveCount() const;
    QString LastSaveFailure() const;
    // Raised on the UI thread when the load ends and when the number of cards that fail to save
    // changes.
    Platform::Event<> StorageStateChanged;

    // The card's one view model, made on first request and kept until the card is deleted.
    std::shared_ptr<Core::SavedWords::ViewModels::CardViewModel> GetViewModel(const CardPtr& card);

    // How alike (percent) a lookup's context must be to a saved card's for the lookup to be that card.
    static constexpr int kSameCardSimilarity = 50;
    // The card of `word` (dictionary form or word as met, any case) whose context is most like
    // `contextHtml`, at least `minimumSimilarity` percent; the first such card among equals.
    CardPtr GetSimilarCard(const QString& word, const QString& contextHtml, int minimumSimilarity) const;

    // Makes the card's temporary media persistent, stores it and appends the stored copy to Cards,
    // which it returns. Failures reach the caller and nothing is appended.
    Platform::Task<CardPtr> AddCardAsync(CardPtr card);
    // Marks a changed card for saving 5 seconds after the last change of any card.
    void UpdateCardDebounced(const CardPtr& card) override;
    // Saves every marked card now (the exit path and exports call it). Cards that fail stay marked
    // and are tried again later.
    Platform::Task<void> FlushPendingSavesAsync();
    // The batch save: one marked card after the other, one batch at a time.
    Platform::Task<void> WriteUnsavedAsync();
    // Saves one card. Throws what the file copy or the database throws.
    Platform::Task<void> SaveCardToDatabaseAsync(CardPtr card);
    // Removes the cards from Cards at once; their rows and files go in the background (failures
    // are reported, never thrown).
    Platform::Task<void> DeleteCardsAsync(std::vector<CardPtr> cards);
    void RefreshCardLanguages();

    // Cards marked and not yet saved (waiting for the timer or a retry).
    int PendingCount() const;

private:
    struct State;
    void OnCardsChanged();
    void ScheduleSave(Platform::Duration delay);
    void StopSaveTimer();
    // Raises StorageStateChanged when the failing count or message moved away from `before`.
    void NoteSaveState(int before, const QString& beforeMessage);
    Platform::Task<void> LoadAsync();
    static Platform::Task<void> DeleteInBackground(std::shared_ptr<State> state, std::vector<Card> cards);

    Helpers::ObservableCollectionEx<CardPtr> m_cards;
    Helpers::ObservableCollectionEx<CardLanguagePtr> m_languages;
    Core::SavedWords::Models::CardRepeats m_repeats;
    // Shared with tasks that may outlive a view of the service: the database, the marked set and
    // the write lock.
    std::shared_ptr<State> m_state;
    Platform::IClock& m_clock;
    Platform::ResumeContext m_uiContext;
    Platform::SharedTask<void> m_loaded;
    LoadReport m_loadReport;
    std::unordered_map<CardPtr, std::shared_ptr<Core::SavedWords::ViewModels::CardViewModel>> m_viewModels;
};

}  // namespace Lexiwand::Services
