/*
 * Keeps a grouped, filtered list of card view models in step with a source collection, by local
 * day with the newest first or by repeat count with the highest first. Attach subscribes to the
 * source and builds the list; later source changes, Apply and Reevaluate all pass through Change,
 * which runs them strictly one after another. Rebuild refills everything, while smaller changes
 * are patched in by Show, Hide and RemoveCards. Those patches depend on KeyOf and StandsBefore
 * following the same grouping and order as the full builds, and they adjust the matched count
 * themselves.
 */
#include "Core/SavedWords/ViewModels/GroupedCardsCollection.h"

#include "Platform/AppHandles.h"
#include "Platform/Language.h"

#include <QCollator>
#include <QLocale>
#include <QTimeZone>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

namespace Lexiwand::Core::SavedWords::ViewModels {

using Models::Card;
using Models::CardPtr;
using Search::CardMatch;

namespace {
using Matched = std::vector<std::pair<CardPtr, std::optional<CardMatch>>>;

// The month-day and year-month-day formats of the UI language, made once per thread and language.
struct DayFormats {
    // The UI language the two formats were made for; a different one makes FormatDay replace them.
    QString language;
    std::unique_ptr<icu::SimpleDateFormat> monthDay;
    std::unique_ptr<icu::SimpleDateFormat> withYear;
};

// Lets ICU arrange the skeleton's fields as the locale does, so "MMMMd" gives "March 5" in
// American English. One status runs through both calls, so a failure in either yields null and
// FormatDay falls back to the ISO form.
std::unique_ptr<icu::SimpleDateFormat> MakeFormat(icu::DateTimePatternGenerator& generator, const icu::Locale& locale,
                                                  const char* skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = generator.getBestPattern(skeleton, status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
    // The format takes ownership of the zone. It must be UTC to match the moment FormatDay passes
    // in.
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    return format;
}

QString FormatDay(const QDate& day, bool withYear) {
    // One cache per thread, because an ICU date format must not be used by several threads at
    // once.
    thread_local DayFormats formats;
    const QString language = Platform::Language::UiLanguage();
    if (!formats.monthDay || formats.language != language) {
        const icu::Locale locale(language.toUtf8().constData());
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status)) return day.toString(Qt::ISODate);
        formats = {language, MakeFormat(*generator, locale, "MMMMd"), MakeFormat(*generator, locale, "yMMMMd")};
    }
    icu::SimpleDateFormat* format = withYear ? formats.withYear.get() : formats.monthDay.get();
    if (!format) return day.toString(Qt::ISODate);
    // Noon UTC, read back by a UTC format, stays on the given day whatever the local zone is.
    const UDate noon = double(QDateTime(day, QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    icu::UnicodeString text;
    format->format(noon, text);
    // Both string types hold UTF-16, so the units are copied as they are. The length is passed
    // because the ICU buffer need not be null-terminated.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QCollator UiCollator() {
    QCollator collator{QLocale(Platform::Language::UiLanguage())};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
}

// Takes a count already capped at 5. Values 2 to 4 get a text with the number, while 0 and 1 share
// the "once" header.
QString RepeatsHeader(int bucket) {
    auto& strings = Platform::AppHandles::ResourceLoader();
    if (bucket >= 5) return strings.GetString(QStringLiteral("SavedWords_Groups_FiveOrMore"));
    if (bucket >= 2) return Models::CardRepeats::TimesText(bucket);
    return strings.GetString(QStringLiteral("SavedWords_Groups_Once"));
}
}  // namespace

// Gives the calendar day in the local zone: 23:30 UTC falls on the next day where the clock is two
// hours ahead.
QDate LocalDay(const Sql::DateTime& utc) {
    // The C library's conversion: a tenth of QDateTime's cost, which counts over every card.
    const time_t seconds = time_t(std::chrono::duration_cast<std::chrono::seconds>(utc.ToTimePoint().time_since_epoch()).count());
    tm local{};
    // A failed conversion gives an invalid date.
    if (!localtime_r(&seconds, &local)) return QDate();
    // The C structure counts years from 1900 and months from 0, so 125 and 0 mean January 2025.
    return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Key keeps the fixed words "Today" and "Yesterday" so that Show can compare it; only the title is
// translated.
QString GroupInfoList::Title() const {
    if (m_key == u"Today") return Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("SavedWords_Groups_Today"));
    if (m_key == u"Yesterday")
        return Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("SavedWords_Groups_Yesterday"));
    return m_key;
}

// Nothing is built or subscribed here; the list stays empty until Attach or Apply runs.
GroupedCardsCollection::GroupedCardsCollection(const Helpers::ObservableCollectionEx<CardPtr>& source, CardSort sort,
                                               Models::CardRepeats& repeats, ViewModelOf viewModelOf,
                                               Platform::IClock& clock)
    : m_source(source), m_sort(sort), m_repeats(repeats), m_viewModelOf(std::move(viewModelOf)), m_clock(clock) {}

GroupedCardsCollection::~GroupedCardsCollection() { Detach(); }

// A second call does nothing while a subscription exists. Zero marks the detached state, which is
// why Detach resets it.
void GroupedCardsCollection::Attach() {
    if (m_subscription) return;
    // The source outlives the list's subscription: Detach runs in the destructor.
    m_subscription = const_cast<Helpers::ObservableCollectionEx<CardPtr>&>(m_source).SubscribeCollectionChanged(
        [this](const auto& args) { OnSourceChanged(args); });
    Change([this] { Rebuild(); });
}

void GroupedCardsCollection::Detach() {
    if (!m_subscription) return;
    const_cast<Helpers::ObservableCollectionEx<CardPtr>&>(m_source).Unsubscribe(m_subscription);
    m_subscription = 0;
}

// The query and the sort are switched inside the queued action, so a change that is already
// running finishes with the old pair.
void GroupedCardsCollection::Apply(Search::SearchQuery query, CardSort sort) {
    Change([this, query = std::move(query), sort]() mutable {
        m_query = std::move(query);
        m_sort = sort;
        Rebuild();
    });
}

// Runs actions in order and never nested. A handler that triggers another change while one is
// running only adds it to the queue, and the outer loop carries it out. Such a caller therefore
// gets control back before its change has happened.
void GroupedCardsCollection::Change(std::function<void()> action) {
    m_changes.push_back(std::move(action));
    if (m_running) return;
    m_running = true;
    try {
        while (!m_changes.empty()) {
            // Taken off the queue before it runs, because the action may append to the queue, and
            // one that throws must not be run again.
            auto next = std::move(m_changes.front());
            m_changes.pop_front();
            next();
        }
    } catch (...) {
        m_running = false;
        // The flag is lowered first, so later changes can still run after a failure.
        throw;
    }
    m_running = false;
}

// Uses the same conversion as the cards' days, so the comparison in GetGroupKey is between like
// values.
QDate GroupedCardsCollection::Today() const {
    const auto utc = Sql::DateTime::FromTimePoint(m_clock.UtcNow());
    return LocalDay(utc);
}

// The year appears only when it differs from today's. On 1 January, 31 December is still
// "Yesterday", while 30 December is shown with its year.
QString GroupedCardsCollection::GetGroupKey(const QDate& day, const QDate& today) {
    if (day == today) return QStringLiteral("Today");
    if (day == today.addDays(-1)) return QStringLiteral("Yesterday");
    return FormatDay(day, day.year() != today.year());
}

// Counts of 5 and above share one bucket: 3 stays 3, 9 becomes 5.
int GroupedCardsCollection::Bucket(const Card& card) const { return std::min(m_repeats.CountOf(card), 5); }

// Has to yield the keys the full builds give their groups, since Show finds an existing group by
// this text.
QString GroupedCardsCollection::KeyOf(const Card& card) const {
    if (m_sort == CardSort::Frequency) return RepeatsHeader(Bucket(card));
    return GetGroupKey(LocalDay(card.CreatedAt), Today());
}

// The match is set on every call, null included, so a view model that is used again does not keep
// the marks of an earlier query.
CardViewModelPtr GroupedCardsCollection::ViewModel(const CardPtr& card, const std::optional<CardMatch>& match) {
    CardViewModelPtr viewModel = m_viewModelOf(card);
    viewModel->SetSearchMatch(match ? std::make_shared<const CardMatch>(*match) : nullptr);
    return viewModel;
}

void GroupedCardsCollection::SetMatchedCount(int count) {
    if (m_matchedCount == count) return;
    m_matchedCount = count;
    Raise(QStringLiteral("MatchedCount"));
}

// Matches all cards first, then sets the count, empties the list and fills it. Rebuilt is raised
// last, when the groups are in place; a change requested by its listeners waits in the queue.
void GroupedCardsCollection::Rebuild() {
    Matched matched;
    matched.reserve(size_t(m_source.Count()));
    std::optional<CardMatch> match;
    for (const CardPtr& card : m_source)
        if (m_query.TryMatch(*card, match, &m_repeats)) matched.emplace_back(card, std::move(match));
    SetMatchedCount(int(matched.size()));
    Clear();
    if (m_sort == CardSort::Frequency)
        BuildFrequencyGroups(matched);
    else
        BuildDateGroups(matched);
    Rebuilt.Raise();
}

void GroupedCardsCollection::BuildDateGroups(const Matched& matched) {
    const QDate today = Today();
    // Positions are sorted instead of the matched pairs, which are const here and carry the match
    // data.
    std::vector<size_t> order(matched.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Newest first; groups then come out in the order of their newest card.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return matched[a].first->CreatedAt > matched[b].first->CreatedAt; });
    // Each group is filled before it is listed, in one change.
    std::vector<GroupInfoListPtr> groups;
    std::vector<std::vector<CardViewModelPtr>> members;
    // Maps a day to its position in both groups and members, which grow in parallel. A position
    // stays valid when the vectors reallocate.
    QHash<QDate, size_t> byDay;
    for (size_t i : order) {
        const QDate day = LocalDay(matched[i].first->CreatedAt);
        auto group = byDay.find(day);
        if (group == byDay.end()) {
            // The size before the push is the index the new group is about to get.
            group = byDay.insert(day, groups.size());
            groups.push_back(std::make_shared<GroupInfoList>(GetGroupKey(day, today)));
            members.emplace_back();
        }
        members[*group].push_back(ViewModel(matched[i].first, matched[i].second));
    }
    for (size_t g = 0; g < groups.size(); ++g) groups[g]->AddRange(members[g]);
    AddRange(groups);
}

void GroupedCardsCollection::BuildFrequencyGroups(const Matched& matched) {
    // Every card's key, count and collation key are found once, before sorting.
    struct Entry {
        size_t index;
        int count;
        const QCollatorSortKey* key;
    };
    std::vector<Entry> entries;
    entries.reserve(matched.size());
    // Must come before RepeatKeyOf, which uses the collator this sets up.
    FollowUiLanguage();
    const QHash<QString, int>& counts = m_repeats.Counts();
    for (size_t i = 0; i < matched.size(); ++i) {
        // Each entry keeps a pointer into this cached key, so the cache must not be cleared before
        // the sort is done.
        const RepeatKey& key = RepeatKeyOf(Models::CardRepeats::CountedAs(*matched[i].first));
        entries.push_back({i, counts.value(key.folded, 0), &key.collation});
    }
    // Sorts by the full count, not the bucket, so a word counted 7 times precedes one counted 5
    // times within the same group. Equal counts go by collation, then newest first.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.count != b.count) return a.count > b.count;
        if (const int byKey = a.key->compare(*b.key); byKey != 0) return byKey < 0;
        return matched[a.index].first->CreatedAt > matched[b.index].first->CreatedAt;
    });
    std::vector<GroupInfoListPtr> groups;
    std::vector<CardViewModelPtr> members;
    // No real bucket is negative, so the first entry always opens a group.
    int bucket = -1;
    for (const Entry& entry : entries) {
        const int b = std::min(entry.count, 5);
        if (b != bucket) {
            // The finished group receives its cards at once, and the exchange leaves the buffer
            // empty for the next. Counts 7, 5 and 3 give buckets 5, 5 and 3, hence two groups.
            if (!groups.empty()) groups.back()->AddRange(std::exchange(members, {}));
            bucket = b;
            groups.push_back(std::make_shared<GroupInfoList>(RepeatsHeader(b)));
        }
        members.push_back(ViewModel(matched[entry.index].first, matched[entry.index].second));
    }
    // The last group has no successor to trigger the fill above.
    if (!groups.empty()) groups.back()->AddRange(members);
    AddRange(groups);
}

void GroupedCardsCollection::OnSourceChanged(const Helpers::CollectionChangedEventArgs<CardPtr>& args) {
    // The arguments are captured by value because the action may run after this event has
    // returned.
    Change([this, args] {
        // Cards counted under the same key share a count, so one card can move others; this order
        // is rebuilt instead of patched.
        if (m_sort == CardSort::Frequency) return Rebuild();
        if (args.Action == Helpers::CollectionChangeAction::Add) {
            if (args.NewItems.size() > 1) return Rebuild();
            std::optional<CardMatch> match;
            if (args.NewItems.size() == 1 && m_query.TryMatch(*args.NewItems[0], match, &m_repeats))
                Show(args.NewItems[0], match);
        } else if (args.Action == Helpers::CollectionChangeAction::Remove) {
            RemoveCards(args.OldItems);
        }
    });
}

// Checks one card against the query again after its content changed. It is shown, hidden or given
// a fresh match, depending on whether it matches now and whether a group already holds it.
void GroupedCardsCollection::Reevaluate(const CardPtr& card) {
    Change([this, card] {
        // Without a query there is no filter to recheck, and a card that has left the source must
        // not come back.
        if (m_query.IsEmpty() || m_source.IndexOf(card) < 0) return;
        GroupInfoListPtr holder;
        for (const GroupInfoListPtr& group : *this)
            for (const CardViewModelPtr& viewModel : *group)
                if (viewModel->Card() == card) holder = group;
        std::optional<CardMatch> match;
        if (m_query.TryMatch(*card, match, &m_repeats)) {
            // A card already listed stays in its place; ViewModel is called only to renew its
            // match.
            if (holder)
                ViewModel(card, match);
            else
                Show(card, match);
        } else if (holder) {
            Hide(card, holder);
        }
    });
}

// Mirrors the comparisons of the two full builds, so a patched-in card lands where sorting would
// put it. For the frequency order FollowUiLanguage must have run, which Show sees to.
bool GroupedCardsCollection::StandsBefore(const Card& a, const Card& b) const {
    if (m_sort == CardSort::Date) return a.CreatedAt > b.CreatedAt;
    const int countA = m_repeats.CountOf(a), countB = m_repeats.CountOf(b);
    if (countA != countB) return countA > countB;
    const int byKey = RepeatKeyOf(Models::CardRepeats::CountedAs(a))
                          .collation.compare(RepeatKeyOf(Models::CardRepeats::CountedAs(b)).collation);
    if (byKey != 0) return byKey < 0;
    return a.CreatedAt > b.CreatedAt;
}

bool GroupedCardsCollection::StandsBefore(const GroupInfoList& group, const Card& card) const {
    if (group.Count() == 0) return false;
    // All cards of a frequency group share a bucket, so the first one speaks for the group.
    if (m_sort == CardSort::Frequency) return Bucket(*group[0]->Card()) > Bucket(card);
    // Date groups are ordered by their newest card, so the whole group is searched for it.
    Sql::DateTime newest = group[0]->Card()->CreatedAt;
    for (const CardViewModelPtr& viewModel : group) newest = std::max(newest, viewModel->Card()->CreatedAt);
    return newest > card.CreatedAt;
}

// Collation keys are comparable only when the same collator made them, so a new UI language drops
// the cached keys along with the collator.
void GroupedCardsCollection::FollowUiLanguage() const {
    const QString language = Platform::Language::UiLanguage();
    if (m_collator && language == m_sortKeysLanguage) return;
    m_sortKeys.clear();
    m_sortKeysLanguage = language;
    m_collator.emplace(UiCollator());
}

// Needs the collator to be set. The returned reference is good until FollowUiLanguage clears the
// cache.
const GroupedCardsCollection::RepeatKey& GroupedCardsCollection::RepeatKeyOf(const QString& key) const {
    auto cached = m_sortKeys.find(key);
    if (cached == m_sortKeys.end())
        cached = m_sortKeys.emplace(key, RepeatKey{m_collator->sortKey(key), Models::CardRepeats::Folded(key)}).first;
    return cached->second;
}

void GroupedCardsCollection::Show(const CardPtr& card, const std::optional<CardMatch>& match) {
    // Cards find their place by comparison: the collation keys of repeat keys are made once.
    if (m_sort == CardSort::Frequency) FollowUiLanguage();
    CardViewModelPtr viewModel = ViewModel(card, match);
    SetMatchedCount(m_matchedCount + 1);
    const QString key = KeyOf(*card);
    for (const GroupInfoListPtr& group : *this) {
        if (group->Key() != key) continue;
        int at = 0;
        while (at < group->Count() && StandsBefore(*(*group)[at]->Card(), *card)) ++at;
        // Goes in front of the first card it does not have to follow, so a card with an equal
        // creation time lands ahead of the existing one.
        group->Insert(at, viewModel);
        return;
    }
    auto group = std::make_shared<GroupInfoList>(key);
    // Filled before it is inserted, so listeners do not see an empty group appear.
    group->Add(viewModel);
    int at = 0;
    while (at < Count() && StandsBefore(*(*this)[at], *card)) ++at;
    Insert(at, group);
}

void GroupedCardsCollection::Hide(const CardPtr& card, const GroupInfoListPtr& group) {
    for (int i = 0; i < group->Count(); ++i) {
        if ((*group)[i]->Card() != card) continue;
        group->RemoveAt(i);
        SetMatchedCount(m_matchedCount - 1);
        break;
    }
    // A group that lost its last card is removed, so no header stands without cards.
    if (group->Count() == 0) Remove(group);
}

void GroupedCardsCollection::RemoveCards(const std::vector<CardPtr>& cards) {
    const std::set<CardPtr> gone(cards.begin(), cards.end());
    // A copy, because removing a group changes the list being walked.
    const std::vector<GroupInfoListPtr> groups = Items();
    for (const GroupInfoListPtr& group : groups) {
        const bool all = std::all_of(group->begin(), group->end(),
                                     [&](const CardViewModelPtr& vm) { return gone.count(vm->Card()) > 0; });
        // When every card of a group goes, the group leaves in one change instead of card by card.
        if (all) {
            // Read before the removal and limited to listed cards: cards the query had filtered
            // out were never counted.
            SetMatchedCount(m_matchedCount - group->Count());
            Remove(group);
            continue;
        }
        // Walks backwards so that a removal does not shift the positions still to be visited.
        for (int i = group->Count() - 1; i >= 0; --i) {
            if (gone.count((*group)[i]->Card()) == 0) continue;
            group->RemoveAt(i);
            SetMatchedCount(m_matchedCount - 1);
        }
    }
}

bool GroupedCardsCollection::IsShown(const CardViewModelPtr& viewModel) const {
    for (const GroupInfoListPtr& group : *this)
        if (group->IndexOf(viewModel) >= 0) return true;
    return false;
}

}  // namespace Lexiwand::Core::SavedWords::ViewModels
