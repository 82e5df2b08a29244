/*
 * Owns one SQLite handle from opening to closing; Execute runs SQL text directly on it, and
 * Prepare hands the same handle to a statement object.
 */
#include "AnkiPackage/CollectionFile/SqliteConnection.h"

#include <QFile>

#include <sqlite3.h>

namespace Lexiwand::AnkiPackage::CollectionFile {

SqliteConnection::SqliteConnection(const QString& path) : m_path(path) {
    // NOMUTEX turns off SQLite's own locking of the connection, hence the one-thread rule.
    const int code = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
        // A failed open can still leave a handle, and the destructor does not run after a throwing
        // constructor. The message is copied first because closing frees it.
        sqlite3_close(m_db);
        throw SqliteError(QStringLiteral("Cannot open the database '%1': %2").arg(path, message));
    }
}

// Unlike sqlite3_close, the v2 call accepts unfinalised statements and delays the real close until
// they are gone.
SqliteConnection::~SqliteConnection() { sqlite3_close_v2(m_db); }

void SqliteConnection::Execute(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        throw SqliteError(QStringLiteral("SQLite error in the database '%1': %2").arg(m_path, message));
    }
}

std::unique_ptr<SqliteStatement> SqliteConnection::Prepare(const std::string& sql) {
    return std::make_unique<SqliteStatement>(m_db, sql);
}

}  // namespace Lexiwand::AnkiPackage::CollectionFile
