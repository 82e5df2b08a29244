/*
 * Finds a column's position by name in two passes, so an exact match wins over names that differ
 * only in case.
 */
#include "Sql/IDataRecord.h"

#include "Platform/Exceptions.h"

namespace Lexiwand::Sql {

int IDataRecord::FindOrdinal(const QStringList& names, QStringView name) {
    for (int i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    int found = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) != 0) continue;
        // With columns "Id" and "ID", asking for "ID" returns 1 above, while "id" throws here.
        if (found >= 0)
            throw Platform::InvalidOperation(
                QStringLiteral("The column name '%1' is ambiguous: it matches several columns ignoring case.").arg(name));
        found = i;
    }
    if (found < 0) throw Platform::ArgumentError(QStringLiteral("No column named '%1' exists.").arg(name));
    return found;
}

}  // namespace Lexiwand::Sql
