#include "Helpers/AtomicFile.h"

#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace Lexiwand::Helpers {

namespace {
void WriteSynced(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot create '%1'").arg(path));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            Platform::ThrowForErrno(error, QStringLiteral("Cannot write '%1'").arg(path));
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        Platform::ThrowForErrno(error, QStringLiteral("Cannot flush '%1'").arg(path));
    }
    if (::close(fd) != 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot close '%1'").arg(path));
}

void ReplaceWithRetries(Platform::FileSystem& fileSystem, const QString& from, const QString& to) {
    for (int attempt = 1;; ++attempt) {
        try {
            fileSystem.Replace(from, to);
            if (attempt > 1)
                Platform::CrashReporting::CaptureMessage(
                    QStringLiteral("Replaced '%1' on attempt %2.").arg(QFileInfo(to).fileName()).arg(attempt),
                    Platform::ReportLevel::Info);
            return;
        } catch (const Platform::IoError&) {
            if (attempt >= 4) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(25 * attempt));
        }
    }
}
}  // namespace

void AtomicFile::WriteAllText(const QString& path, const QString& text, Platform::FileSystem& fileSystem) {
    const QString temporary = path + QStringLiteral(".tmp");
    try {
        WriteSynced(temporary, text.toUtf8());
        ReplaceWithRetries(fileSystem, temporary, path);
    } catch (...) {
        try {
            fileSystem.Remove(temporary);
        } catch (const Platform::IoError&) {
        } catch (const Platform::AccessDenied&) {
        }
        throw;
    }
}

}  // namespace Lexiwand::Helpers
