#pragma once
// One prepared statement of a command's text, bound and stepped. Used by SqliteCommand and
// SqliteDataReader; owns its sqlite3_stmt and finalizes it on destruction.

#include "Platform/CancellationToken.h"
#include "Sql/SqlValue.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Lexiwand::Sql {

class SqliteStatement {
public:
    // Prepares the next statement of `sql` from `offset` and moves `offset` past it; nothing when
    // only blanks and comments remain. Throws SqliteException for a syntax error.
    static std::optional<SqliteStatement> PrepareNext(sqlite3* db, std::string_view sql, std::size_t& offset);

    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Binds every parameter the statement names from `parameters` (matched by name); throws
    // InvalidOperation naming the ones missing.
    void Bind(const std::vector<SqliteParameter>& parameters);
    // One step: true when a row is ready, false when the statement is done. Throws
    // SqliteException, or OperationCanceled when `token` is cancelled first.
    bool Step(const Platform::CancellationToken& token);
    int ColumnCount() const;
    sqlite3_stmt* Handle() const { return m_stmt; }
    sqlite3* Database() const { return m_db; }

private:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};

}  // namespace Lexiwand::Sql
