#pragma once
// A failure reported by SQLite: opening, preparing, stepping, a constraint, a busy database.

#include "Platform/Exceptions.h"

struct sqlite3;

namespace Lexiwand::Sql {

class SqliteException : public Platform::Exception {
public:
    // `errorCode` is SQLite's primary result code, `extendedErrorCode` the extended one.
    SqliteException(QString message, int errorCode, int extendedErrorCode)
        : Exception(std::move(message)), m_errorCode(errorCode), m_extendedErrorCode(extendedErrorCode) {}
    int ErrorCode() const noexcept { return m_errorCode; }
    int ExtendedErrorCode() const noexcept { return m_extendedErrorCode; }

    // The failure `resultCode` of the last call on `db`, with SQLite's message; `context`, when
    // given, goes first ("Cannot open the database '…'").
    static SqliteException FromResult(sqlite3* db, int resultCode, const QString& context = {});

private:
    int m_errorCode;
    int m_extendedErrorCode;
};

}  // namespace Lexiwand::Sql
