/*
 * Walks a statement's rows forward and reads columns of the current one. The first step was made
 * before the reader existed, so the first Read only reveals that row and later calls step the
 * statement; m_firstRowPending and m_onRow track this. The value getters pass through
 * CheckNotNull, GetValueType and CheckColumn before asking SQLite for the value, so a missing row,
 * a bad ordinal or a NULL throws.
 */
#include "Sql/SqliteDataReader.h"

#include "Platform/Exceptions.h"

#include <sqlite3.h>

namespace Lexiwand::Sql {

SqliteDataReader::SqliteDataReader(std::optional<SqliteStatement> statement, bool hasRow)
    : m_statement(std::move(statement)), m_hasRows(hasRow), m_firstRowPending(hasRow) {
    // With no statement hasRow is false too, so Read returns false before it could touch the empty
    // optional.
    if (!m_statement) return;
    const int count = m_statement->ColumnCount();
    for (int i = 0; i < count; ++i)
        m_names << QString::fromUtf8(sqlite3_column_name(m_statement->Handle(), i));
}

bool SqliteDataReader::Read(const Platform::CancellationToken& token) {
    if (m_firstRowPending) {
        m_firstRowPending = false;
        m_onRow = true;
        // No Step happens for this row, so the token has to be checked here.
        token.ThrowIfCancellationRequested();
        return true;
    }
    // Also stops a Read after the end from stepping again, as sqlite3_step on a finished statement
    // would start the query over.
    if (!m_onRow) return false;
    m_onRow = m_statement->Step(token);
    return m_onRow;
}

QString SqliteDataReader::GetName(int ordinal) const {
    if (ordinal < 0 || ordinal >= m_names.size())
        throw Platform::ArgumentError(QStringLiteral("Column %1 does not exist.").arg(ordinal));
    return m_names[ordinal];
}

void SqliteDataReader::CheckColumn(int ordinal) const {
    if (!m_onRow || m_firstRowPending) throw Platform::InvalidOperation(QStringLiteral("No data exists for the row/column."));
    if (ordinal < 0 || ordinal >= m_names.size())
        throw Platform::ArgumentError(QStringLiteral("Column %1 does not exist.").arg(ordinal));
}

// SQLite itself would quietly return 0 or a null pointer for a NULL.
void SqliteDataReader::CheckNotNull(int ordinal) const {
    if (GetValueType(ordinal) == ColumnValueType::Null)
        throw Platform::InvalidOperation(
            QStringLiteral("The data of column '%1' is NULL; read it only after checking IsDBNull.").arg(m_names[ordinal]));
}

// This is the type of the value in the current row, so one column may give different answers from
// row to row.
ColumnValueType SqliteDataReader::GetValueType(int ordinal) const {
    CheckColumn(ordinal);
    switch (sqlite3_column_type(m_statement->Handle(), ordinal)) {
        case SQLITE_INTEGER: return ColumnValueType::Integer;
        case SQLITE_FLOAT: return ColumnValueType::Real;
        case SQLITE_TEXT: return ColumnValueType::Text;
        case SQLITE_BLOB: return ColumnValueType::Blob;
        default: return ColumnValueType::Null;
    }
}

int64_t SqliteDataReader::GetInt64(int ordinal) const {
    CheckNotNull(ordinal);
    // SQLite converts other types: the text '12' gives 12 and the real 3.7 gives 3.
    return sqlite3_column_int64(m_statement->Handle(), ordinal);
}

double SqliteDataReader::GetDouble(int ordinal) const {
    CheckNotNull(ordinal);
    return sqlite3_column_double(m_statement->Handle(), ordinal);
}

QString SqliteDataReader::GetString(int ordinal) const {
    CheckNotNull(ordinal);
    sqlite3_stmt* stmt = m_statement->Handle();
    // Text as UTF-8 bytes: valid for TEXT and BLOB alike.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, ordinal));
    // The size is asked for after sqlite3_column_text, which may convert the value, so that it
    // counts UTF-8 bytes. The string is a copy and survives the next step.
    return QString::fromUtf8(bytes, sqlite3_column_bytes(stmt, ordinal));
}

QByteArray SqliteDataReader::GetBlob(int ordinal) const {
    CheckNotNull(ordinal);
    sqlite3_stmt* stmt = m_statement->Handle();
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, ordinal));
    // A zero-length blob comes as a null pointer with size 0 and gives an empty array.
    return QByteArray(bytes, sqlite3_column_bytes(stmt, ordinal));
}

}  // namespace Lexiwand::Sql
