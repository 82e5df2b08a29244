/*
 * Runs small scripts written by the tests through DatabaseController, and checks the script reader
 * and the archive move on their own. A MigrationsTest writes its scripts with Add, applies them
 * with a fresh controller, and then asks Tables and Applied what the run left behind. Every
 * controller in a test gets the same database path from Locations, so a later run continues where
 * the earlier one stopped. Script adds the history row after the body, so a body that fails is not
 * recorded.
 */
#include "Database/BackupArchive.h"
#include "Database/DatabaseTestSupport.h"
#include "Database/MigrationScripts.h"
#include "Platform/Exceptions.h"
#include "Sql/SqliteException.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Lexiwand;
using namespace Lexiwand::Database;
using namespace Lexiwand::Database::Testing;
using Sql::SqliteConnection;

namespace {
// A script that records itself, as every shipped one does.
QByteArray Script(const char* id, const char* body) {
    // IF NOT EXISTS lets any script be the first. The primary key makes a second run of a recorded
    // script fail instead of passing unnoticed.
    return QByteArray("CREATE TABLE IF NOT EXISTS __EFMigrationsHistory (MigrationId TEXT NOT NULL PRIMARY KEY);\n") +
           body + "\nINSERT INTO __EFMigrationsHistory VALUES ('" + id + "');\n";
}

class MigrationsTest : public DatabaseFixture {
protected:
    // Adding a name again replaces the script, which is how the tests change one between two runs.
    void Add(const QString& fileName, const QByteArray& text) { WriteFile(m_folder + u'/' + fileName, text); }
    // Test tables begin with T, which keeps the history table out of the list.
    QStringList Tables() {
        SqliteConnection connection = DatabaseController(Locations(m_folder)).GetConnection();
        return Column(connection, "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'T%' ORDER BY name;");
    }
    QStringList Applied() {
        SqliteConnection connection = DatabaseController(Locations(m_folder)).GetConnection();
        return History(connection);
    }

    // The base class is constructed first, so the temporary folder behind Path already exists
    // here.
    QString m_folder = Path(QStringLiteral("migrations"));
};
}  // namespace

TEST_F(MigrationsTest, RunsScriptsInNameOrderAndSkipsWhatIsNotAScript) {
    // Written before the first script and reading T1, so it fails if scripts run in the order of
    // creation. The upper-case extension must be accepted too.
    Add(QStringLiteral("20240102000000_Second.SQL"), Script("20240102000000_Second", "CREATE TABLE T2 AS SELECT * FROM T1;"));
    Add(QStringLiteral("20240101000000_First.sql"), Script("20240101000000_First", "CREATE TABLE T1 (X);"));
    // Nothing but white space: no statement runs and no id is recorded, so the file stays pending.
    Add(QStringLiteral("20240103000000_Blank.sql"), " \n\t\r\n  \n");
    // The byte order mark is not SQL and has to be removed before the text is run.
    Add(QStringLiteral("20240104000000_Bom.sql"), "\xEF\xBB\xBF" + Script("20240104000000_Bom", "CREATE TABLE T4 (X);"));
    Add(QStringLiteral("sub/20240105000000_Nested.sql"), Script("20240105000000_Nested", "CREATE TABLE T5 (X);"));
    Add(QStringLiteral("20240106000000_Notes.txt"), Script("20240106000000_Notes", "CREATE TABLE T6 (X);"));

    DatabaseController(Locations(m_folder)).ApplyMigrations();
    EXPECT_EQ(Tables(), (QStringList{"T1", "T2", "T4"}));
    // The blank script is absent, and so are the nested one and the text file: neither subfolders
    // nor other extensions are read.
    EXPECT_EQ(Applied(), (QStringList{"20240101000000_First", "20240102000000_Second", "20240104000000_Bom"}));

    // Applied scripts never run again, even when changed; a blank one is looked at every time.
    Add(QStringLiteral("20240101000000_First.sql"), "this is not SQL");
    // Runs now although the later 20240104000000_Bom is already applied. What is pending is
    // decided for each id, not by the newest id in the history.
    Add(QStringLiteral("20240103000000_Blank.sql"), Script("20240103000000_Blank", "CREATE TABLE T3 (X);"));
    DatabaseController(Locations(m_folder)).ApplyMigrations();
    EXPECT_EQ(Tables(), (QStringList{"T1", "T2", "T3", "T4"}));
}

TEST_F(MigrationsTest, FailingScriptIsRolledBackStopsTheRunAndRunsAgainNextStart) {
    Add(QStringLiteral("20240101000000_First.sql"), Script("20240101000000_First", "CREATE TABLE T1 (X);"));
    // The body's first two statements work and the third one fails, so there is real work to undo
    // in the schema and in the rows of T1.
    Add(QStringLiteral("20240102000000_Broken.sql"),
        Script("20240102000000_Broken", "CREATE TABLE T2 (X);\nINSERT INTO T1 VALUES (1);\nINSERT INTO Nowhere VALUES (2);"));
    Add(QStringLiteral("20240103000000_Later.sql"), Script("20240103000000_Later", "CREATE TABLE T3 (X);"));
    try {
        DatabaseController(Locations(m_folder)).ApplyMigrations();
        FAIL() << "expected the third statement to fail";
    } catch (const Sql::SqliteException& e) {
        // The message has to name the script as well as SQLite's reason, since the reason alone
        // does not tell which file to look at.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("20240102000000_Broken"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no such table: Nowhere"))) << e.what();
    }
    // T1 stays because its script was finished before. T2 was rolled back, and T3 is missing
    // because the run stopped at the failure.
    EXPECT_EQ(Tables(), QStringList{"T1"});
    EXPECT_EQ(Applied(), QStringList{"20240101000000_First"});
    // Stays open during the next run, and the last check reads that run's changes through it.
    SqliteConnection connection = DatabaseController(Locations(m_folder)).GetConnection();
    EXPECT_EQ(Column(connection, "SELECT count(*) FROM T1;"), QStringList{"0"});

    Add(QStringLiteral("20240102000000_Broken.sql"),
        Script("20240102000000_Broken", "CREATE TABLE T2 (X);\nINSERT INTO T1 VALUES (1);"));
    DatabaseController(Locations(m_folder)).ApplyMigrations();
    EXPECT_EQ(Tables(), (QStringList{"T1", "T2", "T3"}));
    // One row and not two: the insert from the failed attempt is gone, and the corrected script
    // ran once.
    EXPECT_EQ(Column(connection, "SELECT count(*) FROM T1;"), QStringList{"1"});
}

TEST_F(MigrationsTest, RebuildingATableDoesNotCascadeButBrokenReferencesFail) {
    Add(QStringLiteral("20240101000000_Tables.sql"),
        Script("20240101000000_Tables", "CREATE TABLE TParent (Id INTEGER PRIMARY KEY);"
                                        "CREATE TABLE TChild (ParentId INTEGER REFERENCES TParent (Id) ON DELETE CASCADE);"
                                        "INSERT INTO TParent VALUES (1); INSERT INTO TChild VALUES (1);"));
    // The usual way to change a column: copy into a new table, drop the old one, rename.
    Add(QStringLiteral("20240102000000_Rebuild.sql"),
        Script("20240102000000_Rebuild", "CREATE TABLE TNew (Id INTEGER PRIMARY KEY, Name TEXT);"
                                         "INSERT INTO TNew (Id) SELECT Id FROM TParent; DROP TABLE TParent;"
                                         "ALTER TABLE TNew RENAME TO TParent;"));
    // With foreign keys enforced, dropping TParent would first delete its rows and cascade into
    // TChild. SQLite ignores a change of that setting inside a transaction, so it has to be off
    // before the script's transaction begins.
    DatabaseController(Locations(m_folder)).ApplyMigrations();
    SqliteConnection connection = DatabaseController(Locations(m_folder)).GetConnection();
    EXPECT_EQ(Column(connection, "SELECT count(*) FROM TChild;"), QStringList{"1"});

    // Leaves the child row pointing to a parent that is gone. Without enforcement the DELETE
    // itself succeeds, so the broken reference must be found by a check after the script.
    Add(QStringLiteral("20240103000000_Orphan.sql"), Script("20240103000000_Orphan", "DELETE FROM TParent;"));
    EXPECT_THROW(DatabaseController(Locations(m_folder)).ApplyMigrations(), Platform::InvalidData);
    // The parent is back, so the check ran before the commit and its failure rolled the script
    // back.
    EXPECT_EQ(Column(connection, "SELECT count(*) FROM TParent;"), QStringList{"1"});
}

TEST(MigrationScripts, ReadsTheEncodingTheByteOrderMarkNames) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.sql"));
    // Two letters outside ASCII make the encodings differ: these 15 UTF-16 units take 17 bytes in
    // UTF-8 and 30 in UTF-16. The UTF-16 case needs an explicit length because every ASCII letter
    // brings a zero byte.
    const QString text = QStringLiteral("SELECT 'Größe';");
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16LE with mark", QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.bytes);
        // The mark must not appear in the result; a file without a mark is read as UTF-8.
        EXPECT_EQ(MigrationScripts::ReadText(path), text);
    }
    EXPECT_THROW(MigrationScripts::ReadText(dir.filePath(QStringLiteral("missing.sql"))), Platform::IoError);
}

TEST(BackupArchive, MovesWithoutReplacingAlsoAcrossFileSystems) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("words_before_2.0.zip"));
    WriteFile(dir.filePath(QStringLiteral("a.zip")), "first");
    BackupArchive::MoveWithoutReplacing(dir.filePath(QStringLiteral("a.zip")), target);
    EXPECT_EQ(ReadFile(target), "first");

    WriteFile(dir.filePath(QStringLiteral("b.zip")), "second");
    // A plain rename on Linux would silently replace the target. Here the older backup wins and
    // the caller gets an error.
    EXPECT_THROW(BackupArchive::MoveWithoutReplacing(dir.filePath(QStringLiteral("b.zip")), target), Platform::IoError);
    EXPECT_EQ(ReadFile(target), "first");

    // /dev/shm is a separate (memory) file system on Linux.
    struct stat shm {}, here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0 ||
        shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/lexiwand-test-XXXXXX"));
    const QString source = elsewhere.filePath(QStringLiteral("c.zip"));
    WriteFile(source, "third");
    const QString other = dir.filePath(QStringLiteral("other.zip"));
    // A rename cannot cross file systems, so the content has to be copied and the source removed,
    // which the checks below look for.
    BackupArchive::MoveWithoutReplacing(source, other);
    EXPECT_EQ(ReadFile(other), "third");
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_FALSE(QFile::exists(other + QStringLiteral(".tmp")));
    WriteFile(source, "fourth");
    // The copying path must refuse an existing target as well, and it must not leave its partial
    // file beside it.
    EXPECT_THROW(BackupArchive::MoveWithoutReplacing(source, other), Platform::IoError);
    EXPECT_EQ(ReadFile(other), "third");
    EXPECT_FALSE(QFile::exists(other + QStringLiteral(".tmp")));
}
