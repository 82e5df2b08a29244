/*
 * Runs a command's text one statement at a time: PrepareNext compiles the statement at offset, and
 * the same parameter list is bound to each before it is stepped. ExecuteNonQuery goes through the
 * whole text, while ExecuteReader stops at the first statement with columns and hands it over to
 * the reader. Since a statement is prepared only after the earlier ones have run, it can use a
 * table they created.
 */
#include "Sql/SqliteCommand.h"

#include "Sql/SqliteConnection.h"
#include "Sql/SqliteStatement.h"

#include <sqlite3.h>

namespace Lexiwand::Sql {

SqliteCommand::SqliteCommand(SqliteConnection& connection, SqlText commandText, std::vector<SqliteParameter> parameters)
    : m_connection(&connection), m_commandText(std::move(commandText)), m_parameters(std::move(parameters)) {}

void SqliteCommand::AddParameter(QString name, SqlValue value) {
    m_parameters.push_back({std::move(name), std::move(value)});
}

int SqliteCommand::ExecuteNonQuery(const Platform::CancellationToken& token) {
    sqlite3* db = m_connection->Handle();
    const std::string_view sql = m_commandText.Utf8();
    int64_t changed = 0;
    std::size_t offset = 0;
    while (auto statement = SqliteStatement::PrepareNext(db, sql, offset)) {
        statement->Bind(m_parameters);
        // sqlite3_changes keeps its old value across statements that change no rows (DDL), so only
        // count it when the running total moved.
        const int64_t totalBefore = sqlite3_total_changes64(db);
        // Rows a statement yields, from RETURNING for instance, are dropped; stepping on to the
        // end completes it.
        while (statement->Step(token)) {
        }
        if (sqlite3_total_changes64(db) != totalBefore) changed += sqlite3_changes64(db);
    }
    return int(changed);
}

SqliteDataReader SqliteCommand::ExecuteReader(const Platform::CancellationToken& token) {
    sqlite3* db = m_connection->Handle();
    const std::string_view sql = m_commandText.Utf8();
    std::size_t offset = 0;
    while (auto statement = SqliteStatement::PrepareNext(db, sql, offset)) {
        statement->Bind(m_parameters);
        if (statement->ColumnCount() == 0) {
            while (statement->Step(token)) {
            }
            continue;
        }
        // Stepped once here so that the reader can answer HasRows before its first Read.
        const bool hasRow = statement->Step(token);
        return SqliteDataReader(std::move(statement), hasRow);
    }
    return SqliteDataReader(std::nullopt, false);
}

}  // namespace Lexiwand::Sql
