#include "AnkiPackage/CollectionFile/SqliteRepository.h"

namespace Lexiwand::AnkiPackage::CollectionFile {

std::string SqliteRepository::InsertStatement(const TableDefinition& table) {
    std::string columns;
    std::string parameters;
    for (size_t i = 0; i < table.Columns.size(); ++i) {
        if (i > 0) {
            columns += ',';
            parameters += ',';
        }
        columns += table.Columns[i];
        parameters += "@p" + std::to_string(i);
    }
    return "INSERT INTO " + table.TableName + " (" + columns + ") VALUES (" + parameters + ")";
}

void SqliteRepository::Add(SqliteConnection& connection, const TableDefinition& table, size_t rowCount,
                           const std::function<std::vector<SqlValue>(size_t)>& valuesOf) {
    if (rowCount == 0) return;
    connection.Execute("BEGIN");
    try {
        {
            const auto statement = connection.Prepare(InsertStatement(table));
            for (size_t row = 0; row < rowCount; ++row) {
                const std::vector<SqlValue> values = valuesOf(row);
                for (size_t i = 0; i < values.size(); ++i) statement->Bind(static_cast<int>(i), values[i]);
                statement->Execute();
            }
        }
        connection.Execute("COMMIT");
    } catch (...) {
        try {
            connection.Execute("ROLLBACK");
        } catch (...) {
            // The first failure is the one worth reporting; SQLite may have rolled back already.
        }
        throw;
    }
}

}  // namespace Lexiwand::AnkiPackage::CollectionFile
