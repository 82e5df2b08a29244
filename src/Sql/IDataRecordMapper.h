#pragma once
// The row-mapper contract: a record type T that can be read from the current row supplies
// `static T Map(const IDataRecord& record)`, which reads its columns by name. The query
// operations call it for every row, on a worker thread.

#include "Sql/IDataRecord.h"

#include <concepts>

namespace Lexiwand::Sql {

template <typename T>
concept IDataRecordMapper = std::movable<T> && requires(const IDataRecord& record) {
    { T::Map(record) } -> std::same_as<T>;
};

}  // namespace Lexiwand::Sql
