/*
 * Converts enumeration values to and from text with a table of members that the caller supplies.
 */
#include "Core/Input/EnumText.h"

#include <QStringList>

namespace Lexiwand::Core::Input {

std::optional<int32_t> ParseEnumText(const QString& text, std::span<const EnumMember> members) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QChar first = trimmed.at(0);
    // The first character decides the form, so "+12" gives 12 while "12,A" fails as a number and
    // is not tried as names.
    if (first.isDigit() || first == QLatin1Char('-') || first == QLatin1Char('+')) {
        bool ok = false;
        const int32_t number = trimmed.toInt(&ok, 10);
        return ok ? std::optional<int32_t>(number) : std::nullopt;
    }
    int32_t result = 0;
    // One unknown part rejects the whole text, as does the empty part in "A,,B". Names with values
    // 1 and 4 combine to 5.
    for (const QString& part : trimmed.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        bool found = false;
        for (const EnumMember& member : members) {
            if (name.compare(QLatin1String(member.Name), Qt::CaseInsensitive) == 0) {
                result |= member.Value;
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return result;
}

QString EnumMemberName(int32_t value, std::span<const EnumMember> members) {
    // The first member wins when several share a value. A combination without its own member, such
    // as 5 from 1 and 4, becomes "5", which ParseEnumText reads back.
    for (const EnumMember& member : members)
        if (member.Value == value) return QLatin1String(member.Name);
    return QString::number(value);
}

}  // namespace Lexiwand::Core::Input
