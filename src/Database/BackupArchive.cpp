#include "Database/BackupArchive.h"

#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace Lexiwand::Database {

namespace {
QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// A file descriptor closed on scope exit.
struct Fd {
    int value = -1;
    ~Fd() {
        if (value >= 0) ::close(value);
    }
};

void SyncAndClose(Fd& fd, const QString& path) {
    if (::fsync(fd.value) != 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot flush '%1'").arg(path));
    const int rc = ::close(std::exchange(fd.value, -1));
    if (rc != 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot close '%1'").arg(path));
}

void AddEntry(archive* zip, const QString& sourcePath, const QString& entryName, const QString& zipPath) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw Platform::IoError(QStringLiteral("Cannot read '%1': %2").arg(sourcePath, source.errorString()));
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname_utf8(entry.get(), entryName.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), source.size());
    archive_entry_set_mtime(entry.get(), QFileInfo(source).lastModified().toSecsSinceEpoch(), 0);
    auto fail = [&](const char* what) {
        return Platform::IoError(QStringLiteral("Cannot %1 the archive '%2': %3")
                                     .arg(QLatin1String(what), zipPath, QString::fromUtf8(archive_error_string(zip))));
    };
    if (archive_write_header(zip, entry.get()) != ARCHIVE_OK) throw fail("write the entry header of");
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (qint64 n; (n = source.read(buffer.data(), buffer.size())) > 0;)
        if (archive_write_data(zip, buffer.constData(), size_t(n)) != n) throw fail("write");
    if (source.error() != QFileDevice::NoError)
        throw Platform::IoError(QStringLiteral("Cannot read '%1': %2").arg(sourcePath, source.errorString()));
    if (archive_write_finish_entry(zip) != ARCHIVE_OK) throw fail("finish the entry of");
    if (archive_write_close(zip) != ARCHIVE_OK) throw fail("close");
}

// rename(2) that refuses to replace; link + unlink where the file system lacks the flag.
int RenameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::link(from.constData(), to.constData()) != 0) return -1;
    ::unlink(from.constData());
    return 0;
}

void CopyAndSync(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw Platform::IoError(QStringLiteral("Cannot read '%1': %2").arg(from, source.errorString()));
    Fd target{::open(Native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (target.value < 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot create '%1'").arg(to));
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (qint64 n; (n = source.read(buffer.data(), buffer.size())) > 0;) {
        for (qint64 written = 0; written < n;) {
            const ssize_t rc = ::write(target.value, buffer.constData() + written, size_t(n - written));
            if (rc < 0 && errno == EINTR) continue;
            if (rc < 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot write '%1'").arg(to));
            written += rc;
        }
    }
    if (source.error() != QFileDevice::NoError)
        throw Platform::IoError(QStringLiteral("Cannot read '%1': %2").arg(from, source.errorString()));
    SyncAndClose(target, to);
}
}  // namespace

void BackupArchive::Write(const QString& sourcePath, const QString& entryName, const QString& zipPath) {
    Fd fd{::open(Native(zipPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
    if (fd.value < 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot create the archive '%1'").arg(zipPath));
    std::unique_ptr<archive, decltype(&archive_write_free)> zip(archive_write_new(), archive_write_free);
    if (archive_write_set_format_zip(zip.get()) != ARCHIVE_OK || archive_write_open_fd(zip.get(), fd.value) != ARCHIVE_OK)
        throw Platform::IoError(QStringLiteral("Cannot start the archive '%1': %2")
                                    .arg(zipPath, QString::fromUtf8(archive_error_string(zip.get()))));
    AddEntry(zip.get(), sourcePath, entryName, zipPath);
    SyncAndClose(fd, zipPath);
}

void BackupArchive::MoveWithoutReplacing(const QString& from, const QString& to) {
    const QString what = QStringLiteral("Cannot move '%1' to '%2'").arg(from, to);
    if (RenameNoReplace(Native(from), Native(to)) == 0) return;
    if (errno != EXDEV) Platform::ThrowForErrno(errno, what);
    const QString sibling = to + QStringLiteral(".tmp");
    try {
        CopyAndSync(from, sibling);
        if (RenameNoReplace(Native(sibling), Native(to)) != 0) Platform::ThrowForErrno(errno, what);
    } catch (...) {
        ::unlink(Native(sibling).constData());
        throw;
    }
    Platform::FileSystem::Default().Remove(from);
}

}  // namespace Lexiwand::Database
