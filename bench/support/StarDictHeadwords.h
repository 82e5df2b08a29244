#pragma once
// The headwords of a StarDict .idx with 32-bit offsets, in file order: the benchmarks' way to pick
// evenly spaced real articles.

#include <QFile>
#include <QStringList>

inline QStringList StarDictHeadwords(const QString& idxPath) {
    QFile file(idxPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    QStringList words;
    for (qsizetype at = 0; at < data.size();) {
        const qsizetype end = data.indexOf('\0', at);
        if (end < 0) break;
        words << QString::fromUtf8(data.mid(at, end - at));
        at = end + 1 + 8;
    }
    return words;
}
