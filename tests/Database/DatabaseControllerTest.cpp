/*
 * Checks how DatabaseController creates, upgrades, backs up and opens the word database, working
 * on real files. Tests build a DatabaseLocations value, run ApplyMigrations and then look at the
 * result through GetConnection with Column, Columns and History. Upgrade tests first make an old
 * database with MakeVersionOneDatabase, which runs a controller over a folder that holds just the
 * first script. Raw file bytes, the backup archive, the temporary folder and the recording crash
 * sink show the side effects. Migrations come before the first connection throughout, because a
 * connection needs a database file that already exists.
 */
#include "Database/DatabaseTestSupport.h"

#include "Helpers/PackageHelper.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"
#include "Sql/SqliteConnectionExtensions.h"
#include "Sql/SqliteException.h"

#include <gtest/gtest.h>

#include <QFile>
#include <sys/stat.h>

using namespace Lexiwand;
using namespace Lexiwand::Database;
using namespace Lexiwand::Database::Testing;
using Platform::RunSync;
using Sql::SqliteConnection;

namespace {
// Script file names without their extension, oldest first. History returns ids in that same order,
// so the lists compare directly, and mid(0, 1) is the history of a version one database. A newly
// shipped script needs its id added here.
const QStringList kShipped = {QStringLiteral("20250301120000_InitialCreate"),
                              QStringLiteral("20260812094500_AddGenderAndArticleToCards")};

// "name" for a nullable column, "name!" for NOT NULL, in table order.
QStringList Columns(SqliteConnection& connection, Sql::SqlText tableInfo) {
    // Declared before the reader, so it is destroyed after it.
    Sql::SqliteCommand command(connection, std::move(tableInfo));
    Sql::SqliteDataReader reader = command.ExecuteReader();
    QStringList columns;
    while (reader.Read())
        columns << reader.GetString(reader.GetOrdinal(u"name")) + (reader.GetInt64(reader.GetOrdinal(u"notnull")) ? QStringLiteral("!") : QString());
    // Sorting takes the column position out of the comparison, so a column added at the end of the
    // table by an upgrade compares like one created in the middle.
    std::sort(columns.begin(), columns.end());
    return columns;
}

// Works on its own copy. Expected lists can be written in a readable order and still match what
// Columns returns.
QStringList Sorted(QStringList list) {
    std::sort(list.begin(), list.end());
    return list;
}

// A card as the first release stored it.
constexpr char kInsertOldCard[] =
    "INSERT INTO Cards (GUID, CreatedOnVersion, CreatedAt, UpdatedAt, OriginalWord, LanguageTag, ExecutableName, "
    "WindowTitle, LongContextHtml) VALUES ('0F8FAD5B-D9CB-469F-A165-70867728950E', '1.0.0.0', '2025-01-01 00:00:00', "
    "'2025-01-01 00:00:00', 'Hund', 'de', 'game.exe', 'Game', '<b>Hund</b>');";

// Adds a way to make an old database to the shared fixture, so that upgrade tests start from the
// output of the real first script and not from a hand-written schema.
class DatabaseControllerTest : public DatabaseFixture {
protected:
    // A database migrated by the first script only: what version 1 left behind.
    void MakeVersionOneDatabase(const QString& databasePath) {
        // A folder of its own with a single script in it: the controller below finds nothing newer
        // to apply and stops at version one.
        const QString oldScripts = Path(QStringLiteral("v1"));
        WriteFile(oldScripts + QStringLiteral("/20250301120000_InitialCreate.sql"),
                  ReadFile(Locations().MigrationsFolder + QStringLiteral("/20250301120000_InitialCreate.sql")));
        // Backup and temporary folders stay those of the fixture; the scripts and the database
        // path are what differ.
        DatabaseLocations v1 = Locations(oldScripts);
        v1.DatabasePath = databasePath;
        // This is a first start, which makes no backup, so ArchivePath() still does not exist when
        // the caller begins its upgrade.
        DatabaseController(v1).ApplyMigrations();
        SqliteConnection connection = DatabaseController(v1).GetConnection();
        // Leaves one card, "Hund", as the old data that the callers look for after an upgrade or
        // in a backup.
        Sql::SqliteCommand(connection, Sql::SqlText(kInsertOldCard)).ExecuteNonQuery();
    }
};
}  // namespace

TEST_F(DatabaseControllerTest, FirstStartCreatesTheCardTablesWithoutABackup) {
    DatabaseController controller(Locations());
    controller.ApplyMigrations();
    ASSERT_TRUE(QFile::exists(controller.Locations().DatabasePath));
    SqliteConnection connection = controller.GetConnection();
    // Each shipped script adds its own row, so equality shows that both ran and that nothing else
    // was recorded.
    EXPECT_EQ(History(connection), kShipped);
    // Ten columns are required: Id, which SQLite assigns, and the nine that kInsertOldCard fills.
    // That is why the same insert works before and after the upgrade. A new NOT NULL column
    // without a default would break it.
    EXPECT_EQ(Columns(connection, "PRAGMA table_info(Cards);"),
              Sorted({"Id!", "GUID!", "CreatedOnVersion!", "CreatedAt!", "UpdatedAt!", "OriginalWord!", "LanguageTag!",
                      "ExecutableName!", "WindowTitle!", "LongContextHtml!", "ContextReading", "DictionaryForm",
                      "Definition", "DefinitionLanguageTag", "Ipa", "Reading", "PartOfSpeech", "Forms", "Parts", "Gender",
                      "Article", "Explanation", "CefrLevel", "Synonyms", "Transliteration", "Inflection", "UsageLabels",
                      "WordTranslation", "ContextTranslation", "TranslationLanguageTag"}));
    EXPECT_EQ(Columns(connection, "PRAGMA table_info(Resources);"),
              Sorted({"Id!", "CardId!", "Filename!", "ResourceType!", "LanguageTag!", "CropRect", "ContextRect"}));
    // There was no old data to keep, so the first start must not write an archive that would later
    // be taken for a backup of version one.
    EXPECT_FALSE(QFile::exists(ArchivePath()));
    EXPECT_TRUE(QDir(Path(QStringLiteral("temp"))).isEmpty());
}

// The data folder deleted under the running program: saving must fail where it can be told, not go
// on into a file nobody will read again.
TEST_F(DatabaseControllerTest, ADeletedDatabaseFileFailsNewConnections) {
    DatabaseController controller(Locations());
    controller.ApplyMigrations();
    { SqliteConnection first = controller.GetConnection(); }
    // The block above has closed its connection, so the file is not held open by this test when it
    // is removed. That first connection also shows that opening worked before.
    ASSERT_TRUE(QFile::remove(controller.Locations().DatabasePath));
    try {
        // An ordinary SQLite open creates a missing file. The controller has to notice the loss
        // itself and throw, or cards would go into a new, empty database.
        controller.GetConnection();
        // Reached when nothing was thrown. An exception of another type passes the handler and
        // fails the test as well.
        ADD_FAILURE() << "no failure";
    } catch (const Platform::FileNotFound& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("was deleted"))) << error.Message().toStdString();
    }
}

TEST_F(DatabaseControllerTest, UpToDateDatabaseIsLeftAsItIs) {
    DatabaseController controller(Locations());
    controller.ApplyMigrations();
    // Comparing all bytes of the file catches any rewrite by the second run, even one that leaves
    // the same rows and history.
    const QByteArray before = ReadFile(controller.Locations().DatabasePath);
    controller.ApplyMigrations();
    EXPECT_EQ(ReadFile(controller.Locations().DatabasePath), before);
    EXPECT_FALSE(QFile::exists(ArchivePath()));
}

TEST_F(DatabaseControllerTest, AReadOnlyDatabaseIsOnlyCheckedNeverChanged) {
    DatabaseLocations locations = Locations();
    // Built while the locations are still writable, since a read-only controller could not run the
    // first script.
    MakeVersionOneDatabase(locations.DatabasePath);
    const QByteArray old = ReadFile(locations.DatabasePath);
    locations.ReadOnly = true;
    DatabaseController outdated(locations);
    // The second script is still pending. A read-only controller cannot apply it, so it must
    // refuse the outdated database instead of opening it with columns missing.
    EXPECT_THROW(outdated.ApplyMigrations(), Platform::InvalidOperation);
    EXPECT_EQ(ReadFile(locations.DatabasePath), old);
    EXPECT_FALSE(QFile::exists(ArchivePath()));

    // The same file is upgraded by a writable controller, and its bytes then serve as the new
    // baseline for the read-only one.
    locations.ReadOnly = false;
    DatabaseController(locations).ApplyMigrations();
    const QByteArray upgraded = ReadFile(locations.DatabasePath);
    locations.ReadOnly = true;
    DatabaseController current(locations);
    // With nothing pending the check passes without an exception, and connections can be opened.
    current.ApplyMigrations();
    SqliteConnection connection = current.GetConnection();
    EXPECT_EQ(Column(connection, "SELECT OriginalWord FROM Cards;"), QStringList{QStringLiteral("Hund")});
    // RETURNING makes the DELETE yield rows, so it can go through Column like a query. The
    // connection itself must reject the write.
    EXPECT_THROW(Column(connection, "DELETE FROM Cards RETURNING Id;"), Sql::SqliteException);
    EXPECT_EQ(ReadFile(locations.DatabasePath), upgraded);
}

TEST_F(DatabaseControllerTest, UpgradeFromVersionOneKeepsOneBackupOfTheOldData) {
    const DatabaseLocations locations = Locations();
    MakeVersionOneDatabase(locations.DatabasePath);
    DatabaseController controller(locations);
    controller.ApplyMigrations();

    const auto entries = ReadZip(ArchivePath());
    // A single entry means no side files travel with the database, so words.db has to be complete
    // by itself.
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries.begin()->first, QStringLiteral("words.db"));
    // Header bytes 18 and 19 say how the file is journalled: 1 for a rollback journal, 2 for WAL.
    EXPECT_EQ(entries.begin()->second.mid(18, 2), QByteArray("\x01\x01", 2)) << "the copy must not claim WAL";
    const QString restored = Path(QStringLiteral("restored.db"));
    // SQLite opens paths and not buffers, so the entry is written out first. Querying it proves
    // that the copy is a usable database.
    WriteFile(restored, entries.begin()->second);
    SqliteConnection old({restored});
    old.Open();
    EXPECT_EQ(Column(old, "SELECT OriginalWord FROM Cards;"), QStringList{QStringLiteral("Hund")});
    // Only the first id is present, which shows that the copy was taken before the second script
    // ran.
    EXPECT_EQ(History(old), kShipped.mid(0, 1));
    EXPECT_TRUE(QDir(Path(QStringLiteral("temp"))).isEmpty());

    SqliteConnection upgraded = controller.GetConnection();
    EXPECT_EQ(History(upgraded), kShipped);
    // In SQL, text joined with NULL gives NULL, so ifnull keeps the word visible: a card without a
    // gender reads "Hund/NULL". The old row survived and its new column is empty.
    EXPECT_EQ(Column(upgraded, "SELECT OriginalWord || '/' || ifnull(Gender, 'NULL') FROM Cards;"),
              QStringList{QStringLiteral("Hund/NULL")});

    // Another old database later: the archive that exists is kept as it is.
    const QByteArray archive = ReadFile(ArchivePath());
    // Another database but the same backup folder, so its backup would get the name of the archive
    // that is already there.
    DatabaseLocations second = locations;
    second.DatabasePath = Path(QStringLiteral("local/second.db"));
    MakeVersionOneDatabase(second.DatabasePath);
    DatabaseController(second).ApplyMigrations();
    EXPECT_EQ(ReadFile(ArchivePath()), archive);
    // Covers both upgrades: finding an archive already in place is a normal case and must not be
    // reported as an error.
    EXPECT_TRUE(m_sink->sources.isEmpty()) << m_sink->messages.join(u'\n').toStdString();
}

TEST_F(DatabaseControllerTest, FailedBackupIsReportedLeavesNothingAndTheUpgradeGoesOn) {
    DatabaseLocations locations = Locations();
    MakeVersionOneDatabase(locations.DatabasePath);
    // Set after the old database was built. Locations() creates just "local" and "temp", so this
    // folder does not exist and the backup cannot be stored.
    locations.BackupFolder = Path(QStringLiteral("no/such/folder"));
    DatabaseController controller(locations);
    controller.ApplyMigrations();

    // One report, and ApplyMigrations did not throw: a failed backup is told to crash reporting
    // but does not keep the user from the upgraded database.
    EXPECT_EQ(m_sink->sources, QStringList{QStringLiteral("DatabaseController.BackupBeforeUpgrade")});
    EXPECT_FALSE(QFile::exists(locations.BackupFolder + QStringLiteral("/words_before_2.0.zip")));
    // The unfinished copy has to be cleared from the temporary folder on the failure path too.
    EXPECT_TRUE(QDir(locations.TemporaryFolder).isEmpty());
    SqliteConnection connection = controller.GetConnection();
    EXPECT_EQ(History(connection), kShipped);
}

TEST_F(DatabaseControllerTest, ResourcesDieWithTheirCardAndIdsAreNeverReused) {
    DatabaseController controller(Locations());
    controller.ApplyMigrations();
    using Db = Sql::SqliteConnectionExtensions;
    // The lambda captures nothing and gets the controller by reference. Both are named locals that
    // live until RunSync has finished the coroutine.
    auto scenario = [](const DatabaseController& c) -> Platform::Task<QStringList> {
        SqliteConnection connection = co_await c.GetConnectionAsync();
        for (int i = 0; i < 2; ++i) {
            co_await Db::ExecuteAsync(connection, Sql::SqlText(kInsertOldCard));
            // The new database numbers its cards from 1, so i + 1 is the id of the card inserted
            // just before: 1, then 2.
            co_await Db::ExecuteAsync(connection, {"INSERT INTO Resources (CardId, Filename, ResourceType, LanguageTag) "
                                                   "VALUES ({}, 'a.jpg', 0, 'de');",
                                                   i + 1});
        }
        // Must take the resource of card 2 along. SQLite leaves foreign keys off by default, so a
        // cascade depends on how the controller sets up its connections.
        co_await Db::ExecuteAsync(connection, "DELETE FROM Cards WHERE Id IN (2);");
        // Gets id 3. By default SQLite would hand out the highest remaining id plus one, which is
        // 2 again, and old references to card 2 would point to a new card.
        co_await Db::ExecuteAsync(connection, Sql::SqlText(kInsertOldCard));
        co_return Column(connection, "SELECT 'card ' || Id FROM Cards UNION ALL SELECT 'resource of ' || CardId FROM Resources;");
    };
    EXPECT_EQ(RunSync(scenario(controller)),
              (QStringList{QStringLiteral("card 1"), QStringLiteral("card 3"), QStringLiteral("resource of 1")}));
}

TEST_F(DatabaseControllerTest, MissingMigrationsFolderFails) {
    // The folder is named but never created; the local and temporary folders do exist, so nothing
    // else can be the cause of the failure.
    DatabaseController controller(Locations(Path(QStringLiteral("absent"))));
    try {
        controller.ApplyMigrations();
        FAIL() << "expected a failure";
    } catch (const Platform::DirectoryNotFound& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Database/Migrations folder is missing"));
    }
}

TEST_F(DatabaseControllerTest, DefaultsUseTheLocalDataFolderAndTheScriptsBesideTheProgram) {
    const DatabaseLocations defaults = DatabaseLocations::Default();
    EXPECT_EQ(defaults.DatabasePath, Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/words.db"));
    EXPECT_EQ(defaults.MigrationsFolder, Helpers::PackageHelper::InstalledPath() + QStringLiteral("/Database/Migrations"));
    // Also shows that the build put the scripts beside the test program, which the other tests
    // rely on through Locations().
    EXPECT_TRUE(QFile::exists(defaults.MigrationsFolder + QStringLiteral("/20250301120000_InitialCreate.sql")));

    // Works in the real local data folder and not in the fixture's temporary one. The file may be
    // left from an earlier run, and the checks below hold for a new and for an up-to-date
    // database.
    DatabaseController controller;
    RunSync(controller.ApplyMigrationsAsync());
    SqliteConnection connection = RunSync(controller.GetConnectionAsync());
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_EQ(History(connection), kShipped);
}

TEST_F(DatabaseControllerTest, OneCardTransactionsKeepTheWalFileAndSyncFully) {
    DatabaseController controller(Locations());
    controller.ApplyMigrations();
    // SQLite names the log by adding "-wal" to the database path. stat takes bytes, hence the
    // conversion to the file system's encoding.
    const QByteArray wal = QFile::encodeName(Locations().DatabasePath + QStringLiteral("-wal"));
    ino_t walFile = 0;
    for (int i = 0; i < 3; ++i) {
        {
            // Opened and closed within the inner block, so that the stat below sees what closing
            // did. The synchronous setting belongs to a connection, so it is checked on every
            // pass.
            SqliteConnection connection = controller.GetConnection();
            EXPECT_EQ(Column(connection, "PRAGMA synchronous;"), QStringList{QStringLiteral("2")}) << "FULL";
            Sql::SqliteCommand(connection, "BEGIN IMMEDIATE;").ExecuteNonQuery();
            Sql::SqliteCommand(connection, Sql::SqlText(kInsertOldCard)).ExecuteNonQuery();
            // Leaves the table empty again, so each pass does the same work.
            Sql::SqliteCommand(connection, "DELETE FROM Cards;").ExecuteNonQuery();
            Sql::SqliteCommand(connection, "COMMIT;").ExecuteNonQuery();
        }
        // Closing the operation's connection must not checkpoint and delete the WAL file, which
        // the next operation would create again.
        struct stat info {};
        ASSERT_EQ(::stat(wal.constData(), &info), 0) << "WAL file gone after operation " << i;
        // The first pass records the inode and the later ones compare with it. A log that was
        // deleted and created again would normally show another number.
        if (i == 0) walFile = info.st_ino;
        EXPECT_EQ(info.st_ino, walFile) << "WAL file recreated by operation " << i;
    }
}
