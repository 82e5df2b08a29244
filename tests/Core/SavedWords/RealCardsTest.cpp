// The saved-words stack on a real words.db holding cards built from real dictionary entries
// (CC-CEDICT in Chinese manual pages, GCIDE, the Littré, WordNet): load, search, edit, save
// through a failure, delete.
#include "../../../tools/lexiwand-cards/CardCorpus.h"
#include "Core/SavedWords/Search/SearchText.h"
#include "Core/SavedWords/ViewModels/SavedWordsViewModel.h"
#include "Database/CardDataStore.h"
#include "Database/DatabaseTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords;
using namespace Lexiwand::Core::SavedWords::ViewModels;
using namespace std::chrono_literals;
using Models::Card;
using Models::CardPtr;
using Platform::RunSync;

namespace {

// Fills a new words.db with 400 corpus cards before a test and keeps the same cards in m_seeded,
// from which the expected counts are taken. The tests then read the database through a service
// made by Start.
class RealCardsTest : public Database::Testing::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // The skip ends SetUp and keeps the test body from running, but GoogleTest still calls
        // TearDown, so the base SetUp has to come first.
        if (Testing::TestDataDir().isEmpty()) GTEST_SKIP() << "LEXIWAND_TESTDATA is not set";
        m_locations = Locations();
        Database::DatabaseController controller(m_locations);
        controller.ApplyMigrations();
        Sql::SqliteConnection connection = controller.GetConnection();
        m_seeded = Tools::CardCorpus::Build(400, Tools::CardCorpusSources::Default());
        // A fatal failure here also keeps the test body from running, so the counts below can rely
        // on exactly 400 cards.
        ASSERT_EQ(m_seeded.size(), 400u);
        for (const Card& card : m_seeded) RunSync(Database::CardDataStore::AddCardAsync(connection, card));
    }
    std::unique_ptr<Services::CardsService> Start() {
        auto service = std::make_unique<Services::CardsService>(m_locations, m_clock);
        // Waits until the cards are loaded, so callers can read Cards() at once. The shared task
        // is a parameter and not a capture, which gives the coroutine its own copy in its frame.
        RunSync([](Platform::SharedTask<void> loaded) -> Platform::Task<void> { co_await loaded; }(service->Loaded()));
        return service;
    }
    int Count(const QString& language) const {
        // Counts in the seed and not in the service, so an expected number does not come from the
        // code under test.
        return int(std::count_if(m_seeded.begin(), m_seeded.end(), [&](const Card& c) { return c.LanguageTag == language; }));
    }

    Database::DatabaseLocations m_locations;
    Platform::ManualClock m_clock;
    std::vector<Card> m_seeded;
};

TEST_F(RealCardsTest, ListSearchEditAndDelete) {
    auto service = Start();
    ASSERT_EQ(service->Cards().Count(), 400);
    QStringList languages;
    for (const auto& language : service->Languages()) languages << language->Tag;
    EXPECT_EQ(languages.size(), 3) << languages.join(u',').toStdString();

    SavedWordsViewModel page(*service, CardSort::Date, m_clock);
    page.Init(service->Cards());
    EXPECT_EQ(page.TotalCount(), 400);
    EXPECT_EQ(page.ResultCount(), 400);
    for (const auto& [query, expected] : std::vector<std::pair<QString, int>>{
             {QStringLiteral("lang:fr"), Count(QStringLiteral("fr"))},
             {QStringLiteral("-lang:fr -lang:en"), Count(QStringLiteral("zh-Hans"))}}) {
        SCOPED_TRACE(query.toStdString());
        page.SetSearchText(query);
        // The manual clock is never advanced in this test, so the filter is applied by hand after
        // the text is set.
        page.ApplyFilters();
        EXPECT_EQ(page.ResultCount(), expected);
    }
    // A Chinese word of the seed is found by its own characters and shows where.
    const auto chinese = std::find_if(service->Cards().begin(), service->Cards().end(),
                                      [](const CardPtr& c) { return c->LanguageTag == u"zh-Hans"; });
    ASSERT_NE(chinese, service->Cards().end());
    page.SetSearchText(QStringLiteral("form:") + (*chinese)->OriginalWord);
    page.ApplyFilters();
    // At least one and not exactly one, because other cards may contain the same characters.
    EXPECT_GE(page.ResultCount(), 1);
    ASSERT_NE(page.SelectedCard(), nullptr);
    ASSERT_NE(page.SelectedCard()->SearchMatch(), nullptr);
    EXPECT_EQ(page.SelectedCard()->SearchMatch()->Matches()[0].Field->Name(), QStringLiteral("form"));

    // An edit that meets a failing database is kept and written once the database takes it.
    auto edited = page.SelectedCard();
    {
        auto connection = Database::DatabaseController(m_locations).GetConnection();
        connection.Open();
        // The trigger makes each UPDATE on Cards fail while reading still works. It is made over a
        // connection of its own, which goes out of scope before the edit.
        ASSERT_EQ(sqlite3_exec(connection.Handle(),
                               "CREATE TRIGGER Refuse BEFORE UPDATE ON Cards BEGIN SELECT RAISE(ABORT, 'no'); END;",
                               nullptr, nullptr, nullptr), SQLITE_OK);
    }
    edited->SetWordTranslation(QStringLiteral("my own translation"));
    // Flushing by hand tries the write now. The refused write does not throw out of the flush; the
    // card stays counted as pending for the next one.
    RunSync(service->FlushPendingSavesAsync());
    EXPECT_EQ(service->PendingCount(), 1);
    {
        auto connection = Database::DatabaseController(m_locations).GetConnection();
        connection.Open();
        ASSERT_EQ(sqlite3_exec(connection.Handle(), "DROP TRIGGER Refuse;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    RunSync(service->FlushPendingSavesAsync());
    EXPECT_EQ(service->PendingCount(), 0);

    // The second service loads its cards from the database as new objects, so only the id can find
    // this card again.
    const int32_t editedId = edited->Card()->Id;
    // Collected first, because deleting changes the collection this loop walks.
    std::vector<CardPtr> french;
    for (const CardPtr& card : service->Cards())
        if (card->LanguageTag == u"fr") french.push_back(card);
    // No ApplyFilters follows; the check that ResultCount equals TotalCount needs the emptied
    // search to have taken effect by then.
    page.SetSearchText(QString());
    RunSync(service->DeleteCardsAsync(french));
    EXPECT_EQ(page.TotalCount(), 400 - Count(QStringLiteral("fr")));
    EXPECT_EQ(page.ResultCount(), page.TotalCount());

    // The page was built on this service and lives to the end of the test, so it is detached
    // before the service is destroyed.
    page.Detach();
    service.reset();
    // Opens the same database anew, so what is checked from here on was really written and not
    // just held in memory.
    auto again = Start();
    EXPECT_EQ(again->Cards().Count(), 400 - Count(QStringLiteral("fr")));
    const auto reloaded = std::find_if(again->Cards().begin(), again->Cards().end(),
                                       [&](const CardPtr& c) { return c->Id == editedId; });
    ASSERT_NE(reloaded, again->Cards().end());
    EXPECT_EQ((*reloaded)->WordTranslation, QStringLiteral("my own translation"));
}

// The search's own case-insensitive scan against Qt's on real text of every script the seed holds:
// pieces of each field, in capitals and in small letters, are found first where Qt finds them.
TEST_F(RealCardsTest, SearchFindsPiecesOfFieldsWhereQtDoes) {
    int compared = 0;
    for (const Card& card : m_seeded) {
        for (const Search::CardField* field : Search::CardField::All()) {
            if (field->IsLanguageField()) continue;
            const QString value = field->Get(card).value_or(QString());
            if (value.isEmpty()) continue;
            // Start, middle and the last three characters, each piece at most 6 long. A value of
            // 10 gives 0 to 5, 5 to 9 and 7 to 9; a value of 2 gives the whole text each time.
            for (const qsizetype start : {qsizetype(0), value.size() / 2, std::max<qsizetype>(0, value.size() - 3)}) {
                const QString piece = value.mid(start, 6);
                for (const QString& query : {piece.toUpper(), piece.toLower()}) {
                    // Qt's answer is the reference, not `start`: the piece may occur earlier in
                    // the value, and the first place counts.
                    const qsizetype expected = value.indexOf(query, 0, Qt::CaseInsensitive);
                    if (expected < 0) continue;  // capitals of another length (ß, ŉ)
                    int index = 0, length = 0;
                    SCOPED_TRACE((field->Name() + u' ' + value.left(60) + QStringLiteral(" / ") + query).toStdString());
                    ASSERT_TRUE(Search::SearchText::TryFind(value, query, index, length));
                    EXPECT_EQ(index, expected);
                    EXPECT_EQ(length, query.size());
                    ++compared;
                }
            }
        }
    }
    // Guards against a test that passes because nearly everything was skipped: over 400 cards this
    // asks for more than ten comparisons a card.
    EXPECT_GT(compared, 4000);
}

}  // namespace
