#pragma once
// A command: the text of one or more statements, its named parameters and the connection it
// runs on. The command refers to its connection, which must outlive it.
//
// Threads: the Execute members block; run them off the UI thread (SqliteCommandExtensions does).

#include "Platform/CancellationToken.h"
#include "Sql/SqlText.h"
#include "Sql/SqlValue.h"
#include "Sql/SqliteDataReader.h"

#include <vector>

namespace Lexiwand::Sql {

class SqliteConnection;

class SqliteCommand {
public:
    SqliteCommand(SqliteConnection& connection, SqlText commandText, std::vector<SqliteParameter> parameters = {});
    SqliteCommand(SqliteCommand&&) noexcept = default;
    SqliteCommand& operator=(SqliteCommand&&) noexcept = default;
    SqliteCommand(const SqliteCommand&) = delete;
    SqliteCommand& operator=(const SqliteCommand&) = delete;

    SqliteConnection& Connection() const { return *m_connection; }
    const SqlText& CommandText() const { return m_commandText; }
    const std::vector<SqliteParameter>& Parameters() const { return m_parameters; }
    void AddParameter(QString name, SqlValue value);

    // Runs every statement of the text in order, each to completion. Returns the rows changed by
    // its INSERT, UPDATE and DELETE statements in total (not counting cascades or triggers).
    // Statements before a failing one stay applied. The connection must be open.
    int ExecuteNonQuery(const Platform::CancellationToken& token = {});
    // Runs the statements up to the first that yields columns and returns a reader over its rows.
    // The connection must be open.
    SqliteDataReader ExecuteReader(const Platform::CancellationToken& token = {});

private:
    SqliteConnection* m_connection;
    SqlText m_commandText;
    std::vector<SqliteParameter> m_parameters;
};

}  // namespace Lexiwand::Sql
