#pragma once
// The rows of a command's result, read forward once. A reader is made by SqliteCommand and holds
// the statement that yields the rows; statements of the command's text after that one do not run.
//
// Threads: blocking (each Read steps SQLite); one thread at a time, off the UI thread.

#include "Platform/CancellationToken.h"
#include "Sql/IDataRecord.h"
#include "Sql/SqliteStatement.h"

#include <optional>

namespace Lexiwand::Sql {

class SqliteDataReader final : public IDataRecord {
public:
    SqliteDataReader(SqliteDataReader&&) noexcept = default;
    SqliteDataReader& operator=(SqliteDataReader&&) noexcept = default;

    // Whether the result has at least one row (known without consuming it).
    bool HasRows() const { return m_hasRows; }
    // Moves to the next row; false at the end. Throws SqliteException, or OperationCanceled.
    bool Read(const Platform::CancellationToken& token = {});

    int FieldCount() const override { return int(m_names.size()); }
    QString GetName(int ordinal) const override;
    int GetOrdinal(QStringView name) const override { return FindOrdinal(m_names, name); }
    ColumnValueType GetValueType(int ordinal) const override;
    int64_t GetInt64(int ordinal) const override;
    double GetDouble(int ordinal) const override;
    QString GetString(int ordinal) const override;
    QByteArray GetBlob(int ordinal) const override;

private:
    friend class SqliteCommand;
    // `statement` has been stepped once; `hasRow` says whether that step gave a row. No statement:
    // the text yielded no rows at all.
    SqliteDataReader(std::optional<SqliteStatement> statement, bool hasRow);
    // Throws unless the reader stands on a row and `ordinal` is a column.
    void CheckColumn(int ordinal) const;
    // Throws InvalidOperation when the value is NULL.
    void CheckNotNull(int ordinal) const;

    std::optional<SqliteStatement> m_statement;
    QStringList m_names;
    bool m_hasRows = false;
    bool m_firstRowPending = false;
    bool m_onRow = false;
};

}  // namespace Lexiwand::Sql
