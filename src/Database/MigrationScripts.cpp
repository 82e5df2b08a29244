/*
 * Finds the script files of a folder, puts them in the order they must run in, and decodes their
 * text. List only looks at names; a file's content is read when ReadText is called with the Path
 * from its entry.
 */
#include "Database/MigrationScripts.h"

#include "Platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace Lexiwand::Database {

std::vector<MigrationScript> MigrationScripts::List(const QString& folder) {
    std::vector<MigrationScript> scripts;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        if (!name.endsWith(QStringLiteral(".sql"), Qt::CaseInsensitive)) continue;
        // Drops the four characters of the extension in whatever case it has: "1_A.SQL" gives
        // "1_A".
        scripts.push_back({name.chopped(4), file.absoluteFilePath()});
    }
    // The paths share the same folder prefix, so comparing them compares the names. QString's
    // operator< ignores the locale, which keeps the order equal on every machine.
    std::sort(scripts.begin(), scripts.end(),
              [](const MigrationScript& a, const MigrationScript& b) { return a.Path < b.Path; });
    return scripts;
}

QString MigrationScripts::ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Platform::IoError(QStringLiteral("Cannot read the migration script '%1': %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    const auto encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
    QStringDecoder decoder(encoding, QStringConverter::Flag::Default);  // drops the byte-order mark
    return decoder.decode(bytes);
}

bool MigrationScripts::IsBlank(const QString& text) {
    // all_of is true for an empty range, so an empty file counts as blank.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

}  // namespace Lexiwand::Database
