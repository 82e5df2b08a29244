/*
 * Builds the device identifier from three sources: firmware UUID, disk serial and installation id.
 * GetRobustHwid reads them, rejects placeholder values through IsIdValid, and hashes the best
 * remaining combination under a prefix that tells which one was used. The SMBIOS functions are
 * separate parsers that find the system-information structure in a firmware table and format its
 * UUID. They work on byte views alone and need no access to the system.
 */
#include "Helpers/Hwid/HwidHelper.h"

#include "Helpers/Hwid/LinuxHwidSources.h"

#include <QCryptographicHash>
#include <QSet>
#include <array>

namespace Lexiwand::Helpers::Hwid {

namespace {
// What firmware and drivers report when they have no real identifier, lower-cased.
const QSet<QString>& Placeholders() {
    // Built once on first use; initialising a function-local static is thread-safe.
    static const QSet<QString> placeholders = [] {
        const std::array values{
            "",
            "00000000-0000-0000-0000-000000000000",
            "03020100-0504-0706-0809-0a0b0c0d0e0f",
            "10000000-0000-8000-0040-000000000000",
            "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
            "03000200-0400-0500-0006-000700080009",
            "00020003-0004-0005-0006-000700080009",
            "5c4606fa-192f-453a-b299-7b088c63bb9b",
            "31393138-3538-5a43-3135-353130323750",
            "00000000-0000-0000-0807-060504030201",
            "To be filled by O.E.M.",
            "System Serial Number",
            "Default String",
            "None",
            "12345678",
            "000000000000",
            "00000000000000000000",
            "20202020202020202020",
            "0000_0000_0000_0000.",
            "123456789012",
            "....................",
            "____________________",
        };
        QSet<QString> set;
        // Lower-cased here because IsIdValid lower-cases the id before looking it up; both sides
        // must agree.
        for (const char* value : values) set.insert(QString::fromLatin1(value).toLower());
        return set;
    }();
    return placeholders;
}

// Also true for empty text, which IsIdValid rejects before calling this.
bool ConsistsOnlyOf(const QString& text, QChar c) {
    for (QChar x : text)
        if (x != c) return false;
    return true;
}

constexpr qsizetype kStructureHeader = 4;     // type, length, handle
// 25 bytes also cover the UUID field, which ends at offset 8 + 16 = 24.
constexpr qsizetype kSystemInfoMinLength = 0x19;
constexpr qsizetype kUuidOffset = 8;
constexpr qsizetype kUuidLength = 16;
}  // namespace

QString HwidHelper::GetRobustHwid() {
    LinuxHwidSources sources;
    return GetRobustHwid(sources);
}

QString HwidHelper::GetRobustHwid(IHwidSources& sources) {
    const std::optional<QString> uuid = sources.GetSmbiosUuid();
    const std::optional<QString> serial = sources.GetSystemDiskSerial();
    const QString installation = sources.GetUniversalId();
    const bool uuidValid = IsIdValid(uuid), serialValid = IsIdValid(serial);
    // The prefixes and the order of concatenation are part of the identifier: changing either
    // gives existing devices a new one.
    if (uuidValid && serialValid) return ComputeHash(QStringLiteral("BD"), *uuid + *serial);
    if (serialValid) return ComputeHash(QStringLiteral("UD"), installation + *serial);
    if (uuidValid) return ComputeHash(QStringLiteral("BU"), *uuid + installation);
    return ComputeHash(QStringLiteral("UU"), installation);
}

QString HwidHelper::DecodeUuid(QByteArrayView bytes) {
    if (bytes.size() != kUuidLength) return {};
    // Reverses the first three fields only: bytes 33 22 11 00 55 44 77 66 88 99 start the text as
    // 00112233-4455-6677-8899.
    static constexpr std::array<int, 16> order{3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    QString text;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += QLatin1Char('-');
        text += QStringLiteral("%1").arg(static_cast<uint8_t>(bytes[order[i]]), 2, 16, QLatin1Char('0'));
    }
    return text.toUpper();
}

std::optional<QString> HwidHelper::FindSmbiosUuid(QByteArrayView data) {
    qsizetype at = 0;
    // Leaves type and length readable at `at`. A shorter remainder ends the search.
    while (data.size() - at >= 5) {
        const auto type = static_cast<uint8_t>(data[at]);
        const auto length = static_cast<uint8_t>(data[at + 1]);
        // A type 1 structure that is too short is stepped over like any other type.
        if (type == 1 && length >= kSystemInfoMinLength) {
            // The length is the structure's own claim, so the UUID's end is checked against the
            // real data size before slicing.
            if (at + kUuidOffset + kUuidLength > data.size()) return std::nullopt;
            return DecodeUuid(data.sliced(at + kUuidOffset, kUuidLength));
        }
        if (length < kStructureHeader) return std::nullopt;  // malformed: no way to the next one
        // The length covers only the formatted part; the strings come after it. With length 24 and
        // the single string "A", the NUL pair is at 25 and 26 and the next structure starts at 27.
        at += length;
        // The string set ends at the first pair of NUL bytes.
        while (at + 1 < data.size() && (data[at] != '\0' || data[at + 1] != '\0')) ++at;
        // This may step past the end of the data; the sizes are signed, so the loop condition then
        // fails as it should.
        at += 2;
    }
    return std::nullopt;
}

std::optional<QString> HwidHelper::FindSmbiosUuidInRawTable(QByteArrayView rawTable) {
    constexpr qsizetype kRawHeader = 8;
    if (rawTable.size() <= kRawHeader) return std::nullopt;
    return FindSmbiosUuid(rawTable.sliced(kRawHeader));
}

bool HwidHelper::IsIdValid(const std::optional<QString>& id) {
    if (!id || id->trimmed().isEmpty() || id->size() < 4) return false;
    if (Placeholders().contains(id->toLower())) return false;
    // Catches runs of any length, beyond the fixed lengths in the placeholder table.
    return !ConsistsOnlyOf(*id, QLatin1Char('0')) && !ConsistsOnlyOf(*id, QLatin1Char('F'));
}

QString HwidHelper::ComputeHash(const QString& prefix, const QString& text) {
    // The prefix stays outside the hash, so it remains readable in the result.
    return prefix + QLatin1Char('-') +
           QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex()).toUpper();
}

}  // namespace Lexiwand::Helpers::Hwid
