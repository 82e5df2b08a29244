/*
 * Runs the card service against a migrated SQLite database, with a clock the tests move by hand in
 * place of real time. A test changes cards through the service, advances the clock, then reads the
 * tables over separate connections, so it checks what was committed and not only what the service
 * holds in memory. Two extra tables and two triggers record row updates and make them fail on
 * demand. Saves started by the timer end at an unknown moment and are waited for with WaitUntil,
 * while calls that return a task go through RunSync. Rows and files the service should meet while
 * loading must exist before Start is called.
 */
#include "Services/CardsService.h"

#include "Database/DatabaseTestSupport.h"
#include "Helpers/PackageHelper.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Database::Testing;
using namespace std::chrono_literals;
using Core::SavedWords::Models::Card;
using Core::SavedWords::Models::CardPtr;
using Core::SavedWords::Models::Resource;
using Platform::RunSync;
using Services::CardsService;
using Testing::WaitUntil;

namespace {

class CardsServiceTest : public DatabaseFixture {
protected:
    // The migrations have to run before the Exec below, because its triggers are attached to the
    // Cards table. The service is not created here, so a test can still prepare rows, or replace
    // the database file, before loading begins.
    void SetUp() override {
        DatabaseFixture::SetUp();
        m_locations = Locations();
        Database::DatabaseController(m_locations).ApplyMigrations();
        // Every update of a card row leaves a line, and updates fail while Refuse has a row.
        Exec("CREATE TABLE UpdateLog (CardId INTEGER); CREATE TABLE Refuse (x INTEGER);"
             "CREATE TRIGGER LogUpdate AFTER UPDATE ON Cards BEGIN INSERT INTO UpdateLog VALUES (NEW.Id); END;"
             "CREATE TRIGGER RefuseUpdate BEFORE UPDATE ON Cards WHEN (SELECT COUNT(*) FROM Refuse) > 0 "
             "BEGIN SELECT RAISE(ABORT, 'database is locked out'); END;");
    }
    // The service is destroyed before the base fixture cleans up, so that it does not outlive what
    // that fixture provides.
    void TearDown() override {
        m_service.reset();
        DatabaseFixture::TearDown();
    }

    // Runs one or more statements separated by semicolons. A failing ASSERT_EQ leaves only this
    // helper: the test is marked as failed, but its body goes on.
    void Exec(const char* sql) {
        auto connection = Database::DatabaseController(m_locations).GetConnection();
        connection.Open();
        ASSERT_EQ(sqlite3_exec(connection.Handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    // Opens a connection of its own for each call, so it sees only what the service has committed.
    // Numbers come back as text, which is why the tests compare with strings such as "2".
    QStringList Query(Sql::SqlText sql) {
        auto connection = Database::DatabaseController(m_locations).GetConnection();
        return Column(connection, std::move(sql));
    }

    // Returns only when loading has finished. The shared task is passed to the small coroutine as
    // a parameter and not captured, so it lives in the coroutine's frame for as long as the wait
    // lasts.
    CardsService& Start() {
        m_service = std::make_unique<CardsService>(m_locations, m_clock);
        RunSync([](Platform::SharedTask<void> loaded) -> Platform::Task<void> { co_await loaded; }(m_service->Loaded()));
        return *m_service;
    }

    // Builds a card that is not stored yet. Tests go on with the card AddCardAsync returns, since
    // that one carries the database Id.
    static CardPtr NewCard(const QString& word, const QString& language = QStringLiteral("de")) {
        auto card = std::make_shared<Card>();
        card->OriginalWord = word;
        card->LanguageTag = language;
        card->ExecutableName = QStringLiteral("game.exe");
        card->WindowTitle = QStringLiteral("Game");
        card->LongContextHtml = QStringLiteral("<u>") + word + QStringLiteral("</u>");
        return card;
    }

    // Hides the function of the same name in Database::Testing, hence the qualified call.
    // Returning the path lets a test create a file and keep its name in one expression.
    static QString WriteFile(const QString& path, const QByteArray& bytes = "bytes") {
        Database::Testing::WriteFile(path, bytes);
        return path;
    }

    static QStringList Tags(CardsService& service) {
        QStringList tags;
        for (const auto& language : service.Languages()) tags << language->Tag;
        return tags;
    }

    Database::DatabaseLocations m_locations;
    Platform::ManualClock m_clock;
    // Declared after the clock, so that even without TearDown it would be destroyed before the
    // clock it was given.
    std::unique_ptr<CardsService> m_service;
};

// The wait restarts with each edit. Hund is edited at 0 s and again at 3 s, together with Katze,
// so both are due at 8 s and not at 5 s.
TEST_F(CardsServiceTest, EditsAreSavedFiveSecondsAfterTheLastOne) {
    CardsService& service = Start();
    CardPtr hund = RunSync(service.AddCardAsync(NewCard(QStringLiteral("Hund"))));
    CardPtr katze = RunSync(service.AddCardAsync(NewCard(QStringLiteral("Katze"))));
    ASSERT_EQ(service.Cards().Count(), 2);
    EXPECT_GT(hund->Id, 0);

    // Counts one notification for each of the three UpdateCardDebounced calls. It is still 3 after
    // the save, so writing the rows announces nothing more.
    int changed = 0;
    auto subscription = service.CardChanged.Subscribe([&](const CardPtr&) { ++changed; });
    hund->Definition = QStringLiteral("dog");
    service.UpdateCardDebounced(hund);
    m_clock.Advance(3s);
    hund->Definition = QStringLiteral("a dog");
    service.UpdateCardDebounced(hund);
    katze->Definition = QStringLiteral("a cat");
    service.UpdateCardDebounced(katze);
    // The clock now stands at 3 + 4.9 = 7.9 s: past the 5 s mark of the first edit, but 0.1 s
    // short of the last one. Handling the queued events gives a save that was wrongly started a
    // chance to show up in the log.
    m_clock.Advance(4900ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Query("SELECT CardId FROM UpdateLog;").isEmpty());

    m_clock.Advance(100ms);
    ASSERT_TRUE(WaitUntil([&] { return Query("SELECT CardId FROM UpdateLog;").size() == 2; }));
    // Hund was marked twice but is written once, with its latest text, and the rows are written in
    // the order in which the cards were first marked.
    EXPECT_EQ(Query("SELECT CardId FROM UpdateLog;"),
              (QStringList{QString::number(hund->Id), QString::number(katze->Id)}));
    EXPECT_EQ(Query("SELECT Definition FROM Cards ORDER BY Id;"), (QStringList{"a dog", "a cat"}));
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(service.PendingCount(), 0);

    // Nothing marked: a flush writes nothing.
    RunSync(service.FlushPendingSavesAsync());
    EXPECT_EQ(Query("SELECT COUNT(*) FROM UpdateLog;"), QStringList{"2"});
}

TEST_F(CardsServiceTest, TheTimerMayFireOnAnotherThread) {
    CardsService& service = Start();
    CardPtr card = RunSync(service.AddCardAsync(NewCard(QStringLiteral("Hund"))));
    card->Reading = QStringLiteral("hʊnt");
    service.UpdateCardDebounced(card);
    // Moving the clock on a second thread makes the wait run out away from the thread that created
    // the service. The join does not prove that the save has ended, so the database is polled
    // afterwards.
    std::thread timerThread([&] { m_clock.Advance(5s); });
    timerThread.join();
    ASSERT_TRUE(WaitUntil([&] { return Query("SELECT Reading FROM Cards;") == QStringList{"hʊnt"}; }));
}

TEST_F(CardsServiceTest, AFailedSaveKeepsTheEditAndTriesAgain) {
    CardsService& service = Start();
    CardPtr card = RunSync(service.AddCardAsync(NewCard(QStringLiteral("Hund"))));
    // Added after the card is stored. The trigger refuses only updates, and its abort text is what
    // the reported message must contain.
    Exec("INSERT INTO Refuse VALUES (1);");
    card->Definition = QStringLiteral("dog");
    service.UpdateCardDebounced(card);
    m_clock.Advance(5s);
    ASSERT_TRUE(WaitUntil([&] { return m_sink->messages.size() == 1; }));
    EXPECT_TRUE(m_sink->messages[0].contains(QStringLiteral("locked out"))) << m_sink->messages[0].toStdString();
    EXPECT_EQ(service.PendingCount(), 1);

    // Still failing: tried again after 5 s, reported only once.
    m_clock.Advance(5s);
    QCoreApplication::processEvents();
    // A new timer must be set before the test moves the clock again, since time that passed
    // earlier would not count towards it. The card must also still be waiting to be saved.
    ASSERT_TRUE(WaitUntil([&] { return service.PendingCount() == 1 && m_clock.PendingCount() == 1; }));
    EXPECT_EQ(m_sink->messages.size(), 1);

    Exec("DELETE FROM Refuse;");
    // No exact delay is demanded for this last try, only that one comes within 30 s.
    m_clock.Advance(30s);
    ASSERT_TRUE(WaitUntil([&] { return Query("SELECT Definition FROM Cards;") == QStringList{"dog"}; }));
    EXPECT_EQ(service.PendingCount(), 0);
}

TEST_F(CardsServiceTest, FailingSavesAreCountedAndAFlushKeepsTryingAgain) {
    CardsService& service = Start();
    CardPtr card = RunSync(service.AddCardAsync(NewCard(QStringLiteral("Hund"))));
    int announced = 0;
    auto subscription = service.StorageStateChanged.Subscribe([&] { ++announced; });
    Exec("INSERT INTO Refuse VALUES (1);");
    card->Definition = QStringLiteral("dog");
    service.UpdateCardDebounced(card);
    // A flush saves without the clock moving. Its task ends normally even though the save fails:
    // the failure shows in the counts and in LastSaveFailure, not as an exception out of RunSync.
    RunSync(service.FlushPendingSavesAsync());
    EXPECT_EQ(service.PendingCount(), 1);
    EXPECT_EQ(service.FailingSaveCount(), 1);
    EXPECT_TRUE(service.LastSaveFailure().contains(QStringLiteral("locked out")));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(card->Definition, QStringLiteral("dog"));
    // The flush (the page's selection change, an export) must not end the tries.
    EXPECT_EQ(m_clock.PendingCount(), 1u);

    Exec("DELETE FROM Refuse;");
    m_clock.Advance(5s);
    ASSERT_TRUE(WaitUntil([&] { return Query("SELECT Definition FROM Cards;") == QStringList{"dog"}; }));
    // Another connection can see the row before the service has updated its own state, so the
    // count is waited for separately. The second announcement belongs to the recovery, the first
    // to the failure.
    ASSERT_TRUE(WaitUntil([&] { return service.FailingSaveCount() == 0; }));
    EXPECT_EQ(announced, 2);
    EXPECT_TRUE(service.LastSaveFailure().isEmpty());
}

TEST_F(CardsServiceTest, AddingMakesMediaPersistentAndDeletingRemovesOnlyThatCardsFiles) {
    // A card the load cannot read is left out, counted and left alone.
    Exec("INSERT INTO Cards (GUID, CreatedOnVersion, CreatedAt, UpdatedAt, OriginalWord, LanguageTag, ExecutableName, "
         "WindowTitle, LongContextHtml) VALUES ('not a guid', '1.0.0.0', '2025-01-01 00:00:00', '2025-01-01 00:00:00', "
         "'Haus', 'de', 'a', 'b', 'c');"
         "INSERT INTO Resources (CardId, Filename, ResourceType, LanguageTag) VALUES (1, 'haus.jpg', 0, '');");
    const QString local = Helpers::PackageHelper::LocalFolderPath();
    const QString otherFile = WriteFile(local + QStringLiteral("/resources/jpg/haus.jpg"));
    CardsService& service = Start();
    EXPECT_EQ(service.Cards().Count(), 0);
    EXPECT_EQ(service.LoadState().SkippedRows, 1);
    // One skipped row is enough to make this false, so callers can tell an incomplete collection
    // from an empty one.
    EXPECT_FALSE(service.HoldsEveryCard());

    CardPtr card = NewCard(QStringLiteral("Hund"));
    Resource shot;
    // The temp_ prefix marks media that is not persistent yet. Adding the card turns temp_shot.jpg
    // into shot.jpg, in the returned card only.
    shot.Filename = QStringLiteral("temp_shot.jpg");
    WriteFile(shot.FullPath());
    card->Resources.push_back(shot);
    CardPtr stored = RunSync(service.AddCardAsync(card));
    ASSERT_EQ(stored->Resources.size(), 1u);
    EXPECT_EQ(stored->Resources[0].Filename, QStringLiteral("shot.jpg"));
    const QString storedFile = stored->Resources[0].FullPath();
    EXPECT_TRUE(QFileInfo::exists(storedFile));
    EXPECT_EQ(card->Resources[0].Filename, QStringLiteral("temp_shot.jpg")) << "the card passed in is not changed";
    // A file derived from the stored picture: its name is the stem "shot" with "_120" added. It
    // has to go together with the picture when the card is deleted.
    const QString crop = WriteFile(local + QStringLiteral("/anki_crops/shot_120.jpg"));

    RunSync(service.DeleteCardsAsync({stored}));
    EXPECT_EQ(service.Cards().Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(storedFile));
    EXPECT_FALSE(QFileInfo::exists(crop));
    // haus.jpg belongs to the row that was skipped on loading. The service does not hold that
    // card, so a deletion may remove only files of the cards it was given, never whatever looks
    // unused.
    EXPECT_TRUE(QFileInfo::exists(otherFile)) << "another card's media survives";
    EXPECT_EQ(Query("SELECT OriginalWord FROM Cards;"), QStringList{"Haus"});
}

TEST_F(CardsServiceTest, ACorruptDatabaseFailsTheServiceAndStaysAsItWas) {
    QByteArray garbage(64 * 1024, '\x5a');
    // SQLite recognises a database by its first 16 bytes. The replacement is also 16 characters
    // long, so the file keeps its size of 65,536 bytes.
    garbage.replace(0, 16, "not SQLite at al");
    Database::Testing::WriteFile(m_locations.DatabasePath, garbage);
    try {
        CardsService service(m_locations, m_clock);
        ADD_FAILURE() << "a corrupt file must not open";
    } catch (const Platform::Exception& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    QFile file(m_locations.DatabasePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing every byte shows that the failed start neither repaired nor replaced the file.
    EXPECT_EQ(file.readAll(), garbage);
}

TEST_F(CardsServiceTest, LanguagesStaySortedWithUndeterminedLast) {
    CardsService& service = Start();
    RunSync(service.AddCardAsync(NewCard(QStringLiteral("?"), QStringLiteral("und"))));
    RunSync(service.AddCardAsync(NewCard(QStringLiteral("Hund"), QStringLiteral("de-DE"))));
    // The region is ignored: de-DE is listed as de, and later EN-gb joins en, whatever its case.
    EXPECT_EQ(Tags(service), (QStringList{"de", "und"}));
    auto before = service.Languages()[0];
    RunSync(service.AddCardAsync(NewCard(QStringLiteral("dog"), QStringLiteral("en"))));
    // A malformed tag adds no entry and does not count as und. Otherwise und would survive the
    // deletion of the "?" card below.
    RunSync(service.AddCardAsync(NewCard(QStringLiteral("x"), QStringLiteral("not a tag!"))));
    RunSync(service.AddCardAsync(NewCard(QStringLiteral("cat"), QStringLiteral("EN-gb"))));
    EXPECT_EQ(Tags(service), (QStringList{"en", "de", "und"}));
    // The en entry is inserted in front, so de moves from index 0 to 1 while remaining the same
    // object.
    EXPECT_EQ(service.Languages()[1], before) << "entries are inserted, never replaced";

    auto last = service.Cards()[service.Cards().Count() - 1];
    // Removes the "?" card, the only one listed under und, and a language without cards leaves the
    // list.
    RunSync(service.DeleteCardsAsync({service.Cards()[0]}));
    EXPECT_EQ(Tags(service), (QStringList{"en", "de"}));
    EXPECT_EQ(service.Repeats().CountOf(*last), 1);
}

// Cards are put straight into the collection in memory, as the search needs no saved rows. A card
// must match the word, ignoring case, and its context must then be similar enough.
TEST_F(CardsServiceTest, SimilarCards) {
    CardsService& service = Start();
    const auto add = [&](const QString& dictionaryForm, const QString& word, const QString& context) {
        auto card = NewCard(word);
        card->DictionaryForm = dictionaryForm;
        card->LongContextHtml = context;
        service.Cards().Add(card);
        return card;
    };
    const QString thousand(1000, u'a');
    auto sixty = add(QStringLiteral("Haus"), QStringLiteral("Häuser"), QStringLiteral("<b>abcd</b>efghij"));
    add(QStringLiteral("haus"), QStringLiteral("x"), QString(499, u'a') + QString(501, u'b'));
    // Without a dictionary form the original word is compared, so "maus" finds this card, and two
    // empty contexts count as similar.
    auto empty = add(QString(), QStringLiteral("Maus"), QString());
    auto firstTie = add(QStringLiteral("Baum"), QString(), QStringLiteral("<u>xyz</u>"));
    add(QStringLiteral("BAUM"), QString(), QStringLiteral("xyz"));

    // Contexts are compared position by position without their markup. abcdefghij and abcdWXYZij
    // agree in a, b, c, d, i and j, 6 of 10, so 60 % passes the limit of 50.
    EXPECT_EQ(service.GetSimilarCard(QStringLiteral("haus"), QStringLiteral("abcdWXYZij"), 50), sixty);
    // The second card agrees in its first 499 of 1000 characters. The share is not rounded up to
    // 50, but it passes a limit of 49.
    EXPECT_EQ(service.GetSimilarCard(QStringLiteral("haus"), thousand, 50), nullptr) << "49.9 % is below 50";
    EXPECT_NE(service.GetSimilarCard(QStringLiteral("haus"), thousand, 49), nullptr);
    EXPECT_EQ(service.GetSimilarCard(QStringLiteral("maus"), QString(), 50), empty);
    // Both Baum cards reach 100 % once the tags are removed, and the earlier one wins.
    EXPECT_EQ(service.GetSimilarCard(QStringLiteral("baum"), QStringLiteral("<span>xyz</span>"), 100), firstTie);
    // Even a limit of 0 does not let a card with another word through.
    EXPECT_EQ(service.GetSimilarCard(QStringLiteral("Katze"), QString(), 0), nullptr);
}

}  // namespace
