/*
 * Builds a ZIP in a new file and moves finished files into place through system calls that refuse
 * an existing target. Write returns after the data has been synced and the file closed without
 * error, so its result can then be handed to MoveWithoutReplacing.
 */
#include "Database/BackupArchive.h"

#include "AnkiPackage/ZipArchiveWriter.h"
#include "Helpers/AtomicFile.h"
#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Lexiwand::Database {

namespace {
QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// rename(2) that refuses to replace; link + unlink where the file system lacks the flag.
int RenameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two codes mean that the flag is unsupported; others, such as EEXIST, go to the
    // caller in errno.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // link also fails when the target exists, so the fallback keeps the no-replace rule.
    if (::link(from.constData(), to.constData()) != 0) return -1;
    ::unlink(from.constData());
    return 0;
}

}  // namespace

void BackupArchive::Write(const QString& sourcePath, const QString& entryName, const QString& zipPath) {
    QFile file(zipPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Platform::IoError(QStringLiteral("Cannot create the archive '%1': %2").arg(zipPath, file.errorString()));
    AnkiPackage::ZipArchiveWriter zip(file);
    zip.AddFile(entryName, sourcePath);
    zip.Finish();
    // flush hands Qt's buffer to the kernel first; fsync alone would miss bytes still held there.
    if (!file.flush() || ::fsync(file.handle()) != 0)
        Platform::ThrowForErrno(errno, QStringLiteral("Cannot flush '%1'").arg(zipPath));
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw Platform::IoError(QStringLiteral("Cannot close '%1': %2").arg(zipPath, file.errorString()));
}

void BackupArchive::MoveWithoutReplacing(const QString& from, const QString& to) {
    const QString what = QStringLiteral("Cannot move '%1' to '%2'").arg(from, to);
    if (RenameNoReplace(Native(from), Native(to)) == 0) return;
    if (errno != EXDEV) Platform::ThrowForErrno(errno, what);
    // Lies in the target's directory, so the final rename does not cross file systems.
    const QString sibling = to + QStringLiteral(".tmp");
    try {
        Helpers::AtomicFile::CopySynced(from, sibling);
        if (RenameNoReplace(Native(sibling), Native(to)) != 0) Platform::ThrowForErrno(errno, what);
    } catch (...) {
        ::unlink(Native(sibling).constData());
        throw;
    }
    // Reached once the target is in place, so a failed copy or rename leaves the source untouched.
    Platform::FileSystem::Default().Remove(from);
}

}  // namespace Lexiwand::Database
