/*
 * Names catalogue downloads and clears out old temporary files. FileNameFor derives a stable name
 * from the address, and SweepLeftovers maps each file found back to that name to decide whether it
 * may go. Callers must therefore fill the wanted set with names in the form FileNameFor returns,
 * without the partial suffixes.
 */
#include "Core/Dictionaries/DictionaryDownloads.h"

#include "Helpers/PathSegment.h"
#include "Platform/Exceptions.h"
#include "Utils/Downloads/ResumeFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Lexiwand::Core::Dictionaries {

namespace {

const QString kDownloadPrefix = QStringLiteral("dl_");
const QString kPartialSuffix = QStringLiteral(".partial");
const QString kMetaSuffix = QStringLiteral(".partial.meta");

// Whether a running download (this process or another) holds the partial file's lock.
bool IsLocked(const QString& partialPath) {
    const int fd = ::open(QFile::encodeName(partialPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Probes without waiting: a failed attempt counts as locked, which keeps the file. If the lock
    // is obtained, closing the descriptor gives it up again.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

// The download name a file belongs to ("dl_…zip" for "dl_…zip.partial.meta").
QString DownloadNameOf(const QString& fileName) {
    if (fileName.endsWith(kMetaSuffix)) return fileName.chopped(kMetaSuffix.size());
    if (fileName.endsWith(kPartialSuffix)) return fileName.chopped(kPartialSuffix.size());
    return fileName;
}

}  // namespace

QString DictionaryDownloads::FileNameFor(const QString& url) {
    const QString path = QUrl(url).path(QUrl::FullyDecoded);
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (!Helpers::IsSingleSegment(name))
        throw Platform::ArgumentError(QStringLiteral("The download address names no file: ") + url);
    // The whole address is hashed, including host and query, while the name above comes from the
    // path alone.
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return kDownloadPrefix + QString::fromLatin1(digest) + u'_' + name;
}

void DictionaryDownloads::SweepLeftovers(const QString& temporaryFolder, const QSet<QString>& wanted,
                                         const QDateTime& before) {
    const QDir folder(temporaryFolder);
    // Links are never old, so the sweep neither deletes them nor follows them into another folder.
    const auto old = [&](const QFileInfo& info) { return !info.isSymLink() && info.lastModified().toUTC() < before; };
    for (const QFileInfo& scratch : folder.entryInfoList({QStringLiteral("import_*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (old(scratch)) QDir(scratch.filePath()).removeRecursively();
    }
    for (const QFileInfo& file : folder.entryInfoList({kDownloadPrefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (!old(file)) continue;
        const QString name = DownloadNameOf(file.fileName());
        const bool finished = name == file.fileName();
        if (!finished && wanted.contains(name)) continue;  // resumed by the next install
        // The partial file and its meta file are both judged by the lock on the partial file. If
        // that file is already gone, opening it fails, it counts as unlocked and the orphaned meta
        // file is removed.
        if (!finished && IsLocked(Utils::Downloads::ResumeFiles::PartialPath(folder.filePath(name)))) continue;
        QFile::remove(file.filePath());
    }
}

}  // namespace Lexiwand::Core::Dictionaries
