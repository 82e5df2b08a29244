#pragma once
// Inserting rows into one table of a collection database: one transaction and one prepared
// statement per call, its parameters rebound for every row.

#include "AnkiPackage/CollectionFile/SqliteConnection.h"

#include <functional>
#include <string>
#include <vector>

namespace Lexiwand::AnkiPackage::CollectionFile {

// A table as the inserts see it: its bracketed name and its columns in the order of a row's values.
struct TableDefinition {
    std::string TableName;             // e.g. "[notes]"
    std::vector<std::string> Columns;  // e.g. "[id]", "[guid]", ...
};

class SqliteRepository {
public:
    // "INSERT INTO <table> (<columns>) VALUES (@p0,@p1,...)", executed once per row with the values
    // valuesOf(i) of row i, inside one transaction. No rows: no transaction and no statement. On
    // any failure the transaction is rolled back and the failure passed on.
    static void Add(SqliteConnection& connection, const TableDefinition& table, size_t rowCount,
                    const std::function<std::vector<SqlValue>(size_t)>& valuesOf);

    template <typename Row, typename GetValues>
    static void Add(SqliteConnection& connection, const TableDefinition& table, const std::vector<Row>& rows,
                    GetValues getValues) {
        Add(connection, table, rows.size(), [&](size_t i) { return getValues(rows[i]); });
    }

    // The insert statement for table.
    static std::string InsertStatement(const TableDefinition& table);
};

}  // namespace Lexiwand::AnkiPackage::CollectionFile
