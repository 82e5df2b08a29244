#pragma once
// Typed column getters by column name (found as IDataRecord::GetOrdinal says), for row mappers.
// Every getter but GetNullableString throws InvalidOperation for NULL.

#include "Sql/DateTime.h"
#include "Sql/IDataRecord.h"

#include <QUuid>

#include <optional>

namespace Lexiwand::Sql {

class IDataRecordExtensions {
public:
    // Throws InvalidData for a value outside the 32-bit range.
    static int GetInt32(const IDataRecord& record, QStringView name);
    static QString GetString(const IDataRecord& record, QStringView name);
    static std::optional<QString> GetNullableString(const IDataRecord& record, QStringView name);
    // INTEGER or REAL: a Julian day number; anything else: its text (DateTime::Parse).
    static DateTime GetDateTime(const IDataRecord& record, QStringView name);
    // A 16-byte BLOB: the GUID's bytes in .NET order; another BLOB: UTF-8 text; else its text.
    static QUuid GetGuid(const IDataRecord& record, QStringView name);
};

}  // namespace Lexiwand::Sql
