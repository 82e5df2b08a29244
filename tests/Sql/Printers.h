#pragma once
// Readable failure messages for the SQL layer's value types.

#include "Sql/DateTime.h"

#include <ostream>

namespace Lexiwand::Sql {
inline void PrintTo(const DateTime& value, std::ostream* os) { *os << value.ToSqlText().toStdString(); }
}  // namespace Lexiwand::Sql
