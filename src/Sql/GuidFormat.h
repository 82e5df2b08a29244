#pragma once
// How GUIDs are stored: as 36-character upper-case text ("0F8FAD5B-D9CB-469F-A165-70867728950E"),
// or, in files written by other programs, as 16 bytes in the .NET order (the first three groups
// little-endian, the last eight bytes as written).

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUuid>

namespace Lexiwand::Sql {

class GuidFormat {
public:
    // 32 upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by hyphens.
    static QString ToSqlText(const QUuid& guid);
    // Reads "D" (hyphenated), "N" (32 digits), "B" ({…}) and "P" ((…)) forms, any letter case,
    // surrounding blanks ignored. Throws FormatError naming the text.
    static QUuid Parse(QStringView text);
    // Exactly 16 bytes in .NET order; throws ArgumentError for any other length.
    static QUuid FromDotNetBytes(const QByteArray& bytes);
};

}  // namespace Lexiwand::Sql
