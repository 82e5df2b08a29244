/*
 * Runs rename and unlink on locally encoded paths and turns a failed call's errno into an
 * exception type and message.
 */
#include "Platform/FileSystem.h"

#include "Platform/Exceptions.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace Lexiwand::Platform {

void ThrowForErrno(int error, const QString& what) {
    const QString message = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
    // A full disk (ENOSPC), for example, ends up as IoError, while a read-only file system counts
    // as AccessDenied.
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS: throw AccessDenied(message);
        case ENOENT: throw FileNotFound(message);
        default: throw IoError(message);
    }
}

void FileSystem::Replace(const QString& from, const QString& to) {
    // rename cannot cross file systems: such a move fails with EXDEV and surfaces as IoError, with
    // no copy attempted.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        ThrowForErrno(errno, QStringLiteral("Cannot move '%1' to '%2'").arg(from, to));
}

void FileSystem::Remove(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        ThrowForErrno(errno, QStringLiteral("Cannot delete '%1'").arg(path));
}

FileSystem& FileSystem::Default() {
    static FileSystem fileSystem;
    return fileSystem;
}

}  // namespace Lexiwand::Platform
