#pragma once
// Running a command asynchronously. Each operation takes the command over, opens its connection
// when closed (it stays open afterwards), does the blocking work on the thread pool and destroys
// the command (and its reader) when done, failed or abandoned. Database failures propagate as
// SqliteException; nothing is retried and no transaction is opened.

#include "Platform/Tasks.h"
#include "Sql/AsyncEnumerableExtensions.h"
#include "Sql/IDataRecordMapper.h"
#include "Sql/SqliteCommand.h"
#include "Sql/SqliteConnection.h"
#include "Sql/SqliteDataReaderExtensions.h"

#include <optional>

namespace Lexiwand::Sql {

class SqliteCommandExtensions {
public:
    // Rows changed (see SqliteCommand::ExecuteNonQuery).
    static Platform::Task<int> ExecuteNonQueryAsyncImpl(SqliteCommand command, Platform::CancellationToken token = {});

    // Every row as T. Nothing runs until the sequence is first advanced; the connection must
    // outlive the sequence.
    template <IDataRecordMapper T>
    static AsyncSequence<T> QueryAsyncImpl(SqliteCommand command, Platform::CancellationToken token = {}) {
        std::optional<SqliteDataReader> reader;
        co_await Platform::RunOnPool([&] {
            command.Connection().Open();
            reader.emplace(command.ExecuteReader(token));
        });
        auto rows = SqliteDataReaderExtensions::MapAsyncImpl<T>(*reader, token);
        auto it = co_await rows.begin();
        while (it != rows.end()) {
            co_yield std::move(*it);
            co_await ++it;
        }
    }

    // The first row as T, or nothing when the statement yields no row.
    template <IDataRecordMapper T>
    static Platform::Task<std::optional<T>> QuerySingleAsyncImpl(SqliteCommand command,
                                                                 Platform::CancellationToken token = {}) {
        co_return co_await Platform::RunOnPool([&command, &token] {
            command.Connection().Open();
            SqliteDataReader reader = command.ExecuteReader(token);
            return SqliteDataReaderExtensions::MapSingle<T>(reader, token);
        });
    }
};

}  // namespace Lexiwand::Sql
