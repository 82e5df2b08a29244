/*
 * Drives a list model that flattens day groups of cards into rows, a header row first and its
 * cards after it. A fake service's card collection feeds the grouping, which feeds the model, so a
 * card added to or removed from the service must come out as row changes. Qt's model tester
 * listens throughout and aborts on inconsistent model signals. The first cards go in before
 * Attach, and the later steps work on the attached chain.
 */
#include "Core/SavedWords/Views/GroupedCardsModel.h"
#include "FakeCardsService.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <ctime>
#include <map>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords;
using namespace Lexiwand::Core::SavedWords::ViewModels;
using Models::Card;
using Models::CardPtr;
using Views::GroupedCardsModel;

namespace {

class GroupedCardsModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Day headings depend on the local time zone; with UTC a card made at 12:00 keeps its own
        // date.
        qputenv("TZ", "UTC");
        tzset();
    }
    CardPtr NewCard(const QString& word, int day) {
        auto card = std::make_shared<Card>();
        card->OriginalWord = word;
        card->CreatedAt = Sql::DateTime::FromParts(2025, 6, day, 12);
        return card;
    }
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < m_model.rowCount(); ++i) {
            const QModelIndex index = m_model.index(i);
            rows << (index.data(GroupedCardsModel::IsHeaderRole).toBool() ? QStringLiteral("# ") : QString()) +
                        index.data().toString();
        }
        return rows;
    }

    Testing::FakeCardsService m_service;
    std::map<CardPtr, CardViewModelPtr> m_viewModels;
    // Members are built in this order because the groups refer to the service and the map, and the
    // model refers to the groups. The factory caches one view model per card, so the test can look
    // up the very pointer the model holds.
    GroupedCardsCollection m_groups{m_service.cards, CardSort::Date, m_service.repeats, [this](const CardPtr& card) {
                                        auto& vm = m_viewModels[card];
                                        if (!vm) vm = std::make_shared<CardViewModel>(card, m_service);
                                        return vm;
                                    }};
    GroupedCardsModel m_model{m_groups};
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(GroupedCardsModelTest, HeadersAndCardsFollowTheGroups) {
    m_service.cards.AddRange(std::vector<CardPtr>{NewCard(QStringLiteral("a"), 1), NewCard(QStringLiteral("b"), 2)});
    m_groups.Attach();
    EXPECT_EQ(Rows(), (QStringList{"# June 2, 2025", "b", "# June 1, 2025", "a"}));
    EXPECT_FALSE(m_model.flags(m_model.index(0)) & Qt::ItemIsSelectable);
    EXPECT_TRUE(m_model.flags(m_model.index(1)) & Qt::ItemIsSelectable);

    // Created after Attach, so the first fill is not counted.
    QSignalSpy resets(&m_model, &QAbstractItemModel::modelReset);
    auto c = NewCard(QStringLiteral("c"), 2);
    m_service.cards.Add(c);
    m_service.cards.Add(NewCard(QStringLiteral("d"), 3));
    EXPECT_EQ(Rows(), (QStringList{"# June 3, 2025", "d", "# June 2, 2025", "c", "b", "# June 1, 2025", "a"}));
    EXPECT_EQ(resets.count(), 0) << "single cards move single rows";
    // Row 3, since headers count as rows: June 3 header, d, June 2 header, c.
    EXPECT_EQ(m_model.RowOf(m_viewModels[c]), 3);
    EXPECT_EQ(m_model.CardAt(3), m_viewModels[c]);

    m_service.cards.Remove(c);
    // With c gone the collection is a, b, d, so index 0 is a, the last card of June 1, and its
    // header must go with it.
    m_service.cards.Remove(m_service.cards[0]);
    EXPECT_EQ(Rows(), (QStringList{"# June 3, 2025", "d", "# June 2, 2025", "b"}));
    EXPECT_EQ(resets.count(), 0);
    m_groups.Apply(Search::SearchQuery::Parse(QStringLiteral("d")), CardSort::Date);
    EXPECT_EQ(Rows(), (QStringList{"# June 3, 2025", "d"}));
}

}  // namespace
