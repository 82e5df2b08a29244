/*
 * Opens the connection and runs the command in one pool job; both parameters are taken by value,
 * so the coroutine frame keeps them alive for the lambda's references.
 */
#include "Sql/SqliteCommandExtensions.h"

namespace Lexiwand::Sql {

Platform::Task<int> SqliteCommandExtensions::ExecuteNonQueryAsyncImpl(SqliteCommand command,
                                                                      Platform::CancellationToken token) {
    co_return co_await Platform::RunOnPool([&command, &token] {
        command.Connection().Open();
        return command.ExecuteNonQuery(token);
    });
}

}  // namespace Lexiwand::Sql
