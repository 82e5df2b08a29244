#pragma once
// One connection to one SQLite database file. Connections never share SQLite's page cache: each
// opens in WAL mode (readers and one writer at a time, no SQLITE_LOCKED between connections) with
// a busy timeout, so concurrent writers wait for each other instead of failing.
//
// Threads: a connection may move between threads but runs one operation at a time; give every
// concurrent operation its own connection. Ownership: the owner closes it (or destroys it).

#include "Platform/Tasks.h"

#include <QString>

#include <chrono>

struct sqlite3;

namespace Lexiwand::Sql {

enum class SqliteJournalMode {
    Wal,
    // SQLite's rollback journal: a single self-contained file, for copies that are archived.
    Delete,
};

struct SqliteConnectionOptions {
    // The database file; created when missing.
    QString DataSource;
    SqliteJournalMode JournalMode = SqliteJournalMode::Wal;
    std::chrono::milliseconds BusyTimeout{30'000};
    // Foreign-key enforcement (ON DELETE CASCADE and friends).
    bool ForeignKeys = true;
    // Reads an existing file as it is, making no file beside it (for a folder the program cannot
    // write in): SQLite takes it as unchangeable, so a write-ahead log left there is not read.
    // Every write fails with SQLITE_READONLY.
    bool ReadOnly = false;
};

class SqliteConnection {
public:
    // Opens nothing yet.
    explicit SqliteConnection(SqliteConnectionOptions options);
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    const SqliteConnectionOptions& Options() const { return m_options; }
    bool IsOpen() const { return m_db != nullptr; }
    // Opens the file and applies the options; does nothing when already open. Blocks: call it off
    // the UI thread, or use OpenAsync. Throws SqliteException naming the file.
    void Open();
    // Open, on the thread pool.
    Platform::Task<void> OpenAsync();
    // Closes; does nothing when closed.
    void Close();

    // Copies this connection's database "main" onto `destination`'s "main" in one pass with
    // SQLite's online backup interface: a consistent copy even while others write. Both must be open.
    void BackupDatabase(SqliteConnection& destination);

    // Whether a transaction is open (BEGIN without COMMIT or ROLLBACK yet).
    bool IsInTransaction() const;

    // The open handle, for commands and readers; throws InvalidOperation when closed.
    sqlite3* Handle() const;

private:
    SqliteConnectionOptions m_options;
    sqlite3* m_db = nullptr;
};

}  // namespace Lexiwand::Sql
