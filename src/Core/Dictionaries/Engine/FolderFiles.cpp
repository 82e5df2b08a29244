/*
 * Asks QDir for a fresh listing on each call, so a file added or removed between two calls is
 * taken into account.
 */
#include "Core/Dictionaries/Engine/FolderFiles.h"

#include <QDir>

namespace Lexiwand::Core::Dictionaries::Engine::FolderFiles {

QStringList Matching(const QString& folder, const QString& pattern) {
    const QDir dir(folder);
    QStringList paths;
    for (const QString& name : dir.entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Unsorted))
        paths.append(dir.filePath(name));
    return paths;
}

QStringList Named(const QString& folder, const QString& name) {
    const QDir dir(folder);
    QStringList paths;
    // Lists everything and compares by hand, since a name passed as a filter would have its "*",
    // "?" and "[" read as wildcards.
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) paths.append(dir.filePath(entry));
    return paths;
}

QString Single(const QString& folder, const QString& pattern) {
    const QStringList paths = Matching(folder, pattern);
    return paths.size() == 1 ? paths.front() : QString();
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::FolderFiles
