/*
 * Turns typing, sort changes, card edits and collection changes into one grouped list, a selection
 * and a set of counts. Search text passes through a cancellable delay into ApplyFilters, which
 * hands the parsed query and order to the grouped collection; its Rebuilt event then comes back to
 * OnRebuilt, which settles the selection. Card edits go to the same collection one at a time,
 * except that an edit to the selected card waits until the selection moves. Until Init has created
 * the grouped collection, filtering does nothing and the counts stay zero.
 */
#include "Core/SavedWords/ViewModels/SavedWordsViewModel.h"

#include "Core/SavedWords/Search/SearchSuggestions.h"
#include "Platform/AppHandles.h"
#include "Platform/StringFormat.h"

#include <QPointer>
#include <QThreadPool>
#include "Platform/Tasks.h"

namespace Lexiwand::Core::SavedWords::ViewModels {

using Models::Card;
using Models::CardPtr;

// The resume context is captured here, so construct this on the UI thread: delayed searches are
// posted back to it.
SavedWordsViewModel::SavedWordsViewModel(Services::CardsService& service, CardSort initialSort,
                                         Platform::IClock& clock, QObject* parent)
    : ObservableObject(parent),
      m_service(service),
      m_clock(clock),
      m_ui(Platform::ResumeContext::Current()),
      m_sort(initialSort),
      m_appliedSort(initialSort) {}

SavedWordsViewModel::~SavedWordsViewModel() { Detach(); }

// Writes the field before announcing it, so handlers already read the new value. An equal value
// announces nothing, not even the dependents, which name computed properties such as
// ResultsSummary.
template <typename T>
void SavedWordsViewModel::Set(T& field, T value, const QString& name, std::initializer_list<const char*> dependents) {
    if (field == value) return;
    field = std::move(value);
    OnPropertyChanged(name);
    for (const char* dependent : dependents) OnPropertyChanged(QString::fromLatin1(dependent));
}

void SavedWordsViewModel::Init(Helpers::ObservableCollectionEx<CardPtr>& cards) {
    m_cards = &cards;
    // The collection below is built in this order, so it counts as applied already and
    // ApplyFilters won't rebuild for it.
    m_appliedSort = m_sort;
    m_grouped = std::make_unique<GroupedCardsCollection>(
        cards, m_sort, m_service.Repeats(), [this](const CardPtr& card) { return m_service.GetViewModel(card); },
        m_clock);
    OnPropertyChanged(QStringLiteral("GroupedObservableCards"));
    m_initialized = true;
    WarmContextCache(cards.Items());
    Attach();
}

// Detaching first keeps a repeated call from subscribing twice. Before Init it does nothing more.
void SavedWordsViewModel::Attach() {
    Detach();
    if (!m_cards) return;
    m_cardChanged = m_service.CardChanged.Subscribe([this](const CardPtr& card) { OnCardChanged(card); });
    m_cardsSubscription = m_cards->SubscribeCollectionChanged([this](const auto& args) {
        // Only additions of several cards are warmed in bulk; a single added card is not.
        if (args.Action == Helpers::CollectionChangeAction::Add && args.NewItems.size() > 1)
            WarmContextCache(args.NewItems);
        UpdateCounts();
    });
    m_groupedSubscription = m_grouped->SubscribePropertyChanged([this](const QString& name) {
        if (name == u"MatchedCount") UpdateCounts();
    });
    m_rebuilt = m_grouped->Rebuilt.Subscribe([this] { OnRebuilt(); });
    // Comes after the Rebuilt subscription because attaching rebuilds, and OnRebuilt has to hear
    // that to choose the first selection.
    m_grouped->Attach();
    UpdateCounts();
}

// Also drops a pending search. The destructor calls this, so the collection given to Init must
// outlive this object while it is attached. Zeroed subscription ids make a second call harmless.
void SavedWordsViewModel::Detach() {
    StopTimer();
    if (m_cards && m_cardsSubscription) m_cards->Unsubscribe(m_cardsSubscription);
    m_cardsSubscription = 0;
    m_cardChanged.Reset();
    if (m_grouped) {
        if (m_groupedSubscription) m_grouped->Unsubscribe(m_groupedSubscription);
        m_rebuilt.Reset();
        m_grouped->Detach();
    }
    m_groupedSubscription = 0;
}

void SavedWordsViewModel::SetSearchText(const QString& text) {
    if (m_searchText == text) return;
    m_searchText = text;
    OnPropertyChanged(QStringLiteral("SearchText"));
    OnSearchTextChanged(text);
}

// Blank text, or any text before Init, skips the delay.
void SavedWordsViewModel::OnSearchTextChanged(const QString& text) {
    StopTimer();
    if (!text.trimmed().isEmpty() && m_initialized)
        StartTimer();
    else
        ApplyFilters();
}

// Each call takes a new generation number, and the callback applies the filters only if that
// number is still current. From zero, a first keystroke stops (1) and starts (2); a second stops
// (3) and starts (4), so a late callback holding 2 is ignored.
void SavedWordsViewModel::StartTimer() {
    const uint64_t generation = ++*m_timerGeneration;
    std::weak_ptr<uint64_t> alive = m_timerGeneration;
    QPointer<SavedWordsViewModel> self(this);
    Platform::ResumeContext ui = m_ui;
    m_timer = m_clock.Schedule(kSearchDelay, [alive, generation, self, ui] {
        ui.Post([alive, generation, self] {
            auto current = alive.lock();
            // Checked after the post, on the UI context, because the text may have changed or the
            // view model may have gone while the call was queued.
            if (!current || *current != generation || !self) return;
            self->ApplyFilters();
        });
    });
}

void SavedWordsViewModel::StopTimer() {
    // Cancelling can't recall a callback that has already been posted; raising the generation
    // makes it stale.
    ++*m_timerGeneration;
    if (m_timer) m_timer->Cancel();
    m_timer.reset();
}

void SavedWordsViewModel::ApplyFilters() {
    StopTimer();
    if (!m_grouped) return;
    Search::SearchQuery query = Search::SearchQuery::Parse(m_searchText);
    if (query.FiltersSameAs(m_appliedQuery) && m_sort == m_appliedSort) return;
    // Recorded before Apply, which takes the query by move and may lead to OnRebuilt running.
    m_appliedQuery = query;
    m_appliedSort = m_sort;
    m_grouped->Apply(std::move(query), m_sort);
    UpdateCounts();
}

void SavedWordsViewModel::UpdateSuggestions(const QString& text) {
    static const std::vector<CardPtr> none;
    Search::SearchSuggestions::Fill(m_suggestions, text, m_cards ? m_cards->Items() : none);
}

void SavedWordsViewModel::UpdateCounts() {
    const int total = m_grouped ? m_grouped->Source().Count() : 0;
    const int results = m_grouped ? m_grouped->MatchedCount() : 0;
    const bool filtered = m_grouped && !m_grouped->Query().IsEmpty();
    Set(m_totalCount, total, QStringLiteral("TotalCount"), {"ResultsSummary"});
    Set(m_resultCount, results, QStringLiteral("ResultCount"), {"ResultsSummary"});
    Set(m_isFiltered, filtered, QStringLiteral("IsFiltered"));
    // With 40 cards and no match for a query this is true; with no cards at all it is false, so an
    // empty collection isn't reported as a failed search.
    Set(m_hasNoResults, filtered && total > 0 && results == 0, QStringLiteral("HasNoResults"));
}

// The resource's placeholders receive the matches first, then the total.
QString SavedWordsViewModel::ResultsSummary() const {
    return Platform::Format(
        Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("SavedWords_Search_ResultsCount")),
        m_resultCount, m_totalCount);
}

// Only records and announces the order; the list is regrouped when ApplyFilters next runs.
void SavedWordsViewModel::SetSort(CardSort sort) {
    Set(m_sort, sort, QStringLiteral("Sort"), {"IsSortedByDate", "IsSortedByFrequency"});
}

void SavedWordsViewModel::SetSelectedCount(int count) { Set(m_selectedCount, count, QStringLiteral("SelectedCount")); }

// Selecting another card, or none, releases a pinned card to be checked against the query again.
// The new selection is stored before that check, and SelectedCard is announced last.
void SavedWordsViewModel::SetSelectedCard(CardViewModelPtr card) {
    if (m_selectedCard == card) return;
    // Moving on from a card accepts what autofill put there; clearing the selection does not.
    if (m_selectedCard && card) m_selectedCard->AcceptAutofill();
    m_selectedCard = std::move(card);
    // Clearing the selection leaves this untouched, so OnRebuilt can return to the card.
    if (m_selectedCard) m_lastSelected = m_selectedCard;
    if (m_pinned && (!m_selectedCard || m_selectedCard->Card() != m_pinned)) {
        // The pin is emptied before the check, so anything the check sets off finds no pin left.
        CardPtr pinned = std::exchange(m_pinned, nullptr);
        if (m_grouped) m_grouped->Reevaluate(pinned);
    }
    OnPropertyChanged(QStringLiteral("SelectedCard"));
}

// Rechecking the selected card could remove it from the list mid-edit, so it is only remembered
// here; SetSelectedCard does the check later.
void SavedWordsViewModel::OnCardChanged(const CardPtr& card) {
    if (m_selectedCard && m_selectedCard->Card() == card) {
        m_pinned = card;
        return;
    }
    if (m_grouped) m_grouped->Reevaluate(card);
}

// With nothing listed, the selection becomes null but the last selected card is kept. A search
// without matches, once cleared, therefore leads back to that card rather than to the first one.
void SavedWordsViewModel::OnRebuilt() {
    CardViewModelPtr next;
    if (m_lastSelected && m_grouped->IsShown(m_lastSelected))
        next = m_lastSelected;
    else if (m_grouped->Count() > 0 && (*m_grouped)[0]->Count() > 0)
        next = (*(*m_grouped)[0])[0];
    // The rebuilt rows carry no selection: announced even when it stays the same card, so that
    // the list selects what the editor shows.
    if (next == m_selectedCard)
        OnPropertyChanged(QStringLiteral("SelectedCard"));
    else
        SetSelectedCard(std::move(next));
}

// Must be called on the UI thread: it reads the cards and takes the current resume context for the
// way back. Weak pointers let cards be freed while the work runs, and those are skipped at the
// end.
void SavedWordsViewModel::WarmContextCache(const std::vector<CardPtr>& cards) {
    // Copies of the HTML are made here: the worker never reads a card the UI may be editing.
    auto work = std::make_shared<std::vector<std::pair<std::weak_ptr<Card>, Card::PlainContext>>>();
    work->reserve(cards.size());
    for (const CardPtr& card : cards) work->emplace_back(card, Card::PlainContext{card->LongContextHtml, {}});
    if (work->empty()) return;
    Platform::ResumeContext ui = Platform::ResumeContext::Current();
    // The worker finishes writing the shared list before it posts, and only the posted call reads
    // it afterwards, so no lock is needed.
    QThreadPool::globalInstance()->start([work, ui] {
        for (auto& [card, context] : *work) context = Card::ComputePlainContext(context.Html);
        ui.Post([work] {
            for (auto& [weak, context] : *work)
                if (auto card = weak.lock()) card->PrimeLongContext(std::move(context));
        });
    });
}

}  // namespace Lexiwand::Core::SavedWords::ViewModels
