/*
 * Builds the exception from the latest error on db, so it must be called before another SQLite
 * call replaces that error; without a handle the code alone supplies the text.
 */
#include "Sql/SqliteException.h"

#include <sqlite3.h>

namespace Lexiwand::Sql {

SqliteException SqliteException::FromResult(sqlite3* db, int resultCode, const QString& context) {
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(resultCode);
    // The low byte is the primary code: 2067 & 0xff is 19, SQLITE_CONSTRAINT.
    QString message = QStringLiteral("SQLite Error %1: '%2'.").arg(resultCode & 0xff).arg(QString::fromUtf8(text));
    if (!context.isEmpty()) message = context + QStringLiteral(": ") + message;
    return SqliteException(message, resultCode & 0xff, db ? sqlite3_extended_errcode(db) : resultCode);
}

}  // namespace Lexiwand::Sql
