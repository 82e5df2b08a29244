#include "Core/SavedWords/Models/ScreencropExportCache.h"

#include "Helpers/PackageHelper.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Lexiwand::Core::SavedWords::Models {

QString ScreencropExportCache::FolderPath() {
    return Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/anki_crops");
}

void ScreencropExportCache::Delete(const QString& screenshotFileName) {
    QDir folder(FolderPath());
    if (!folder.exists()) return;
    const QString prefix = QFileInfo(screenshotFileName).completeBaseName() + u'_';
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (!name.startsWith(prefix) || !name.endsWith(QStringLiteral(".jpg"))) continue;
        if (!QFile::remove(folder.filePath(name)))
            throw Platform::IoError(QStringLiteral("Could not delete %1").arg(folder.filePath(name)));
    }
}

void ScreencropExportCache::DeleteAll() {
    QDir folder(FolderPath());
    if (folder.exists() && !folder.removeRecursively())
        throw Platform::IoError(QStringLiteral("Could not delete %1").arg(folder.path()));
}

}  // namespace Lexiwand::Core::SavedWords::Models
