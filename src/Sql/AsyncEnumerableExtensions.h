#pragma once
// Asynchronous sequences: QCoro's AsyncGenerator, advanced with co_await. A sequence starts its
// work only when first advanced, and releases what it holds when it ends or is destroyed.

#include "Platform/CancellationToken.h"
#include "Platform/Tasks.h"

#include <QCoro/QCoroAsyncGenerator>

#include <optional>
#include <vector>

namespace Lexiwand::Sql {

template <typename T>
using AsyncSequence = QCoro::AsyncGenerator<T>;

class AsyncEnumerableExtensions {
public:
    // Every element of `sequence` in order. Throws OperationCanceled when `token` is cancelled
    // between elements, and whatever the sequence throws.
    template <typename T>
    static Platform::Task<std::vector<T>> ToListAsync(AsyncSequence<T> sequence,
                                                      std::optional<std::size_t> initialCapacity = std::nullopt,
                                                      Platform::CancellationToken token = {}) {
        std::vector<T> list;
        if (initialCapacity) list.reserve(*initialCapacity);
        token.ThrowIfCancellationRequested();
        auto it = co_await sequence.begin();
        while (it != sequence.end()) {
            list.push_back(std::move(*it));
            token.ThrowIfCancellationRequested();
            co_await ++it;
        }
        co_return list;
    }
};

}  // namespace Lexiwand::Sql
