#pragma once
// A prepared SQLite statement: bind by position, step, reset. Finalised on destruction. Used by
// one thread at a time, like its connection.

#include "Platform/Exceptions.h"

#include <QString>

#include <cstdint>
#include <string>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace Lexiwand::AnkiPackage::CollectionFile {

// An SQLite failure; the message holds SQLite's own text and the statement or file concerned.
LEXIWAND_EXCEPTION(SqliteError, Platform::IoError);

// A value bound to a parameter: SQL NULL, a 64-bit integer or text.
using SqlValue = std::variant<std::monostate, int64_t, QString>;

class SqliteStatement {
public:
    // Throws SqliteError when the statement does not compile.
    SqliteStatement(sqlite3* db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // position counts from 0 (the first parameter of the statement).
    void Bind(int position, const SqlValue& value);
    // Runs the statement to completion, ignoring any rows, then resets it for new bindings.
    void Execute();

private:
    [[noreturn]] void Fail(int code) const;

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
    std::string m_sql;
};

}  // namespace Lexiwand::AnkiPackage::CollectionFile
