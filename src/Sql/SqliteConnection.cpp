/*
 * Manages one sqlite3 handle from Open to Close and copies one open database onto another. m_db is
 * null while the connection is closed, and Open sets it only once the options are applied, so a
 * failed Open leaves the connection closed and can be repeated. A move passes the handle on and
 * leaves the source closed. BackupDatabase gets both handles through Handle, which throws for a
 * closed connection.
 */
#include "Sql/SqliteConnection.h"

#include "Sql/SqliteException.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <sqlite3.h>

namespace Lexiwand::Sql {

namespace {
void Execute(sqlite3* db, const char* sql, const QString& context) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw SqliteException::FromResult(db, rc, context);
}
}  // namespace

SqliteConnection::SqliteConnection(SqliteConnectionOptions options) : m_options(std::move(options)) {}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : m_options(std::move(other.m_options)), m_db(std::exchange(other.m_db, nullptr)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
        // Overwriting m_db without this would leak the old handle; the self-check above keeps a
        // self-move from closing the one in use.
        Close();
        m_options = std::move(other.m_options);
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

SqliteConnection::~SqliteConnection() { Close(); }

void SqliteConnection::Open() {
    if (m_db) return;
    const QString context = QStringLiteral("Cannot open the database '%1'").arg(m_options.DataSource);
    sqlite3* db = nullptr;
    // A private cache per connection: a shared cache answers conflicts with SQLITE_LOCKED, which
    // no busy timeout waits out.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE;
    QByteArray name = QFile::encodeName(m_options.DataSource);
    if (m_options.ReadOnly) {
        // Without the CREATE flag a missing file is an error, and only with SQLITE_OPEN_URI does
        // SQLite read immutable=1 from the name.
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_PRIVATECACHE;
        // QUrl escapes characters such as '?' and '#' in the path, which would otherwise end it
        // early in the URI.
        QUrl uri = QUrl::fromLocalFile(QFileInfo(m_options.DataSource).absoluteFilePath());
        uri.setQuery(QStringLiteral("immutable=1"));
        name = uri.toEncoded();
    }
    int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    try {
        // A failed open usually still yields a handle: the message is taken from it here, then the
        // catch block closes it.
        if (rc != SQLITE_OK) throw SqliteException::FromResult(db, rc, context);
        sqlite3_busy_timeout(db, int(m_options.BusyTimeout.count()));
        if (m_options.ForeignKeys) Execute(db, "PRAGMA foreign_keys = ON;", context);
        if (!m_options.ReadOnly) {
            if (m_options.JournalMode == SqliteJournalMode::Wal) Execute(db, "PRAGMA journal_mode = WAL;", context);
            // Every commit reaches the disk before it is reported (WAL would otherwise allow NORMAL).
            Execute(db, "PRAGMA synchronous = FULL;", context);
        }
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    m_db = db;
}

Platform::Task<void> SqliteConnection::OpenAsync() {
    co_await Platform::RunOnPool([this] { Open(); });
}

void SqliteConnection::Close() {
    // close_v2 defers the close until unfinalized statements are gone, so it cannot fail here.
    if (m_db) sqlite3_close_v2(std::exchange(m_db, nullptr));
}

void SqliteConnection::BackupDatabase(SqliteConnection& destination) {
    sqlite3* target = destination.Handle();
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", Handle(), "main");
    if (!backup) throw SqliteException::FromResult(target, sqlite3_errcode(target), QStringLiteral("Backup failed"));
    // -1 copies all remaining pages in one call, and full success is SQLITE_DONE rather than
    // SQLITE_OK.
    const int stepRc = sqlite3_backup_step(backup, -1);
    // Called even after a failed step because it frees the backup object. It does not report a
    // step that ended in SQLITE_BUSY or SQLITE_LOCKED, so both codes are checked below.
    const int finishRc = sqlite3_backup_finish(backup);
    if (stepRc != SQLITE_DONE || finishRc != SQLITE_OK)
        throw SqliteException::FromResult(target, finishRc != SQLITE_OK ? finishRc : stepRc,
                                          QStringLiteral("Backup failed"));
}

// SQLite switches autocommit off while a BEGIN is pending; a closed connection counts as having no
// transaction.
bool SqliteConnection::IsInTransaction() const { return m_db && sqlite3_get_autocommit(m_db) == 0; }

sqlite3* SqliteConnection::Handle() const {
    if (!m_db) throw Platform::InvalidOperation(QStringLiteral("The connection to '%1' is not open.").arg(m_options.DataSource));
    return m_db;
}

}  // namespace Lexiwand::Sql
