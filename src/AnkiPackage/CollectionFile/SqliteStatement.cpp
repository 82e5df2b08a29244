/*
 * Compiles one SQL statement, binds values to it and steps it to the end; each SQLite error code
 * goes through Fail, which turns it into an exception.
 */
#include "AnkiPackage/CollectionFile/SqliteStatement.h"

#include <sqlite3.h>

namespace Lexiwand::AnkiPackage::CollectionFile {

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) : m_db(db), m_sql(sql) {
    // The length includes the terminating null, which spares SQLite a copy of the text. On failure
    // the statement pointer stays null, so nothing needs finalising.
    const int code = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size() + 1), &m_statement, nullptr);
    if (code != SQLITE_OK) Fail(code);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_statement); }

void SqliteStatement::Fail(int code) const {
    throw SqliteError(QStringLiteral("SQLite error %1 (%2) in \"%3\"")
                          .arg(QString::number(code), QString::fromUtf8(sqlite3_errmsg(m_db)), QString::fromStdString(m_sql)));
}

void SqliteStatement::Bind(int position, const SqlValue& value) {
    // SQLite numbers parameters from 1, so position 0 binds index 1.
    const int index = position + 1;
    int code = SQLITE_OK;
    if (const int64_t* number = std::get_if<int64_t>(&value)) {
        code = sqlite3_bind_int64(m_statement, index, *number);
    } else if (const QString* text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        // TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed at the
        // end of this block.
        code = sqlite3_bind_text64(m_statement, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
        code = sqlite3_bind_null(m_statement, index);
    }
    if (code != SQLITE_OK) Fail(code);
}

void SqliteStatement::Execute() {
    int code;
    while ((code = sqlite3_step(m_statement)) == SQLITE_ROW) {
    }
    // Resetting before the check leaves the statement reusable even after a failure. Bound values
    // survive a reset until they are bound again.
    sqlite3_reset(m_statement);
    if (code != SQLITE_DONE) Fail(code);
}

}  // namespace Lexiwand::AnkiPackage::CollectionFile
