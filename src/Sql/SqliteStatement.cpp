/*
 * Cuts SQL text into single SQLite statements, binds their parameters and steps them. A caller
 * repeats PrepareNext with the same offset until it returns nothing, and binds each statement
 * before its first step. The SQLite handle has one owner: a move leaves null behind, and
 * finalizing null does nothing.
 */
#include "Sql/SqliteStatement.h"

#include "Sql/SqliteException.h"

#include <QStringList>
#include <sqlite3.h>

namespace Lexiwand::Sql {

std::optional<SqliteStatement> SqliteStatement::PrepareNext(sqlite3* db, std::string_view sql, std::size_t& offset) {
    while (offset < sql.size()) {
        const char* start = sql.data() + offset;
        const char* tail = nullptr;
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(db, start, int(sql.size() - offset), &stmt, &tail);
        if (rc != SQLITE_OK) throw SqliteException::FromResult(db, rc);
        // For "SELECT 1; SELECT 2" the first call leaves the offset at 9, just after the
        // semicolon, and the next call starts there.
        offset = tail ? std::size_t(tail - sql.data()) : sql.size();
        if (stmt) return SqliteStatement(db, stmt);  // null: only blanks or a comment were left
    }
    return std::nullopt;
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Without this check a self-assignment would finalize the very handle it goes on to keep.
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

void SqliteStatement::Bind(const std::vector<SqliteParameter>& parameters) {
    QStringList missing;
    const int count = sqlite3_bind_parameter_count(m_stmt);
    // SQLite numbers parameters from 1, and a name used several times in the statement has a
    // single index. Supplied parameters that the statement does not name are ignored.
    for (int index = 1; index <= count; ++index) {
        const char* rawName = sqlite3_bind_parameter_name(m_stmt, index);
        const QString name = rawName ? QString::fromUtf8(rawName) : QStringLiteral("?%1").arg(index);
        const SqliteParameter* parameter = nullptr;
        // The search does not stop at a match, so the last of several parameters with the same
        // name wins. Names are compared with their prefix, as in "$1".
        for (const auto& candidate : parameters)
            if (candidate.Name == name) parameter = &candidate;
        if (!parameter) {
            // Collected rather than thrown at once, so that the error lists all missing names
            // together.
            missing << name;
            continue;
        }
        // A value that is neither an integer nor text is bound as NULL. Text is passed with its
        // length in bytes, and SQLITE_TRANSIENT makes SQLite copy it, so the parameters need not
        // outlive this call.
        int rc = SQLITE_OK;
        if (const auto* integer = parameter->Value.Integer())
            rc = sqlite3_bind_int64(m_stmt, index, *integer);
        else if (const auto* text = parameter->Value.Text())
            rc = sqlite3_bind_text16(m_stmt, index, text->utf16(), int(text->size() * sizeof(char16_t)), SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_null(m_stmt, index);
        if (rc != SQLITE_OK) throw SqliteException::FromResult(m_db, rc);
    }
    if (!missing.isEmpty())
        throw Platform::InvalidOperation(
            QStringLiteral("Must add values for the following parameters: %1").arg(missing.join(QStringLiteral(", "))));
}

bool SqliteStatement::Step(const Platform::CancellationToken& token) {
    token.ThrowIfCancellationRequested();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The statement's own error; reset returns the same code and keeps the message.
    throw SqliteException::FromResult(m_db, sqlite3_reset(m_stmt));
}

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(m_stmt); }

}  // namespace Lexiwand::Sql
