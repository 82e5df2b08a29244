/*
 * Turns the kernel's memory text into byte counts: Read loads the file and Parse picks out the two
 * figures, so parsing also works on text from elsewhere.
 */
#include "Helpers/CommitCharge.h"

#include <QFile>

namespace Lexiwand::Helpers {

CommitCharge CommitCharge::Read() {
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return Parse(file.readAll());
}

CommitCharge CommitCharge::Parse(const QByteArray& meminfo) {
    uint64_t limitKb = 0, committedKb = 0;
    bool haveLimit = false, haveCommitted = false;
    for (const QByteArray& line : meminfo.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        // Simplifying the line leaves name, number and unit as separate parts. The flag stays
        // false when the number does not parse.
        if (parts[0] == "CommitLimit:") limitKb = parts[1].toULongLong(&haveLimit);
        else if (parts[0] == "Committed_AS:") committedKb = parts[1].toULongLong(&haveCommitted);
    }
    if (!haveLimit || !haveCommitted) return {};
    const uint64_t limit = limitKb * 1024, committed = committedKb * 1024;
    // Overcommitting can push the committed amount past the limit; the unsigned subtraction would
    // then wrap around, so 0 is returned.
    return {limit, committed < limit ? limit - committed : 0};
}

}  // namespace Lexiwand::Helpers
