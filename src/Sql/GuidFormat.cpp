/*
 * Writes GUIDs as upper-case text and reads them from text or from 16 raw bytes. The two readers
 * differ in byte order: Parse collects digits as written, while FromDotNetBytes reverses the first
 * three groups.
 */
#include "Sql/GuidFormat.h"

#include "Platform/Exceptions.h"

#include <array>

namespace Lexiwand::Sql {

namespace {
int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

[[noreturn]] void ThrowUnparsable(QStringView text) {
    throw Platform::FormatError(QStringLiteral("'%1' is not a valid GUID.").arg(text));
}
}  // namespace

QString GuidFormat::ToSqlText(const QUuid& guid) {
    return guid.toString(QUuid::WithoutBraces).toUpper();
}

QUuid GuidFormat::Parse(QStringView text) {
    QStringView body = text.trimmed();
    // Only a matching pair around the hyphenated form is removed; brackets around 32 bare digits
    // fail the length test below.
    if (body.size() == 38 && ((body.front() == u'{' && body.back() == u'}') ||
                              (body.front() == u'(' && body.back() == u')')))
        body = body.mid(1, 36);
    const bool hyphenated = body.size() == 36;
    if (!hyphenated && body.size() != 32) ThrowUnparsable(text);

    std::array<uint8_t, 16> bytes{};  // big-endian (RFC 4122) order, as written
    int nibble = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // With hyphens required at these four places, 32 digits remain in either form and fill the
        // 16 bytes exactly.
        if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (body[i] != u'-') ThrowUnparsable(text);
            continue;
        }
        const int value = HexValue(body[i]);
        if (value < 0) ThrowUnparsable(text);
        // The high digit comes first: "5B" stores 5, then 5 * 16 + 11 = 91.
        bytes[nibble / 2] = uint8_t(bytes[nibble / 2] << 4 | value);
        ++nibble;
    }
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), 16));
}

QUuid GuidFormat::FromDotNetBytes(const QByteArray& bytes) {
    if (bytes.size() != 16)
        throw Platform::ArgumentError(QStringLiteral("A GUID needs 16 bytes, not %1.").arg(bytes.size()));
    const auto b = reinterpret_cast<const uint8_t*>(bytes.constData());
    // Bytes 5B AD 8F 0F give 0F8FAD5B. The cast keeps the shift of the top byte unsigned.
    return QUuid(uint(b[0] | b[1] << 8 | b[2] << 16 | uint(b[3]) << 24), ushort(b[4] | b[5] << 8),
                 ushort(b[6] | b[7] << 8), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

}  // namespace Lexiwand::Sql
