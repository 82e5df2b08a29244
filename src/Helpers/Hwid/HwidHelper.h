#pragma once
// The stable device identifier: a two-letter prefix naming the sources that went in, "-", and the
// upper-case SHA-256 of their text, so that no raw serial leaves the machine. The same hardware
// and installation give the same identifier on every call and after restarts. Stateless and safe
// from any thread; callers compute it once and keep it (it opens several system files).

#include "Helpers/Hwid/IHwidSources.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace Lexiwand::Helpers::Hwid {

class HwidHelper {
public:
    // "BD" firmware UUID + disk serial, "UD" installation id + disk serial, "BU" firmware UUID +
    // installation id, "UU" installation id alone, by which of the first two are valid. Never fails.
    static QString GetRobustHwid();
    static QString GetRobustHwid(IHwidSources& sources);

    // 16 UUID bytes as a GUID whose first three fields are little-endian, 8-4-4-4-12 upper-case
    // hexadecimal; empty unless exactly 16 bytes are given.
    static QString DecodeUuid(QByteArrayView bytes);
    // The UUID of the first system-information structure (type 1, formatted length at least 25)
    // in a table of SMBIOS structures; nothing when there is none or it is cut off. Never reads
    // outside `structures`.
    static std::optional<QString> FindSmbiosUuid(QByteArrayView structures);
    // The same for a raw firmware table: an 8-byte header (calling method, versions, length) and
    // the structures.
    static std::optional<QString> FindSmbiosUuidInRawTable(QByteArrayView rawTable);

    // False for nothing, blank, shorter than 4, a known placeholder (ignoring case), or only "0"s
    // or only upper-case "F"s.
    static bool IsIdValid(const std::optional<QString>& id);
    // prefix + "-" + 64 upper-case hexadecimal digits of SHA-256 over the UTF-8 text.
    static QString ComputeHash(const QString& prefix, const QString& text);
};

}  // namespace Lexiwand::Helpers::Hwid
