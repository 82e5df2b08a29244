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

QString Single(const QString& folder, const QString& pattern) {
    const QStringList paths = Matching(folder, pattern);
    return paths.size() == 1 ? paths.front() : QString();
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::FolderFiles
