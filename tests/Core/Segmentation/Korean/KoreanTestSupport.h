#pragma once
// Shared pieces of the Korean tests: the fake libkiwi.so built beside them, its call log and
// script.

#include "Core/Segmentation/Korean/VerifiedLibrary.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <ostream>

// Shows QString values in test failures as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace Lexiwand::Testing::Korean {

// The fake library, and a build of it that lacks kiwi_res_tag.
inline QString FakeLibrary() { return QStringLiteral(FAKE_KIWI_LIBRARY); }
inline QString IncompleteFakeLibrary() { return QStringLiteral(FAKE_KIWI_INCOMPLETE_LIBRARY); }

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

inline QString Sha256OfFile(const QString& path) { return Core::Segmentation::Korean::VerifiedLibrary::Sha256Of(ReadBytes(path)); }

// The fake's script: instructions joined by new lines, fields by tabs.
inline QByteArray Script(const QStringList& lines) { return lines.join(u'\n').toUtf8() + '\n'; }
inline QString Morpheme(const QString& form, const QString& tag, int position, int length) {
    return QStringLiteral("morpheme\t%1\t%2\t%3\t%4").arg(form, tag).arg(position).arg(length);
}

// The text's UTF-16 units in hex followed by the terminating zero, as the fake logs them.
inline QString Utf16Hex(const QString& text) {
    QString hex;
    for (QChar c : text) hex += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return hex + QStringLiteral("0000");
}

// Every call the fake library received, one line each, from FAKE_KIWI_LOG.
class FakeKiwiLog {
public:
    explicit FakeKiwiLog(QString path) : m_path(std::move(path)) { qputenv("FAKE_KIWI_LOG", QFile::encodeName(m_path)); }
    ~FakeKiwiLog() { qunsetenv("FAKE_KIWI_LOG"); }
    QStringList Lines() const { return QString::fromUtf8(ReadBytes(m_path)).split(u'\n', Qt::SkipEmptyParts); }
    void Clear() const { QFile::remove(m_path); }

private:
    QString m_path;
};

}  // namespace Lexiwand::Testing::Korean
