#pragma once
// The current row of a result, read column by column. Getters by ordinal throw InvalidOperation
// for a NULL value (ask IsDBNull first) and ArgumentError for an ordinal out of range.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

namespace Lexiwand::Sql {

// The storage class of one value.
enum class ColumnValueType { Integer, Real, Text, Blob, Null };

class IDataRecord {
public:
    virtual ~IDataRecord() = default;

    virtual int FieldCount() const = 0;
    virtual QString GetName(int ordinal) const = 0;
    // The column of that name: an exact match first, otherwise the only one that matches ignoring
    // case. Throws ArgumentError when none matches, InvalidOperation when several match ignoring case.
    virtual int GetOrdinal(QStringView name) const = 0;
    virtual ColumnValueType GetValueType(int ordinal) const = 0;
    bool IsDBNull(int ordinal) const { return GetValueType(ordinal) == ColumnValueType::Null; }
    // SQLite's own conversions apply to values of another storage class (REAL truncated, TEXT read
    // as a number).
    virtual int64_t GetInt64(int ordinal) const = 0;
    virtual double GetDouble(int ordinal) const = 0;
    // The text of the value; a BLOB is decoded as UTF-8.
    virtual QString GetString(int ordinal) const = 0;
    virtual QByteArray GetBlob(int ordinal) const = 0;

    // The lookup rule of GetOrdinal over a list of column names.
    static int FindOrdinal(const QStringList& names, QStringView name);
};

}  // namespace Lexiwand::Sql
