/*
 * Reads typed values from a row by column name. Each getter turns the name into an ordinal first;
 * the date and GUID getters then choose a conversion by the storage class of the value in this
 * row, so rows of one column may use different forms.
 */
#include "Sql/IDataRecordExtensions.h"

#include "Platform/Exceptions.h"
#include "Sql/GuidFormat.h"

#include <limits>

namespace Lexiwand::Sql {

int IDataRecordExtensions::GetInt32(const IDataRecord& record, QStringView name) {
    const int ordinal = record.GetOrdinal(name);
    const int64_t value = record.GetInt64(ordinal);
    // Compared in 64 bits before narrowing, so 2,147,483,648 is refused rather than turned into
    // another number.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw Platform::InvalidData(
            QStringLiteral("The value %1 of column '%2' does not fit a 32-bit integer.").arg(value).arg(name));
    return int(value);
}

QString IDataRecordExtensions::GetString(const IDataRecord& record, QStringView name) {
    return record.GetString(record.GetOrdinal(name));
}

std::optional<QString> IDataRecordExtensions::GetNullableString(const IDataRecord& record, QStringView name) {
    const int ordinal = record.GetOrdinal(name);
    if (record.IsDBNull(ordinal)) return std::nullopt;
    return record.GetString(ordinal);
}

DateTime IDataRecordExtensions::GetDateTime(const IDataRecord& record, QStringView name) {
    const int ordinal = record.GetOrdinal(name);
    switch (record.GetValueType(ordinal)) {
        case ColumnValueType::Integer:
        case ColumnValueType::Real: return DateTime::FromJulianDay(record.GetDouble(ordinal));
        // NULL also comes here, and GetString throws for it.
        default: return DateTime::Parse(record.GetString(ordinal));
    }
}

QUuid IDataRecordExtensions::GetGuid(const IDataRecord& record, QStringView name) {
    const int ordinal = record.GetOrdinal(name);
    if (record.GetValueType(ordinal) == ColumnValueType::Blob) {
        const QByteArray bytes = record.GetBlob(ordinal);
        // The length tells the forms apart: text that Parse accepts has at least 32 characters, so
        // 16 bytes cannot be text.
        if (bytes.size() == 16) return GuidFormat::FromDotNetBytes(bytes);
        return GuidFormat::Parse(QString::fromUtf8(bytes));
    }
    return GuidFormat::Parse(record.GetString(ordinal));
}

}  // namespace Lexiwand::Sql
