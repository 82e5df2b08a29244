#pragma once
// The state of the saved-words page: the search text (filtered 180 ms after the last keystroke,
// at once when cleared, and only when the parsed query or the order really changed), its
// completions, the order, the grouped list, the selection and the counts the page shows.
//
// The selected card stays listed while the user edits it even when it stops matching ("pinned");
// it is re-checked once the selection moves on. After a rebuild the last selected card stays
// selected when it is still listed, else the first card is.
//
// UI thread only.

#include "Core/SavedWords/Search/SearchSuggestion.h"
#include "Core/SavedWords/ViewModels/GroupedCardsCollection.h"
#include "Platform/Clock.h"
#include "Platform/ObservableObject.h"
#include "Platform/ResumeContext.h"
#include "Services/CardsService.h"

#include <memory>

namespace Lexiwand::Core::SavedWords::ViewModels {

class SavedWordsViewModel : public Platform::ObservableObject {
    Q_OBJECT
public:
    static constexpr Platform::Duration kSearchDelay = std::chrono::milliseconds(180);

    // `initialSort` is the stored order (the setting "SavedWordsSort").
    SavedWordsViewModel(Services::CardsService& service, CardSort initialSort,
                        Platform::IClock& clock = Platform::IClock::System(), QObject* parent = nullptr);
    ~SavedWordsViewModel() override;

    // Builds the grouped list over `cards` and attaches; once per page.
    void Init(Helpers::ObservableCollectionEx<Models::CardPtr>& cards);
    void Attach();
    void Detach();
    // Applies the search text and order unless neither changed.
    void ApplyFilters();
    void UpdateSuggestions(const QString& text);
    void UpdateCounts();
    // Computes the cards' plain contexts on the pool from copies made here; the results come back
    // to the UI thread.
    static void WarmContextCache(const std::vector<Models::CardPtr>& cards);

    const QString& SearchText() const { return m_searchText; }
    void SetSearchText(const QString& text);
    Helpers::ObservableCollectionEx<Search::SearchSuggestion>& Suggestions() { return m_suggestions; }
    GroupedCardsCollection* GroupedObservableCards() const { return m_grouped.get(); }
    CardSort Sort() const { return m_sort; }
    void SetSort(CardSort sort);
    bool IsSortedByDate() const { return m_sort == CardSort::Date; }
    bool IsSortedByFrequency() const { return m_sort == CardSort::Frequency; }
    const CardViewModelPtr& SelectedCard() const { return m_selectedCard; }
    void SetSelectedCard(CardViewModelPtr card);
    int SelectedCount() const { return m_selectedCount; }
    void SetSelectedCount(int count);
    int TotalCount() const { return m_totalCount; }
    int ResultCount() const { return m_resultCount; }
    bool IsFiltered() const { return m_isFiltered; }
    bool HasNoResults() const { return m_hasNoResults; }
    QString ResultsSummary() const;

private:
    void OnSearchTextChanged(const QString& text);
    void OnRebuilt();
    void OnCardChanged(const Models::CardPtr& card);
    void StartTimer();
    void StopTimer();
    template <typename T>
    void Set(T& field, T value, const QString& name, std::initializer_list<const char*> dependents = {});

    Services::CardsService& m_service;
    Platform::IClock& m_clock;
    Platform::ResumeContext m_ui;
    Helpers::ObservableCollectionEx<Models::CardPtr>* m_cards = nullptr;
    std::unique_ptr<GroupedCardsCollection> m_grouped;
    Helpers::ObservableCollectionEx<Search::SearchSuggestion> m_suggestions;

    QString m_searchText;
    CardSort m_sort;
    CardViewModelPtr m_selectedCard;
    int m_selectedCount = 0;
    int m_totalCount = 0;
    int m_resultCount = 0;
    bool m_isFiltered = false;
    bool m_hasNoResults = false;

    Search::SearchQuery m_appliedQuery;
    CardSort m_appliedSort;
    Models::CardPtr m_pinned;
    CardViewModelPtr m_lastSelected;

    // The debounce timer: a scheduled call whose generation still matches.
    std::shared_ptr<uint64_t> m_timerGeneration = std::make_shared<uint64_t>(0);
    Platform::ScheduledCallPtr m_timer;
    bool m_initialized = false;

    int m_cardsSubscription = 0;
    int m_groupedSubscription = 0;
    Platform::Event<Models::CardPtr>::Subscription m_cardChanged;
    Platform::Event<>::Subscription m_rebuilt;
};

}  // namespace Lexiwand::Core::SavedWords::ViewModels
