/*
 * Makes a SqliteCommand from a plain text or an interpolated statement and passes it to
 * ExecuteNonQueryAsyncImpl, which opens the connection and does the work on the pool.
 */
#include "Sql/SqliteConnectionExtensions.h"

namespace Lexiwand::Sql {

Platform::Task<int> SqliteConnectionExtensions::ExecuteAsync(SqliteConnection& connection, SqlText commandText) {
    // This runs inside the coroutine body, so the error is delivered through the task.
    if (commandText.IsEmpty()) ThrowEmptyText();
    co_return co_await SqliteCommandExtensions::ExecuteNonQueryAsyncImpl(SqliteCommand(connection, std::move(commandText)));
}

Platform::Task<int> SqliteConnectionExtensions::ExecuteAsync(SqliteConnection& connection,
                                                             SqliteInterpolatedStringHandler statement) {
    co_return co_await SqliteCommandExtensions::ExecuteNonQueryAsyncImpl(statement.GetCommand(connection));
}

void SqliteConnectionExtensions::ThrowEmptyText() {
    throw Platform::ArgumentError(QStringLiteral("The command text must not be empty. (Parameter 'commandText')"));
}

}  // namespace Lexiwand::Sql
