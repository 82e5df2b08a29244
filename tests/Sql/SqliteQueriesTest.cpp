/*
 * Exercises the query layer on a database file in a temporary folder, so that several connections
 * can open the same data. Statements carry their values as bound parameters, and a static Map
 * function turns each row into a struct through getters that look columns up by name. Queries and
 * commands run as tasks, which the tests wait for with RunSync. Beyond the values themselves, the
 * tests cover the thread the work runs on, when statements are released and committed, and how two
 * writers share the file.
 */
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"
#include "Sql/AsyncEnumerableExtensions.h"
#include "Sql/IDataRecordExtensions.h"
#include "Sql/SqliteConnectionExtensions.h"
#include "Sql/SqliteException.h"
#include "Sql/Printers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>
#include <sqlite3.h>

using namespace Lexiwand::Sql;
using Lexiwand::Platform::ArgumentError;
using Lexiwand::Platform::FormatError;
using Lexiwand::Platform::InvalidData;
using Lexiwand::Platform::InvalidOperation;
using Lexiwand::Platform::RunSync;
using Lexiwand::Platform::Task;

namespace {
using Db = SqliteConnectionExtensions;
using X = IDataRecordExtensions;

struct Word {
    int Id = 0;
    QString Text;
    std::optional<QString> Note;
    DateTime At;
    QUuid Guid;
    // Columns are found by name, so their order in the SELECT does not matter, but all five must
    // be present. Only Note may be NULL; the other getters throw on it.
    static Word Map(const IDataRecord& r) {
        return {X::GetInt32(r, u"Id"), X::GetString(r, u"Text"), X::GetNullableString(r, u"Note"),
                X::GetDateTime(r, u"At"), X::GetGuid(r, u"Guid")};
    }
};

struct Text {
    QString Value;
    Qt::HANDLE Thread;
    // Map runs on the thread that reads the row, so storing the thread id here tells a test where
    // the query was executed. NULL becomes an empty string.
    static Text Map(const IDataRecord& r) { return {r.IsDBNull(0) ? QString() : r.GetString(0), QThread::currentThreadId()}; }
};

class SqliteQueries : public ::testing::Test {
protected:
    // The connection has not been opened at this point; ExecuteAsync does that on first use.
    void SetUp() override {
        RunSync(Db::ExecuteAsync(m_connection,
                                 "CREATE TABLE Words (Id INTEGER PRIMARY KEY AUTOINCREMENT, Text TEXT NOT NULL, "
                                 "Note TEXT NULL, At TEXT NOT NULL, Guid TEXT NOT NULL);"));
    }

    // RETURNING * hands back the row as the database stored it, including the generated Id, so the
    // result also checks reading and not just the values passed in.
    std::optional<Word> Insert(SqliteConnection& connection, const QString& text, std::optional<QString> note,
                               DateTime at = DateTime::FromParts(2024, 5, 6), QUuid guid = QUuid::createUuid()) {
        return RunSync(Db::QuerySingleAsync<Word>(
            connection,
            {"INSERT INTO Words (Text, Note, At, Guid) VALUES ({}, {}, {}, {}) RETURNING *;", text, note, at, guid}));
    }

    // "storage class:value" of one column, as SQLite itself sees it.
    QString Stored(int id, SqlLiteral column) {
        // A column name cannot be bound as a parameter, so it is appended as literal text and only
        // the id is a value. ifnull is needed because joining NULL with || would make the whole
        // result NULL and lose the storage class.
        SqliteInterpolatedStringHandler statement(64, 1);
        statement.AppendLiteral("SELECT typeof(");
        statement.AppendLiteral(column);
        statement.AppendLiteral(") || ':' || ifnull(");
        statement.AppendLiteral(column);
        statement.AppendLiteral(", '') FROM Words WHERE Id = ");
        statement.AppendFormatted(id);
        return RunSync(Db::QuerySingleAsync<Text>(m_connection, std::move(statement)))->Value;
    }

    int Count(SqliteConnection& connection) {
        return RunSync(Db::QuerySingleAsync<Text>(connection, SqliteInterpolatedStringHandler(SqlLiteral(
                                                                  "SELECT count(*) FROM Words"))))->Value.toInt();
    }

    // The order of these members matters: the path is built from the folder and the connection
    // from the path. Destruction runs the other way, so the connection is closed before the folder
    // is deleted.
    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("words.db"));
    SqliteConnection m_connection{{m_path}};
};
}  // namespace

TEST_F(SqliteQueries, BindsEachValueKindInItsStoredFormAndReadsItBack) {
    const QUuid guid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    const DateTime at = DateTime::FromParts(2024, 1, 2, 3, 4, 5, 1'234'567);
    const auto stored = Insert(m_connection, QStringLiteral("犬"), std::nullopt, at, guid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Id, 1);
    EXPECT_EQ(stored->Text, QStringLiteral("犬"));
    EXPECT_EQ(stored->Note, std::nullopt);
    EXPECT_EQ(stored->At, at);
    EXPECT_EQ(stored->Guid, guid);

    // Reading a value back could hide a wrong stored form that the getters tolerate, so typeof
    // checks the storage class and the exact text.
    EXPECT_EQ(Stored(1, "Id"), QStringLiteral("integer:1"));
    EXPECT_EQ(Stored(1, "At"), QStringLiteral("text:2024-01-02 03:04:05.1234567"));
    EXPECT_EQ(Stored(1, "Guid"), QStringLiteral("text:0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(Stored(1, "Note"), QStringLiteral("null:"));

    // An empty (even a null) QString is text; only std::nullopt is NULL.
    const auto empty = Insert(m_connection, QString(), QString());
    // The comparison holds only if the optional has a value, so a Note that came back as NULL
    // would fail here.
    EXPECT_EQ(empty->Note, QString());
    EXPECT_EQ(Stored(2, "Note"), QStringLiteral("text:"));
}

TEST_F(SqliteQueries, GettersReadForeignForms) {
    // Columns without a declared type keep numbers and blobs as they are.
    RunSync(Db::ExecuteAsync(m_connection,
                             "CREATE TABLE Loose (Id INTEGER PRIMARY KEY, Text, Note, At, Guid);"
                             "INSERT INTO Loose (Id, Text, At, Guid) VALUES "
                             "(1, 'blob', 2451545.0, X'5bad8f0fcbd99f46a16570867728950e'), "
                             "(2, 'blob text', 2460310, CAST('0f8fad5b-d9cb-469f-a165-70867728950e' AS BLOB)), "
                             "(3, 'iso', '2024-01-02T03:04:05.5Z', '{0F8FAD5B-D9CB-469F-A165-70867728950E}');"));
    const auto words =
        RunSync(AsyncEnumerableExtensions::ToListAsync(Db::QueryAsync<Word>(m_connection, "SELECT * FROM Loose")));
    ASSERT_EQ(words.size(), 3u);
    const QUuid guid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    for (const auto& w : words) EXPECT_EQ(w.Guid, guid) << w.Text.toStdString();
    EXPECT_EQ(words[0].At, DateTime::FromParts(2000, 1, 1, 12));
    // 2460310 has no fraction and so means noon on 31 December; midnight on 1 January 2024 would
    // be 2460310.5.
    EXPECT_EQ(words[1].At, DateTime::FromParts(2023, 12, 31, 12));
    EXPECT_EQ(words[2].At, DateTime::FromParts(2024, 1, 2, 3, 4, 5, 5'000'000));
}

TEST_F(SqliteQueries, GettersFindColumnsByNameAndRefuseWhatTheyCannotRead) {
    m_connection.Open();
    // Three columns differ only in case, which is legal in a result and lets the test tell an
    // exact match from one that ignores case.
    SqliteCommand command(m_connection,
                          "SELECT NULL AS Absent, 3000000000 AS Big, 'a' AS Twin, 'b' AS twin, 'c' AS TwIn, "
                          "'hund' AS Word, 'x' AS Only");
    SqliteDataReader reader = command.ExecuteReader();
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(X::GetString(reader, u"Twin"), QStringLiteral("a")) << "an exact match wins";
    EXPECT_EQ(X::GetString(reader, u"ONLY"), QStringLiteral("x")) << "one match ignoring case";
    EXPECT_EQ(X::GetNullableString(reader, u"Absent"), std::nullopt);
    // None of Twin, twin and TwIn is spelled this way and all three match ignoring case, so the
    // getter refuses to choose. A name that matches nothing is a different error, ArgumentError.
    EXPECT_THROW(X::GetString(reader, u"TWIN"), InvalidOperation) << "several matches ignoring case";
    EXPECT_THROW(X::GetString(reader, u"Missing"), ArgumentError);
    EXPECT_THROW(X::GetString(reader, u"Absent"), InvalidOperation);
    EXPECT_THROW(X::GetInt32(reader, u"Absent"), InvalidOperation);
    EXPECT_THROW(X::GetDateTime(reader, u"Absent"), InvalidOperation);
    EXPECT_THROW(X::GetGuid(reader, u"Absent"), InvalidOperation);
    // 3,000,000,000 is above 2,147,483,647, the largest 32-bit value. It must raise an error and
    // not be cut down to some other number.
    EXPECT_THROW(X::GetInt32(reader, u"Big"), InvalidData);
    EXPECT_THROW(X::GetDateTime(reader, u"Word"), FormatError);
    EXPECT_THROW(X::GetGuid(reader, u"Word"), FormatError);
    EXPECT_FALSE(reader.Read());
}

TEST_F(SqliteQueries, InsertReturningGivesTheStoredRowAndCommits) {
    Insert(m_connection, QStringLiteral("a"), std::nullopt);
    const auto second = Insert(m_connection, QStringLiteral("b"), QStringLiteral("note"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Id, 2);
    EXPECT_EQ(second->Note, QStringLiteral("note"));
    // SQLite commits such an INSERT only once its statement has finished. A second connection that
    // counts both rows shows that reading the returned row did not leave the statement open.
    SqliteConnection other({m_path});
    EXPECT_EQ(Count(other), 2);
}

TEST_F(SqliteQueries, QuerySingleAnswersNothingWhenNoRowComesBack) {
    // The table is empty, so the UPDATE changes no row and returns none. That is an empty
    // optional, not an error.
    const auto updated = RunSync(Db::QuerySingleAsync<Word>(
        m_connection, {"UPDATE Words SET Text = {} WHERE Id = {} RETURNING *;", QStringLiteral("x"), 42}));
    EXPECT_FALSE(updated);
}

TEST_F(SqliteQueries, QueryRunsOffTheCallingThreadAndOpensAClosedConnection) {
    SqliteConnection closed({m_path});
    ASSERT_FALSE(closed.IsOpen());
    EXPECT_TRUE(RunSync(AsyncEnumerableExtensions::ToListAsync(Db::QueryAsync<Word>(closed, "SELECT * FROM Words"))).empty());
    EXPECT_TRUE(closed.IsOpen());

    // The recursion adds rows while i is below 599 and so produces 0 to 599, 600 rows. At and Guid
    // are empty text that Word::Map could not parse, so the next query reads only the Text column.
    RunSync(Db::ExecuteAsync(m_connection, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599) "
                                           "INSERT INTO Words (Text, At, Guid) SELECT i, '', '' FROM n;"));
    const auto texts = RunSync(AsyncEnumerableExtensions::ToListAsync(
        Db::QueryAsync<Text>(closed, "SELECT Text FROM Words ORDER BY Id"), 600));
    ASSERT_EQ(texts.size(), 600u);
    EXPECT_EQ(texts[599].Value, QStringLiteral("599"));
    // Checked for every row, because a query could start on a worker thread and continue on the
    // caller's.
    for (const auto& t : texts) ASSERT_NE(t.Thread, QThread::currentThreadId());
}

TEST_F(SqliteQueries, AbandonedSequenceReleasesItsStatement) {
    for (int i = 0; i < 3; ++i) Insert(m_connection, QString::number(i), std::nullopt);
    // Takes one of three rows and returns. The unfinished sequence is destroyed with the
    // coroutine's frame, and that has to release the statement.
    auto first = [](SqliteConnection& connection) -> Task<QString> {
        auto rows = Db::QueryAsync<Word>(connection, "SELECT * FROM Words");
        auto it = co_await rows.begin();
        co_return (*it).Text;
    };
    EXPECT_EQ(RunSync(first(m_connection)), QStringLiteral("0"));
    // DROP fails with "database table is locked" while a statement still reads the table.
    EXPECT_NO_THROW(RunSync(Db::ExecuteAsync(m_connection, "DROP TABLE Words;")));
}

TEST_F(SqliteQueries, ExecuteCountsChangedRowsAndKeepsStatementsBeforeAFailure) {
    // The result is the sum over all statements: two rows inserted, none for CREATE TABLE, two
    // updated, which makes 4.
    EXPECT_EQ(RunSync(Db::ExecuteAsync(m_connection,
                                       "INSERT INTO Words (Text, At, Guid) VALUES ('a', '', ''), ('b', '', '');"
                                       "CREATE TABLE Other (X);"
                                       "UPDATE Words SET Note = 'n';")),
              4);
    try {
        // The second statement leaves out At, which is NOT NULL. The two do not share a
        // transaction, so the DELETE before it stays in force and one of the two rows is left.
        RunSync(Db::ExecuteAsync(m_connection, "DELETE FROM Words WHERE Id = 1; INSERT INTO Words (Text) VALUES ('c');"));
        FAIL() << "expected a constraint failure";
    } catch (const SqliteException& e) {
        EXPECT_EQ(e.ErrorCode(), SQLITE_CONSTRAINT);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NOT NULL constraint failed: Words.At"))) << e.what();
    }
    EXPECT_EQ(Count(m_connection), 1);
    // Empty SQL is refused as a bad argument and does not count as a command that changed nothing.
    EXPECT_THROW(RunSync(Db::ExecuteAsync(m_connection, SqlText(""))), ArgumentError);
}

TEST_F(SqliteQueries, TwoConnectionsWriteAtOnceWithoutLockErrors) {
    // One connection holds the write lock while the other starts writing: the second waits.
    SqliteConnection holder({m_path});
    holder.Open();
    // BEGIN IMMEDIATE takes the write lock at once, and it is held until the COMMIT below.
    SqliteCommand(holder, "BEGIN IMMEDIATE; INSERT INTO Words (Text, At, Guid) VALUES ('held', '', '');").ExecuteNonQuery();
    SqliteConnection waiter({m_path});
    auto waiting = Db::ExecuteAsync(waiter, {"INSERT INTO Words (Text, At, Guid) VALUES ({}, '', '');", QStringLiteral("w")});
    SqliteCommand(holder, "COMMIT;").ExecuteNonQuery();
    // The single changed row shows that the waiting write went through once the lock was free.
    EXPECT_EQ(RunSync(std::move(waiting)), 1);

    // And many writes from both at the same time.
    auto writeMany = [](SqliteConnection& connection, QString prefix) -> Task<void> {
        // Each insert is awaited before the next begins, so one connection runs one statement at a
        // time and the competition is between the two connections. The prefix is taken by value
        // because the coroutine may outlive the caller's temporary string; the connections are
        // references and must stay alive until both writers are done.
        for (int i = 0; i < 50; ++i)
            co_await Db::ExecuteAsync(connection, {"INSERT INTO Words (Text, At, Guid) VALUES ({}, '', '');", prefix});
    };
    std::vector<Task<void>> writers;
    writers.push_back(writeMany(holder, QStringLiteral("a")));
    writers.push_back(writeMany(waiter, QStringLiteral("b")));
    EXPECT_NO_THROW(RunSync(Lexiwand::Platform::WhenAll(std::move(writers))));
    // The held row, the waiting row and 50 rows from each writer: 1 + 1 + 50 + 50 = 102, so no
    // write was lost or repeated.
    EXPECT_EQ(Count(m_connection), 102);
}
