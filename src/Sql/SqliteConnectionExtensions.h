#pragma once
// The statements a data store writes, run asynchronously on a connection (see
// SqliteCommandExtensions for what each does with the command). The connection is opened when
// closed and must outlive the returned task or sequence; one operation at a time per connection.
//
//   co_await SqliteConnectionExtensions::ExecuteAsync(connection, {"DELETE FROM Resources WHERE CardId = {}", id});
//   auto card = co_await SqliteConnectionExtensions::QuerySingleAsync<Card>(connection, {"… RETURNING *;", …});
//   auto cards = co_await AsyncEnumerableExtensions::ToListAsync(
//       SqliteConnectionExtensions::QueryAsync<Card>(connection, "SELECT * FROM Cards"));

#include "Platform/Exceptions.h"
#include "Sql/SqlText.h"
#include "Sql/SqliteCommandExtensions.h"
#include "Sql/SqliteInterpolatedStringHandler.h"

namespace Lexiwand::Sql {

class SqliteConnectionExtensions {
public:
    // Rows changed by the text's statements in total. Throws ArgumentError for an empty text.
    static Platform::Task<int> ExecuteAsync(SqliteConnection& connection, SqlText commandText);
    static Platform::Task<int> ExecuteAsync(SqliteConnection& connection, SqliteInterpolatedStringHandler statement);

    // One T per row. Throws ArgumentError (when first advanced) for an empty text.
    template <IDataRecordMapper T>
    static AsyncSequence<T> QueryAsync(SqliteConnection& connection, SqlText commandText) {
        if (commandText.IsEmpty()) ThrowEmptyText();
        auto rows = SqliteCommandExtensions::QueryAsyncImpl<T>(SqliteCommand(connection, std::move(commandText)));
        auto it = co_await rows.begin();
        while (it != rows.end()) {
            co_yield std::move(*it);
            co_await ++it;
        }
    }

    // The first row as T, or nothing when the statement yields no row (an UPDATE … RETURNING that
    // matched nothing, for one).
    template <IDataRecordMapper T>
    static Platform::Task<std::optional<T>> QuerySingleAsync(SqliteConnection& connection,
                                                             SqliteInterpolatedStringHandler statement) {
        co_return co_await SqliteCommandExtensions::QuerySingleAsyncImpl<T>(statement.GetCommand(connection));
    }

private:
    [[noreturn]] static void ThrowEmptyText();
};

}  // namespace Lexiwand::Sql
