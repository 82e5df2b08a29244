#pragma once
// The word database "words.db": where it is, how to connect to it, and bringing its schema up to
// date with the migration scripts shipped beside the program. Before upgrading a database that
// predates version 2.0 it keeps one ZIP copy of it, "words_before_2.0.zip".
//
// Owner: the cards service, for the life of the process. Its members may be called from any
// thread. Connections are the caller's, one per operation: every connection uses WAL with a busy
// timeout and enforces foreign keys, so concurrent operations on their own connections wait for
// each other instead of failing. The controller keeps one idle connection of its own open from
// the first GetConnection on: while it is open, closing an operation's connection does not
// checkpoint and delete the WAL file, which every next operation would create again.

#include "Platform/Tasks.h"
#include "Sql/SqliteConnection.h"

#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

namespace Lexiwand::Database {

struct DatabaseLocations {
    // The database file.
    QString DatabasePath;
    // The migration scripts ("Database/Migrations" in the installed folder).
    QString MigrationsFolder;
    // Where the pre-2.0 backup archive is kept (the local data folder).
    QString BackupFolder;
    // Work files of the backup.
    QString TemporaryFolder;
    // The database is read as it is and never written (its folder cannot be written in).
    bool ReadOnly = false;

    // words.db in the local data folder, and the program's own folders; read-only when the file
    // exists in a folder the program cannot write in.
    static DatabaseLocations Default();
};

class DatabaseController {
public:
    // The first migration of the 2.0 schema: a database whose history lacks it is backed up first.
    static constexpr auto BackupTriggerMigration = u"20260812094500_AddGenderAndArticleToCards";
    static constexpr auto BackupArchiveName = u"words_before_2.0.zip";

    // Opens nothing.
    DatabaseController();
    explicit DatabaseController(DatabaseLocations locations);
    ~DatabaseController();
    DatabaseController(const DatabaseController&) = delete;
    DatabaseController& operator=(const DatabaseController&) = delete;

    const DatabaseLocations& Locations() const { return m_locations; }

    // A new connection, opened on the calling thread (blocking). Throws SqliteException, or
    // FileNotFound once the database file this controller opened has been deleted.
    Sql::SqliteConnection GetConnection() const;
    // A new connection, opened on the thread pool.
    Platform::Task<Sql::SqliteConnection> GetConnectionAsync() const;

    // Applies every shipped script missing from the history, in name order, each in its own
    // transaction with its history row: a failing script leaves nothing behind and runs again at
    // the next start. Blank scripts are skipped (and looked at again next time). Blocks; no other
    // statement may run against the database meanwhile. Throws DirectoryNotFound ("Database/Migrations
    // folder is missing"), IoError for an unreadable script, SqliteException naming a failed script.
    // A read-only database is only checked: InvalidOperation when it lacks a script.
    void ApplyMigrations();
    // ApplyMigrations on the thread pool, for callers on the UI thread.
    Platform::Task<void> ApplyMigrationsAsync();

    // Writes "words_before_2.0.zip" (one entry, "words.db": a consistent copy of `connection`'s
    // database) into the backup folder unless it exists. Never throws: a failure is sent to crash
    // reporting and no archive is left behind, nor any work file.
    void BackupBeforeUpgrade(Sql::SqliteConnection& connection);

private:
    Sql::SqliteConnectionOptions ConnectionOptions() const;
    // Opens the idle connection once the database can be opened at all.
    void KeepWalAlive() const;
    // The identifiers in the history table; nothing when the table does not exist (a new database).
    static std::optional<QSet<QString>> ReadAppliedMigrations(Sql::SqliteConnection& connection);
    static void RunScript(Sql::SqliteConnection& connection, const QString& id, const QString& text);

    DatabaseLocations m_locations;
    mutable std::mutex m_idleMutex;
    mutable std::optional<Sql::SqliteConnection> m_idle;
};

}  // namespace Lexiwand::Database
