/*
 * Opens connections to the word database and upgrades its schema by running script files.
 * ApplyMigrations reads the history table once, then either only checks that nothing is missing
 * (read-only) or backs up an older database and runs each missing script through RunScript in its
 * own transaction. GetConnection opens a new connection for its caller and afterwards makes sure
 * that one idle connection stays parked in m_idle. That idle connection is the only state that
 * changes after construction, and m_idleMutex guards it.
 */
#include "Database/DatabaseController.h"

#include "Database/BackupArchive.h"
#include "Database/MigrationScripts.h"
#include "Helpers/PackageHelper.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "Sql/SqliteCommand.h"
#include "Sql/SqliteException.h"

#include <QDir>
#include <QFileInfo>

namespace Lexiwand::Database {

using Sql::SqliteCommand;
using Sql::SqliteConnection;

namespace {
const QString kDatabaseFileName = QStringLiteral("words.db");

// Throws when a script left rows pointing at nothing: migrations run with enforcement off, so that
// rebuilding a table does not cascade, and are checked before they commit instead.
void CheckForeignKeys(SqliteConnection& connection, const QString& id) {
    SqliteCommand check(connection, "PRAGMA foreign_key_check;");
    Sql::SqliteDataReader reader = check.ExecuteReader();
    if (reader.Read())
        throw Platform::InvalidData(QStringLiteral("Migration '%1' left a row of '%2' whose reference is broken.")
                                        .arg(id, reader.GetString(0)));
}

// Used for cleaning up after the backup: a work file that cannot be deleted is reported but must
// not stop the upgrade that follows.
void RemoveQuietly(const QString& path) {
    try {
        Platform::FileSystem::Default().Remove(path);
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("DatabaseController.BackupBeforeUpgrade"));
    }
}
}  // namespace

DatabaseLocations DatabaseLocations::Default() {
    const QString local = Helpers::PackageHelper::LocalFolderPath();
    const QString database = QDir(local).filePath(kDatabaseFileName);
    // ReadOnly needs both conditions. With no database file yet there is nothing to read, so an
    // unwritable folder alone leaves it false.
    return {database, QDir(Helpers::PackageHelper::InstalledPath()).filePath(QStringLiteral("Database/Migrations")),
            local, Helpers::PackageHelper::TemporaryFolderPath(),
            QFileInfo::exists(database) && !QFileInfo(local).isWritable()};
}

DatabaseController::DatabaseController() : DatabaseController(DatabaseLocations::Default()) {}

DatabaseController::DatabaseController(DatabaseLocations locations) : m_locations(std::move(locations)) {}

Sql::SqliteConnectionOptions DatabaseController::ConnectionOptions() const {
    Sql::SqliteConnectionOptions options{m_locations.DatabasePath};
    options.ReadOnly = m_locations.ReadOnly;
    return options;
}

DatabaseController::~DatabaseController() = default;

void DatabaseController::KeepWalAlive() const {
    // The lock is held while opening, so two threads making their first connection cannot both
    // create an idle one. m_idle is filled only after Open succeeded; if Open throws, it stays
    // empty and the next GetConnection tries again.
    std::lock_guard lock(m_idleMutex);
    if (m_idle) return;
    SqliteConnection idle(ConnectionOptions());
    idle.Open();
    m_idle.emplace(std::move(idle));
}

SqliteConnection DatabaseController::GetConnection() const {
    {
        // Once open, a database whose file was deleted (the data folder removed) would take writes
        // that nobody can read again, or start an empty file without tables: fail instead.
        std::lock_guard lock(m_idleMutex);
        // The check applies only once m_idle is set. Before that, a missing file is simply a new
        // database that is still to be created. The block ends before KeepWalAlive is called
        // because that method locks the same mutex, which is not recursive.
        if (m_idle && !QFileInfo::exists(m_locations.DatabasePath))
            throw Platform::FileNotFound(
                QStringLiteral("The word database %1 was deleted while Lexiwand ran.").arg(m_locations.DatabasePath));
    }
    SqliteConnection connection(ConnectionOptions());
    connection.Open();
    KeepWalAlive();
    return connection;
}

Platform::Task<SqliteConnection> DatabaseController::GetConnectionAsync() const {
    // The lambda holds a bare `this`, so the controller must outlive the task.
    co_return co_await Platform::RunOnPool([this] { return GetConnection(); });
}

void DatabaseController::ApplyMigrations() {
    Sql::SqliteConnectionOptions options = ConnectionOptions();
    // SQLite ignores a change of this setting inside a transaction, so it has to be off on the
    // connection before RunScript begins one.
    options.ForeignKeys = false;
    SqliteConnection connection(options);
    connection.Open();
    if (!QFileInfo(m_locations.MigrationsFolder).isDir())
        throw Platform::DirectoryNotFound(QStringLiteral("Database/Migrations folder is missing"));

    // No value means there is no history table, so a new database with nothing to back up. An
    // empty set means the table exists without rows, and that database is still backed up below.
    const std::optional<QSet<QString>> applied = ReadAppliedMigrations(connection);
    if (m_locations.ReadOnly) {
        // Blank scripts do not count as missing. The loop further down skips them without running
        // them, so they never reach the history, and counting them would make every start with a
        // read-only database fail.
        for (const MigrationScript& script : MigrationScripts::List(m_locations.MigrationsFolder))
            if ((!applied || !applied->contains(script.Id)) && !MigrationScripts::IsBlank(MigrationScripts::ReadText(script.Path)))
                throw Platform::InvalidOperation(
                    QStringLiteral("The word database '%1' needs an upgrade, but its folder cannot be written in.")
                        .arg(m_locations.DatabasePath));
        return;
    }
    // This has to come before the loop, since the first script that commits already changes what
    // the backup is meant to keep.
    if (applied && !applied->contains(QString::fromUtf16(BackupTriggerMigration))) BackupBeforeUpgrade(connection);

    // An exception leaves the loop, so no later script runs on a schema that lacks an earlier one.
    // Scripts that already committed stay applied, and the next start continues after them.
    for (const MigrationScript& script : MigrationScripts::List(m_locations.MigrationsFolder)) {
        if (applied && applied->contains(script.Id)) continue;
        const QString text = MigrationScripts::ReadText(script.Path);
        if (MigrationScripts::IsBlank(text)) continue;
        RunScript(connection, script.Id, text);
    }
}

Platform::Task<void> DatabaseController::ApplyMigrationsAsync() {
    co_await Platform::RunOnPool([this] { ApplyMigrations(); });
}

std::optional<QSet<QString>> DatabaseController::ReadAppliedMigrations(SqliteConnection& connection) {
    SqliteCommand exists(connection,
                         "SELECT name FROM sqlite_master WHERE type = 'table' AND name = '__EFMigrationsHistory';");
    // Selecting from a table that does not exist is an error in SQLite, so its presence is looked
    // up first.
    if (!exists.ExecuteReader().Read()) return std::nullopt;
    QSet<QString> applied;
    SqliteCommand history(connection, "SELECT MigrationId FROM __EFMigrationsHistory;");
    Sql::SqliteDataReader reader = history.ExecuteReader();
    while (reader.Read()) applied.insert(reader.GetString(0));
    return applied;
}

void DatabaseController::RunScript(SqliteConnection& connection, const QString& id, const QString& text) {
    // IMMEDIATE takes the write lock at once, so a competing writer is met here and not halfway
    // through the script. The statement stands outside the try because there is nothing to roll
    // back if it fails. The script must not begin a transaction itself, and it must insert its own
    // history row, as nothing here does that.
    SqliteCommand(connection, "BEGIN IMMEDIATE;").ExecuteNonQuery();
    try {
        SqliteCommand(connection, Sql::SqlText::FromShippedScript(text)).ExecuteNonQuery();
        // Has to run before COMMIT: its exception reaches the second handler, which can still undo
        // the whole script.
        CheckForeignKeys(connection, id);
        SqliteCommand(connection, "COMMIT;").ExecuteNonQuery();
    } catch (const Sql::SqliteException& e) {
        // SQLite ends the transaction by itself after some errors, such as a full disk. A ROLLBACK
        // would then fail and hide the real cause.
        if (connection.IsInTransaction()) SqliteCommand(connection, "ROLLBACK;").ExecuteNonQuery();
        throw Sql::SqliteException(QStringLiteral("Migration '%1' failed: %2").arg(id, e.Message()), e.ErrorCode(),
                                   e.ExtendedErrorCode());
    } catch (...) {
        if (connection.IsInTransaction()) SqliteCommand(connection, "ROLLBACK;").ExecuteNonQuery();
        throw;
    }
}

void DatabaseController::BackupBeforeUpgrade(SqliteConnection& connection) {
    const QString archive = QDir(m_locations.BackupFolder).filePath(QString::fromUtf16(BackupArchiveName));
    // The first archive is kept. If a later script failed after others had committed, the database
    // is already partly upgraded at the next start, and a new copy would no longer show the old
    // state.
    if (QFileInfo::exists(archive)) return;
    // The archive is built in the temporary folder and moved when complete. An interrupted run
    // then cannot leave half an archive under the final name, which the check above would accept
    // from then on.
    const QString workCopy = QDir(m_locations.TemporaryFolder).filePath(kDatabaseFileName);
    const QString workArchive = QDir(m_locations.TemporaryFolder).filePath(QString::fromUtf16(BackupArchiveName));
    try {
        // Leftovers of an interrupted earlier attempt would make the archive's creation fail.
        Platform::FileSystem::Default().Remove(workCopy);
        Platform::FileSystem::Default().Remove(workArchive);
        {
            // A rollback-journal copy is one self-contained file, ready to archive once closed.
            SqliteConnection copy({workCopy, Sql::SqliteJournalMode::Delete, std::chrono::milliseconds(0), false});
            copy.Open();
            connection.BackupDatabase(copy);
            // The backup copies the source's header, which says WAL: make the copy say what it is.
            SqliteCommand(copy, "PRAGMA journal_mode = DELETE;").ExecuteReader().Read();
        }
        // The block above has ended, so the copy is closed and its file complete before it is
        // packed.
        BackupArchive::Write(workCopy, kDatabaseFileName, workArchive);
        BackupArchive::MoveWithoutReplacing(workArchive, archive);
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("DatabaseController.BackupBeforeUpgrade"));
    }
    // Reached after success and failure alike, because the handler above does not rethrow.
    RemoveQuietly(workCopy);
    RemoveQuietly(workArchive);
}

}  // namespace Lexiwand::Database
