/*
 * Inserts a batch of rows as one unit: begin, one command per row, commit, and a rollback if
 * anything throws, including the callback that supplies the values.
 */
#include "AnkiPackage/CollectionFile/SqliteRepository.h"

#include "Sql/SqliteCommand.h"

namespace Lexiwand::AnkiPackage::CollectionFile {

void SqliteRepository::Add(Sql::SqliteConnection& connection, const TableDefinition& table, size_t rowCount,
                           const std::function<std::vector<SqlValue>(size_t)>& valuesOf) {
    if (rowCount == 0) return;
    Sql::SqliteCommand(connection, "BEGIN;").ExecuteNonQuery();
    try {
        for (size_t row = 0; row < rowCount; ++row) {
            std::vector<SqlValue> values = valuesOf(row);
            std::vector<Sql::SqliteParameter> parameters;
            parameters.reserve(values.size());
            // Names follow the position in the row, so three values bind @p0, @p1 and @p2 and must
            // match the insert statement's column order.
            for (size_t i = 0; i < values.size(); ++i)
                parameters.push_back({QStringLiteral("@p%1").arg(i), std::move(values[i])});
            Sql::SqliteCommand(connection, table.InsertStatement, std::move(parameters)).ExecuteNonQuery();
        }
        // The commit is inside the try block, so a commit that fails with the transaction still
        // open is rolled back too.
        Sql::SqliteCommand(connection, "COMMIT;").ExecuteNonQuery();
    } catch (...) {
        // The first failure is the one worth reporting; SQLite may have rolled back already.
        if (connection.IsInTransaction()) {
            // A failing rollback is swallowed so that the rethrow below still passes on the
            // original exception.
            try {
                Sql::SqliteCommand(connection, "ROLLBACK;").ExecuteNonQuery();
            } catch (...) {
            }
        }
        throw;
    }
}

}  // namespace Lexiwand::AnkiPackage::CollectionFile
