/*
 * Checks how saved cards are sorted into titled groups, by day or by how often a word was saved,
 * and how those groups change as cards come, go or are edited. Cards enter through the fake
 * service, the grouping under test listens to that collection, and Layout turns the result into
 * one string to compare. A counter on the Rebuilt event tells a small update from a full
 * regrouping. Time zone and clock are fixed, because titles such as "Today" depend on both.
 */
#include "Core/SavedWords/ViewModels/GroupedCardsCollection.h"
#include "FakeCardsService.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords;
using namespace Lexiwand::Core::SavedWords::ViewModels;
using namespace std::chrono;
using Models::Card;
using Models::CardPtr;

namespace {

// Local time is Berlin's; "now" is 2026-03-10 10:00 UTC.
class GroupedCardsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Berlin is one hour ahead of UTC on these March dates, so 22:30 UTC on March 9 is still
        // that day, while 23:30 UTC is already 00:30 on March 10. The day test relies on this to
        // tell local days from UTC days.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    GroupedCardsTest() {
        // Moves the clock by 68 days and 10 hours, the distance from January 1, 2026, which is the
        // start this sum counts on.
        m_clock.Advance(duration_cast<Platform::Duration>(sys_days{year{2026} / 3 / 10} - sys_days{year{2026} / 1 / 1} + 10h));
    }

    CardPtr NewCard(const QString& word, const Sql::DateTime& created) {
        auto card = std::make_shared<Card>();
        card->OriginalWord = word;
        card->LanguageTag = QStringLiteral("de");
        card->CreatedAt = created;
        return card;
    }
    std::unique_ptr<GroupedCardsCollection> Make(CardSort sort) {
        auto grouped = std::make_unique<GroupedCardsCollection>(
            m_service.cards, sort, m_service.repeats,
            [this](const CardPtr& card) {
                // One view model per card is kept here, so a card that is hidden and shown again
                // gets the same one back.
                auto& vm = m_viewModels[card];
                if (!vm) vm = std::make_shared<CardViewModel>(card, m_service);
                return vm;
            },
            m_clock);
        // Subscribed before the caller attaches, so the build done by Attach counts as the first.
        // The subscription is a member because it has to outlive this call.
        m_rebuiltSubscription = grouped->Rebuilt.Subscribe([this] { ++m_rebuilds; });
        return grouped;
    }
    void Add(const std::vector<CardPtr>& cards) {
        // The counts are dropped before the cards go in: a grouping by frequency regroups during
        // AddRange and would otherwise read the old numbers.
        m_service.repeats.Invalidate();
        m_service.cards.AddRange(cards);
    }
    // "Title: word word | Title: word"
    static QString Layout(const GroupedCardsCollection& grouped) {
        QStringList groups;
        for (const auto& group : grouped) {
            QStringList words;
            for (const auto& vm : *group) words << vm->Card()->OriginalWord;
            groups << group->Title() + QStringLiteral(": ") + words.join(u' ');
        }
        return groups.join(QStringLiteral(" | "));
    }

    Testing::FakeCardsService m_service;
    Platform::ManualClock m_clock;
    std::map<CardPtr, std::shared_ptr<CardViewModel>> m_viewModels;
    int m_rebuilds = 0;
    Platform::Event<>::Subscription m_rebuiltSubscription;
};

TEST_F(GroupedCardsTest, DayGroupsFollowAdditionsAndRemovals) {
    // Added oldest first, so the order seen later comes from the sorting and not from the
    // collection. The removals below use these positions: late 0, feb 1, yesterday 2, midnight 3,
    // today 4.
    Add({NewCard(QStringLiteral("late"), Sql::DateTime::FromParts(2025, 12, 31, 12)),
         NewCard(QStringLiteral("feb"), Sql::DateTime::FromParts(2026, 2, 2, 12)),
         NewCard(QStringLiteral("yesterday"), Sql::DateTime::FromParts(2026, 3, 9, 22, 30)),
         NewCard(QStringLiteral("midnight"), Sql::DateTime::FromParts(2026, 3, 9, 23, 30)),
         NewCard(QStringLiteral("today"), Sql::DateTime::FromParts(2026, 3, 10, 8))});
    auto grouped = Make(CardSort::Date);
    grouped->Attach();
    EXPECT_EQ(Layout(*grouped), QStringLiteral("Today: today midnight | Yesterday: yesterday | February 2: feb | "
                                               "December 31, 2025: late"));
    EXPECT_EQ(grouped->MatchedCount(), 5);
    EXPECT_EQ(m_rebuilds, 1);

    // One saved card: shown at the top of its day, before an equal time, without a rebuild.
    auto now = NewCard(QStringLiteral("now"), Sql::DateTime::FromParts(2026, 3, 10, 8));
    Add({now});
    EXPECT_TRUE(Layout(*grouped).startsWith(QStringLiteral("Today: now today midnight |")));
    EXPECT_EQ(m_rebuilds, 1);
    EXPECT_EQ(grouped->MatchedCount(), 6);

    // Deleting a whole day removes its group.
    m_service.cards.RemoveRange(std::vector<CardPtr>{m_service.cards[2], m_service.cards[1]});
    EXPECT_EQ(Layout(*grouped), QStringLiteral("Today: now today midnight | December 31, 2025: late"));
    EXPECT_EQ(grouped->MatchedCount(), 4);

    // The first card of a new day opens "Today" at the top.
    m_service.cards.RemoveRange(std::vector<CardPtr>{now, m_service.cards[2], m_service.cards[1]});
    // The collection was late, midnight, today, now, so indexes 2 and 1 named today and midnight.
    // Both were read before the removal began, so neither had shifted.
    EXPECT_EQ(Layout(*grouped), QStringLiteral("December 31, 2025: late"));
    Add({NewCard(QStringLiteral("fresh"), Sql::DateTime::FromParts(2026, 3, 10, 9))});
    EXPECT_EQ(Layout(*grouped), QStringLiteral("Today: fresh | December 31, 2025: late"));
    // Still only the build from Attach: groups were opened and removed one by one.
    EXPECT_EQ(m_rebuilds, 1);
}

TEST_F(GroupedCardsTest, FrequencyGroupsRebuildOnEveryChange) {
    auto hund = NewCard(QStringLiteral("Hund"), Sql::DateTime::FromParts(2026, 3, 1));
    auto katze = NewCard(QStringLiteral("Katze"), Sql::DateTime::FromParts(2026, 3, 2));
    auto baum = NewCard(QStringLiteral("Baum"), Sql::DateTime::FromParts(2026, 3, 3));
    Add({hund, katze, baum});
    auto grouped = Make(CardSort::Frequency);
    grouped->Attach();
    EXPECT_EQ(Layout(*grouped), QStringLiteral("Once: Baum Hund Katze"));
    // The second Hund also changes the group of the first, which is why adding one card here
    // regroups everything, unlike the grouping by day.
    Add({NewCard(QStringLiteral("Hund"), Sql::DateTime::FromParts(2026, 3, 4))});
    EXPECT_EQ(Layout(*grouped), QStringLiteral("2 times: Hund Hund | Once: Baum Katze"));
    EXPECT_EQ(m_rebuilds, 2);
}

TEST_F(GroupedCardsTest, AnEditedCardMayDisappearButDoesNotMove) {
    auto hund = NewCard(QStringLiteral("Hund"), Sql::DateTime::FromParts(2026, 3, 10, 7));
    auto haus = NewCard(QStringLiteral("Haus"), Sql::DateTime::FromParts(2026, 3, 1));
    Add({hund, haus});
    auto grouped = Make(CardSort::Date);
    grouped->Attach();
    grouped->Apply(Search::SearchQuery::Parse(QStringLiteral("h")), CardSort::Date);
    // One rebuild from Attach and one from Apply.
    EXPECT_EQ(m_rebuilds, 2);
    // First group, first card: the view model of Hund, which now carries the match for "h".
    ASSERT_NE((*(*grouped)[0])[0]->SearchMatch(), nullptr);

    haus->OriginalWord = QStringLiteral("Maus");
    // The card's field was set directly, so the grouping is told by hand to test it against the
    // query again. "Maus" has no h, and its group goes with it.
    grouped->Reevaluate(haus);
    EXPECT_EQ(Layout(*grouped), QStringLiteral("Today: Hund"));
    EXPECT_EQ(grouped->MatchedCount(), 1);
    haus->OriginalWord = QStringLiteral("Haus");
    grouped->Reevaluate(haus);
    EXPECT_EQ(Layout(*grouped), QStringLiteral("Today: Hund | March 1: Haus"));

    // An empty query lets all cards through and must also clear the match left on Hund, as the
    // last check shows.
    grouped->Apply({}, CardSort::Date);
    hund->OriginalWord = QStringLiteral("Zebra");
    grouped->Reevaluate(hund);
    EXPECT_EQ(Layout(*grouped), QStringLiteral("Today: Zebra | March 1: Haus"));
    EXPECT_EQ((*(*grouped)[0])[0]->SearchMatch(), nullptr);
}

// By frequency a card that shows again takes its place in the UI language's collation order.
TEST_F(GroupedCardsTest, AnEditedCardShowsAgainInCollationOrder) {
    auto ahre = NewCard(QStringLiteral("Ähre"), Sql::DateTime::FromParts(2026, 3, 1));
    Add({ahre, NewCard(QStringLiteral("Esel"), Sql::DateTime::FromParts(2026, 3, 2)),
         NewCard(QStringLiteral("Zebra"), Sql::DateTime::FromParts(2026, 3, 3))});
    auto grouped = Make(CardSort::Frequency);
    grouped->Attach();
    // The "e" is found in all three words. By code point Ä comes after Z, so a plain comparison
    // would put Ähre last; collation puts it before Esel.
    grouped->Apply(Search::SearchQuery::Parse(QStringLiteral("e")), CardSort::Frequency);
    EXPECT_EQ(Layout(*grouped), QStringLiteral("Once: Ähre Esel Zebra"));
    ahre->OriginalWord = QStringLiteral("Kuh");
    grouped->Reevaluate(ahre);
    EXPECT_EQ(Layout(*grouped), QStringLiteral("Once: Esel Zebra"));
    ahre->OriginalWord = QStringLiteral("Ähre");
    grouped->Reevaluate(ahre);
    EXPECT_EQ(Layout(*grouped), QStringLiteral("Once: Ähre Esel Zebra"));
}

}  // namespace
