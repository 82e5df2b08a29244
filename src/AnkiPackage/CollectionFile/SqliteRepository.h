#pragma once
// Inserting rows into one table of a collection database: one transaction per call, the table's
// insert statement run once per row with the row's values as the parameters @p0, @p1, … in
// column order.

#include "Sql/SqlText.h"
#include "Sql/SqlValue.h"
#include "Sql/SqliteConnection.h"

#include <functional>
#include <vector>

namespace Lexiwand::AnkiPackage::CollectionFile {

using SqlValue = Sql::SqlValue;

// A table as the inserts see it: "INSERT INTO [t] ([a],[b],…) VALUES (@p0,@p1,…)".
struct TableDefinition {
    Sql::SqlText InsertStatement;
};

class SqliteRepository {
public:
    // Inserts rows 0 … rowCount-1, row i with the values valuesOf(i), inside one transaction. No
    // rows: no transaction. On any failure the transaction is rolled back and the failure (an
    // Sql::SqliteException for the database's own) passed on.
    static void Add(Sql::SqliteConnection& connection, const TableDefinition& table, size_t rowCount,
                    const std::function<std::vector<SqlValue>(size_t)>& valuesOf);

    template <typename Row, typename GetValues>
    static void Add(Sql::SqliteConnection& connection, const TableDefinition& table, const std::vector<Row>& rows,
                    GetValues getValues) {
        Add(connection, table, rows.size(), [&](size_t i) { return getValues(rows[i]); });
    }
};

}  // namespace Lexiwand::AnkiPackage::CollectionFile
