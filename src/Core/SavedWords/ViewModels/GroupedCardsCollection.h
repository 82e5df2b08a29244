#pragma once
// The cards that match the saved-words search, in groups: by day of creation (newest first,
// "Today" and "Yesterday" named) or by how often the word was saved (5 or more, 4, 3, 2, once).
// It follows the source collection incrementally where it can (one card added, cards removed, one
// card edited) and rebuilds when it must (a new query or order, several cards at once, any change
// in frequency order). Changes caused while it changes itself are queued and run after.
//
// UI thread only.

#include "Core/SavedWords/Models/CardRepeats.h"
#include "Core/SavedWords/Search/SearchQuery.h"
#include "Core/SavedWords/ViewModels/GroupInfoList.h"
#include "Platform/Clock.h"
#include "Platform/Event.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDate>
#include <QDateTime>

#include <deque>
#include <functional>
#include <unordered_map>

namespace Lexiwand::Core::SavedWords::ViewModels {

enum class CardSort : int32_t { Date = 0, Frequency = 1 };

class GroupedCardsCollection : public Helpers::ObservableCollectionEx<GroupInfoListPtr> {
public:
    using ViewModelOf = std::function<CardViewModelPtr(const Models::CardPtr&)>;

    GroupedCardsCollection(const Helpers::ObservableCollectionEx<Models::CardPtr>& source, CardSort sort,
                           Models::CardRepeats& repeats, ViewModelOf viewModelOf,
                           Platform::IClock& clock = Platform::IClock::System());
    ~GroupedCardsCollection();
    GroupedCardsCollection(const GroupedCardsCollection&) = delete;
    GroupedCardsCollection& operator=(const GroupedCardsCollection&) = delete;

    // Follows the source and rebuilds; a second call does nothing.
    void Attach();
    // Stops following; the groups stay.
    void Detach();
    // A new query or order: rebuilds.
    void Apply(Search::SearchQuery query, CardSort sort);
    // Re-checks one edited card: it may appear or disappear; it does not move.
    void Reevaluate(const Models::CardPtr& card);

    int MatchedCount() const { return m_matchedCount; }
    const Search::SearchQuery& Query() const { return m_query; }
    CardSort Sort() const { return m_sort; }
    bool IsShown(const CardViewModelPtr& viewModel) const;
    const Helpers::ObservableCollectionEx<Models::CardPtr>& Source() const { return m_source; }

    Platform::Event<> Rebuilt;

    // "Today", "Yesterday", or the month and day (with the year when it is not `today`'s) in the UI
    // language.
    static QString GetGroupKey(const QDate& day, const QDate& today);

private:
    void Change(std::function<void()> action);
    void OnSourceChanged(const Helpers::CollectionChangedEventArgs<Models::CardPtr>& args);
    void Rebuild();
    void BuildDateGroups(const std::vector<std::pair<Models::CardPtr, std::optional<Search::CardMatch>>>& matched);
    void BuildFrequencyGroups(const std::vector<std::pair<Models::CardPtr, std::optional<Search::CardMatch>>>& matched);
    void Show(const Models::CardPtr& card, const std::optional<Search::CardMatch>& match);
    void Hide(const Models::CardPtr& card, const GroupInfoListPtr& group);
    void RemoveCards(const std::vector<Models::CardPtr>& cards);
    CardViewModelPtr ViewModel(const Models::CardPtr& card, const std::optional<Search::CardMatch>& match);
    QString KeyOf(const Models::Card& card) const;
    int Bucket(const Models::Card& card) const;
    bool StandsBefore(const Models::Card& a, const Models::Card& b) const;
    bool StandsBefore(const GroupInfoList& group, const Models::Card& card) const;
    void SetMatchedCount(int count);
    QDate Today() const;

    const Helpers::ObservableCollectionEx<Models::CardPtr>& m_source;
    CardSort m_sort;
    Search::SearchQuery m_query;
    Models::CardRepeats& m_repeats;
    ViewModelOf m_viewModelOf;
    Platform::IClock& m_clock;
    int m_matchedCount = 0;
    std::deque<std::function<void()>> m_changes;
    bool m_running = false;
    int m_subscription = 0;
    // Collation keys and folded forms of repeat keys, kept across rebuilds for one UI language.
    struct RepeatKey {
        QCollatorSortKey collation;
        QString folded;
    };
    // Drops the remembered keys when the UI language changed since they were made.
    void FollowUiLanguage() const;
    // After FollowUiLanguage.
    const RepeatKey& RepeatKeyOf(const QString& key) const;
    mutable std::unordered_map<QString, RepeatKey> m_sortKeys;
    mutable QString m_sortKeysLanguage;
    mutable std::optional<QCollator> m_collator;
};

// The local day of a stored UTC time.
QDate LocalDay(const Sql::DateTime& utc);

}  // namespace Lexiwand::Core::SavedWords::ViewModels
