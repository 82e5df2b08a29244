/*
 * Checks how cards and their resources are stored, loaded, updated and deleted, by running the
 * store's calls against a real SQLite file. Tests write through Add or push raw SQL through Exec,
 * the latter for states such as damaged or orphaned rows, and then read back through All or
 * Column. Statements finishing on the test's connection are appended to m_statements, including
 * those of Exec and of reads. A test that checks the list must therefore clear it just before the
 * call it watches.
 */
#include "Database/CardDataStore.h"
#include "Database/DatabaseTestSupport.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Lexiwand;
using namespace Lexiwand::Database;
using namespace Lexiwand::Database::Testing;
using Core::SavedWords::Models::Card;
using Core::SavedWords::Models::Resource;
using Platform::RunSync;

namespace {

// A migrated words.db on a real file, with an open connection whose statements are recorded.
class CardDataStoreTest : public DatabaseFixture {
protected:
    // The order matters: the trace needs the handle of an open connection, so it is registered
    // last. The migrations have run by then and leave nothing in m_statements.
    void SetUp() override {
        DatabaseFixture::SetUp();
        m_controller.emplace(Locations());
        m_controller->ApplyMigrations();
        m_connection.emplace(m_controller->GetConnection());
        m_connection->Open();
        sqlite3_trace_v2(m_connection->Handle(), SQLITE_TRACE_PROFILE, &CardDataStoreTest::Trace, this);
    }

    // A statement when it finishes: the cascade's actions inside it are not counted apart.
    static int Trace(unsigned, void* self, void* statement, void*) {
        // The text is the one that was prepared, with bound parameters left as placeholders. A
        // null becomes an empty entry, so the statement still counts.
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        static_cast<CardDataStoreTest*>(self)->m_statements << QString::fromUtf8(sql ? sql : "");
        return 0;
    }

    // Filenames are the word plus an index: "Hund" with 2 resources gives Hund0.jpg and Hund1.jpg.
    // The raw SQL in the tests finds its rows by these names, so a change here must be made there
    // too.
    static Card MakeCard(const QString& word, int resources = 0) {
        Card card;
        card.OriginalWord = word;
        card.LanguageTag = QStringLiteral("de");
        card.ExecutableName = QStringLiteral("game.exe");
        card.WindowTitle = QStringLiteral("Game");
        card.LongContextHtml = QStringLiteral("Der <u>") + word + QStringLiteral("</u> bellt.");
        card.Definition = QStringLiteral("a definition");
        for (int i = 0; i < resources; ++i) {
            Resource resource;
            resource.Filename = word + QString::number(i) + QStringLiteral(".jpg");
            resource.ResourceType = i;
            resource.LanguageTag = QStringLiteral("de");
            // Only the first resource gets a rectangle, so one card with two resources covers both
            // a set and an empty CropRect.
            if (i == 0) resource.CropRect = QRectF(1, 2, 30, 40);
            card.Resources.push_back(resource);
        }
        return card;
    }

    Card Add(const Card& card) { return RunSync(CardDataStore::AddCardAsync(*m_connection, card)); }
    // Keeps only the cards and drops SkippedRows and FirstProblem; a test about skipped rows has
    // to call the store itself.
    std::vector<Card> All() {
        std::vector<Card> cards;
        for (const auto& card : RunSync(CardDataStore::GetAllCardsAsync(*m_connection)).Cards) cards.push_back(*card);
        return cards;
    }
    // A failed ASSERT leaves only this helper, not the calling test: the failure is recorded and
    // the test runs on.
    void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(m_connection->Handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    // Optional because both can be built only in SetUp, once the base fixture is ready. The
    // connection is declared after the controller and so is destroyed before it.
    std::optional<DatabaseController> m_controller;
    std::optional<Sql::SqliteConnection> m_connection;
    QStringList m_statements;
};

TEST_F(CardDataStoreTest, AddedCardsComeBackWithTheirResources) {
    Card card = MakeCard(QStringLiteral("Hund"), 2);
    card.Gender = QStringLiteral("GrammaticalGender_Masculine");
    const Card stored = Add(card);
    EXPECT_GT(stored.Id, 0);
    EXPECT_EQ(card.Id, 0) << "the card passed in stays as it was";
    EXPECT_EQ(stored.GUID, card.GUID);
    EXPECT_EQ(stored.CreatedAt, card.CreatedAt);
    ASSERT_EQ(stored.Resources.size(), 2u);
    EXPECT_EQ(stored.Resources[0].CardId, stored.Id);
    EXPECT_EQ(stored.Resources[0].CropRect, QRectF(1, 2, 30, 40));
    EXPECT_EQ(stored.Resources[1].CropRect, std::nullopt);

    const Card bare = Add(MakeCard(QStringLiteral("Katze")));
    EXPECT_TRUE(bare.Resources.empty());
    // The checks above look at what Add returned; from here on the values are read back from the
    // database, and cards are expected in the order they were added.
    const auto all = All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Gender, card.Gender);
    EXPECT_EQ(all[0].ContextReading, std::nullopt);
    EXPECT_EQ(all[0].Resources.size(), 2u);
    EXPECT_TRUE(all[1].Resources.empty());
}

// Every column reaches its own field on every row, a row of NULLs between rows of texts included.
TEST_F(CardDataStoreTest, EveryColumnComesBackInItsOwnField) {
    using Text = std::optional<QString>;
    // Each name serves both as the stem of the stored text and as the label of a failure. Since no
    // two columns hold the same text, a mix-up of two columns shows. A new optional text field of
    // Card needs an entry here to be covered.
    const std::pair<const char*, Text Card::*> texts[] = {
        {"ContextReading", &Card::ContextReading}, {"DictionaryForm", &Card::DictionaryForm},
        {"Definition", &Card::Definition},         {"DefinitionLanguageTag", &Card::DefinitionLanguageTag},
        {"Ipa", &Card::Ipa},                       {"Reading", &Card::Reading},
        {"PartOfSpeech", &Card::PartOfSpeech},     {"Forms", &Card::Forms},
        {"Parts", &Card::Parts},                   {"Gender", &Card::Gender},
        {"Article", &Card::Article},               {"Explanation", &Card::Explanation},
        {"CefrLevel", &Card::CefrLevel},           {"Synonyms", &Card::Synonyms},
        {"Transliteration", &Card::Transliteration}, {"Inflection", &Card::Inflection},
        {"UsageLabels", &Card::UsageLabels},       {"WordTranslation", &Card::WordTranslation},
        {"ContextTranslation", &Card::ContextTranslation}, {"TranslationLanguageTag", &Card::TranslationLanguageTag},
    };
    std::vector<Card> written;
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) {
        Card card = MakeCard(QStringLiteral("word%1").arg(i));
        // Card 0 stores "Ipa0" in Ipa, card 1 stores nothing and card 2 stores "Ipa2". A value
        // carried over from the previous row would show up in card 1.
        for (const auto& [name, member] : texts)
            card.*member = i == 1 ? Text() : Text(QString::fromLatin1(name) + QString::number(i));
        card.ExecutableName = QStringLiteral("app%1").arg(i);
        card.WindowTitle = QStringLiteral("title%1").arg(i);
        card.UpdatedAt = Sql::DateTime::FromParts(2024, 5, 6, 7, 8, i);
        // Only the Id is taken from the result. The loaded cards are compared with what was passed
        // in, not with the store's own copy.
        ids.push_back(Add(card).Id);
        written.push_back(card);
    }
    const auto all = All();
    ASSERT_EQ(all.size(), written.size());
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        const Card& card = written[i];
        for (const auto& [name, member] : texts) EXPECT_EQ(all[i].*member, card.*member) << name;
        EXPECT_EQ(all[i].Id, ids[i]);
        EXPECT_EQ(all[i].GUID, card.GUID);
        EXPECT_EQ(all[i].CreatedAt, card.CreatedAt);
        EXPECT_EQ(all[i].UpdatedAt, card.UpdatedAt);
        EXPECT_EQ(all[i].CreatedOnVersion, card.CreatedOnVersion);
        EXPECT_EQ(all[i].OriginalWord, card.OriginalWord);
        EXPECT_EQ(all[i].ExecutableName, card.ExecutableName);
        EXPECT_EQ(all[i].WindowTitle, card.WindowTitle);
        EXPECT_EQ(all[i].LongContextHtml, card.LongContextHtml);
        EXPECT_EQ(all[i].LanguageTag, card.LanguageTag);
    }
}

TEST_F(CardDataStoreTest, LoadSkipsDamageInResourceRows) {
    const Card stored = Add(MakeCard(QStringLiteral("Hund"), 1));
    // A row left behind by an old database without the cascade, and a damaged rectangle.
    Exec("PRAGMA foreign_keys = OFF;");
    // No card has Id 999, so this insert would be refused while foreign keys are enforced.
    Exec("INSERT INTO Resources (CardId, Filename, ResourceType, LanguageTag, CropRect) VALUES (999, 'orphan.jpg', 0, '', NULL);");
    // One unreadable part, "abc", costs the whole rectangle, but neither the resource nor its
    // card.
    Exec("UPDATE Resources SET ContextRect = '10,20,abc,40' WHERE Filename = 'Hund0.jpg';");
    const auto all = All();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0].Resources.size(), 1u);
    EXPECT_EQ(all[0].Resources[0].Filename, QStringLiteral("Hund0.jpg"));
    EXPECT_EQ(all[0].Resources[0].ContextRect, std::nullopt);
    EXPECT_EQ(all[0].Id, stored.Id);
}

TEST_F(CardDataStoreTest, ADamagedCardRowIsSkippedAndCounted) {
    struct Case {
        const char* name;
        const char* damage;  // applied to the second of three cards
    };
    // The two large numbers are 2^32 and 2^33. Cut to 32 bits both would become 0 and look like
    // ordinary values, so the cases pass only if the range is checked.
    const Case cases[] = {
        {"unreadable CreatedAt", "UPDATE Cards SET CreatedAt = 'yesterday' WHERE OriginalWord = 'Katze';"},
        {"unreadable GUID", "UPDATE Cards SET GUID = 'not a guid' WHERE OriginalWord = 'Katze';"},
        {"Id beyond 32 bits", "UPDATE Cards SET Id = 4294967296 WHERE OriginalWord = 'Katze';"},
        {"unreadable media row", "UPDATE Resources SET ResourceType = 8589934592 WHERE Filename = 'Katze0.jpg';"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM Cards;");
        Add(MakeCard(QStringLiteral("Hund")));
        Add(MakeCard(QStringLiteral("Katze"), 1));
        Add(MakeCard(QStringLiteral("Maus")));
        // With enforcement off, the Id of a card that has a resource can be changed on its own. It
        // must be on again before the next round, whose DELETE relies on the cascade.
        Exec("PRAGMA foreign_keys = OFF;");
        Exec(c.damage);
        Exec("PRAGMA foreign_keys = ON;");
        const auto stored = RunSync(CardDataStore::GetAllCardsAsync(*m_connection));
        ASSERT_EQ(stored.Cards.size(), 2u);
        EXPECT_EQ(stored.Cards[0]->OriginalWord, QStringLiteral("Hund"));
        EXPECT_EQ(stored.Cards[1]->OriginalWord, QStringLiteral("Maus"));
        // An unreadable resource row also counts as one skipped card: the card is left out whole,
        // not loaded without its media.
        EXPECT_EQ(stored.SkippedRows, 1);
        EXPECT_FALSE(stored.FirstProblem.isEmpty());
        // The damaged row is left as it was.
        EXPECT_EQ(Column(*m_connection, "SELECT COUNT(*) FROM Cards WHERE OriginalWord = 'Katze';"), QStringList{"1"});
    }
}

TEST_F(CardDataStoreTest, UpdateReplacesResourcesOrChangesNothing) {
    Card card = Add(MakeCard(QStringLiteral("Hund"), 2));
    card.Definition = std::nullopt;
    // Leaves Hund1.jpg, already stored, followed by a new resource without an Id. The update must
    // keep the one, add the other and drop Hund0.jpg.
    card.Resources.erase(card.Resources.begin());
    Resource audio;
    audio.Filename = QStringLiteral("word.mp3");
    audio.ResourceType = 1;
    card.Resources.push_back(audio);
    RunSync(CardDataStore::UpdateCardAsync(*m_connection, card));
    // The update writes the new keys into the card passed in, unlike Add, which leaves its
    // argument alone.
    EXPECT_EQ(card.Resources[1].CardId, card.Id);
    EXPECT_GT(card.Resources[1].Id, 0);
    auto all = All();
    EXPECT_EQ(all[0].Definition, std::nullopt);
    ASSERT_EQ(all[0].Resources.size(), 2u);
    EXPECT_EQ(all[0].Resources[1].Filename, QStringLiteral("word.mp3"));

    // This card was never stored, so its Id is 0. It is rejected before any SQL runs, which the
    // empty statement list proves.
    Card zero = MakeCard(QStringLiteral("Null"));
    m_statements.clear();
    EXPECT_THROW(RunSync(CardDataStore::UpdateCardAsync(*m_connection, zero)), Platform::ArgumentError);
    EXPECT_TRUE(m_statements.isEmpty());

    // An Id that matches no row is noticed only once the database is involved, so this case also
    // checks that no transaction stays open.
    Card missing = card;
    missing.Id = card.Id + 100;
    missing.OriginalWord = QStringLiteral("changed");
    try {
        RunSync(CardDataStore::UpdateCardAsync(*m_connection, missing));
        FAIL() << "no error";
    } catch (const Platform::InvalidOperation& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Failed to update Card."));
    }
    all = All();
    EXPECT_EQ(all[0].OriginalWord, QStringLiteral("Hund"));
    EXPECT_EQ(all[0].Resources.size(), 2u);
    EXPECT_FALSE(m_connection->IsInTransaction());
}

TEST_F(CardDataStoreTest, AFailingThirdResourceStoresNothing) {
    // ABORT undoes only the failing insert, not the ones before it. The card, Hund0.jpg and
    // Hund1.jpg disappear only if the store rolls back its transaction. Being TEMP, the trigger
    // belongs to this connection and leaves the schema in the file alone.
    Exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.Resources WHEN NEW.Filename = 'Hund2.jpg' "
         "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");
    EXPECT_THROW(Add(MakeCard(QStringLiteral("Hund"), 3)), std::exception);
    EXPECT_TRUE(All().empty());
    // Counted directly, because loading passes over resources without a card and All would not
    // reveal leftovers.
    EXPECT_EQ(Column(*m_connection, "SELECT COUNT(*) FROM Resources;"), QStringList{QStringLiteral("0")});

    // The same in an update: the card keeps its old columns and resources.
    Card card = Add(MakeCard(QStringLiteral("Katze"), 1));
    Card changed = card;
    changed.OriginalWord = QStringLiteral("Kater");
    // These are again Hund0.jpg to Hund2.jpg, so the trigger stops the update at its third
    // resource, after other changes were made.
    changed.Resources = MakeCard(QStringLiteral("Hund"), 3).Resources;
    EXPECT_THROW(RunSync(CardDataStore::UpdateCardAsync(*m_connection, changed)), std::exception);
    const auto all = All();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].OriginalWord, QStringLiteral("Katze"));
    ASSERT_EQ(all[0].Resources.size(), 1u);
    EXPECT_EQ(all[0].Resources[0].Filename, QStringLiteral("Katze0.jpg"));
    EXPECT_EQ(changed.Resources[0].Id, 0) << "ids are taken only from a committed update";
}

TEST_F(CardDataStoreTest, DeletesGoFiveHundredIdsToAStatement) {
    // Fills the empty table with 1300 cards, Ids 1 to 1300, in one statement; the counter in the
    // GUID keeps each one distinct.
    Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1300) "
         "INSERT INTO Cards (GUID, CreatedOnVersion, CreatedAt, UpdatedAt, OriginalWord, LanguageTag, ExecutableName, "
         "WindowTitle, LongContextHtml) SELECT printf('%08X-0000-0000-0000-000000000000', i), '2.4.1.0', "
         "'2025-01-01 00:00:00', '2025-01-01 00:00:00', 'w' || i, 'de', 'a', 'b', 'c' FROM n;");
    Exec("INSERT INTO Resources (CardId, Filename, ResourceType, LanguageTag) VALUES (5, 'five.jpg', 0, '');");
    std::vector<int32_t> ids;
    for (int id = 1; id <= 1234; ++id) ids.push_back(id);
    m_statements.clear();
    RunSync(CardDataStore::DeleteCardsAsync(*m_connection, ids));
    // 1234 ids split into 500, 500 and 234. A separate delete for the resources would raise the
    // count; the row of card 5 has to go through the cascade.
    ASSERT_EQ(m_statements.size(), 3);
    // 233 commas separate 234 ids, which holds as long as the statement has no other comma.
    EXPECT_EQ(m_statements[2].count(u',') + 1, 234);
    // 1300 cards less 1234 leaves 66.
    EXPECT_EQ(Column(*m_connection, "SELECT COUNT(*) FROM Cards;"), QStringList{QStringLiteral("66")});
    EXPECT_EQ(Column(*m_connection, "SELECT COUNT(*) FROM Resources;"), QStringList{QStringLiteral("0")});

    m_statements.clear();
    // An empty list must return without sending any statement.
    RunSync(CardDataStore::DeleteCardsAsync(*m_connection, {}));
    EXPECT_TRUE(m_statements.isEmpty());
}

}  // namespace
