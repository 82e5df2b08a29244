#pragma once
// Rows of a reader mapped to records (IDataRecordMapper). The asynchronous forms step the reader
// on the thread pool, a batch of rows at a time, and hand the records back on the caller's thread.

#include "Platform/Tasks.h"
#include "Sql/AsyncEnumerableExtensions.h"
#include "Sql/IDataRecordMapper.h"
#include "Sql/SqliteDataReader.h"

#include <optional>
#include <vector>

namespace Lexiwand::Sql {

class SqliteDataReaderExtensions {
public:
    static constexpr std::size_t kBatchRows = 256;

    // Every remaining row as T. The reader must outlive the sequence.
    template <IDataRecordMapper T>
    static AsyncSequence<T> MapAsyncImpl(SqliteDataReader& reader, Platform::CancellationToken token = {}) {
        if (!reader.HasRows()) co_return;
        for (;;) {
            Batch<T> batch = co_await Platform::RunOnPool([&reader, &token] { return MapBatch<T>(reader, token); });
            for (T& item : batch.Items) co_yield std::move(item);
            if (batch.Finished) co_return;
        }
    }

    // The first row as T, or nothing when there is none; later rows are not read.
    template <IDataRecordMapper T>
    static Platform::Task<std::optional<T>> MapSingleAsyncImpl(SqliteDataReader& reader,
                                                               Platform::CancellationToken token = {}) {
        co_return co_await Platform::RunOnPool([&reader, &token] { return MapSingle<T>(reader, token); });
    }

    // MapSingleAsyncImpl's blocking core.
    template <IDataRecordMapper T>
    static std::optional<T> MapSingle(SqliteDataReader& reader, const Platform::CancellationToken& token) {
        if (!reader.HasRows() || !reader.Read(token)) return std::nullopt;
        return T::Map(reader);
    }

private:
    template <typename T>
    struct Batch {
        std::vector<T> Items;
        bool Finished = false;
    };

    template <typename T>
    static Batch<T> MapBatch(SqliteDataReader& reader, const Platform::CancellationToken& token) {
        Batch<T> batch;
        batch.Items.reserve(kBatchRows);
        while (batch.Items.size() < kBatchRows) {
            if (!reader.Read(token)) {
                batch.Finished = true;
                break;
            }
            batch.Items.push_back(T::Map(reader));
        }
        return batch;
    }
};

}  // namespace Lexiwand::Sql
