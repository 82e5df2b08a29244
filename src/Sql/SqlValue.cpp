/*
 * Turns a GUID into GuidFormat's text, so it binds as TEXT.
 */
#include "Sql/SqlValue.h"

#include "Sql/GuidFormat.h"

namespace Lexiwand::Sql {

SqlValue::SqlValue(const QUuid& value) : m_value(GuidFormat::ToSqlText(value)) {}

}  // namespace Lexiwand::Sql
