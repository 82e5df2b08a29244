/*
 * Wraps one file descriptor, opened and checked in the constructor, with reads that carry their
 * own offset. The QByteArray read trims a request to the size recorded at open time and then calls
 * the buffer read, which loops until it has the bytes or meets the end. The static helpers work on
 * a temporary object, so the descriptor is closed when they return.
 */
#include "Core/Dictionaries/Engine/RandomAccessFile.h"

#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace Lexiwand::Core::Dictionaries::Engine {

RandomAccessFile::RandomAccessFile(const QString& path) : m_path(path) {
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block the open
    if (m_fd < 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot open '%1'").arg(path));
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        // No destructor runs when a constructor throws, so the descriptor is closed by hand. errno
        // is saved first because close() may change it.
        const int error = errno;
        ::close(m_fd);
        Platform::ThrowForErrno(error, QStringLiteral("Cannot read '%1'").arg(path));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(m_fd);
        throw Platform::IoError(QStringLiteral("'%1' is not a regular file.").arg(path));
    }
    m_size = st.st_size;
}

RandomAccessFile::~RandomAccessFile() {
    if (m_fd >= 0) ::close(m_fd);
}

int64_t RandomAccessFile::ReadAt(int64_t offset, char* buffer, int64_t count) const {
    if (offset < 0 || count <= 0) return 0;
    int64_t done = 0;
    while (done < count) {
        // pread() may deliver less than asked: if 100 bytes are wanted and 60 arrive, the next
        // round asks for 40 at offset + 60.
        const ssize_t n = ::pread(m_fd, buffer + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot read '%1'").arg(m_path));
        if (n == 0) break;
        done += n;
    }
    return done;
}

QByteArray RandomAccessFile::ReadAt(int64_t offset, int64_t count) const {
    // Bounded by the length seen at open time, so a damaged count cannot allocate beyond the file.
    const int64_t available = std::clamp<int64_t>(m_size - offset, 0, count);
    if (offset < 0 || available <= 0) return {};
    if (available > std::numeric_limits<qsizetype>::max() / 2)
        throw Platform::IoError(QStringLiteral("'%1' is too large to read at once.").arg(m_path));
    QByteArray bytes(static_cast<qsizetype>(available), Qt::Uninitialized);
    // Cuts the array to the bytes really read, so a file that shrank after opening leaves no
    // uninitialized tail.
    bytes.truncate(static_cast<qsizetype>(ReadAt(offset, bytes.data(), available)));
    return bytes;
}

QByteArray RandomAccessFile::ReadWholeFile(const QString& path) { return RandomAccessFile(path).ReadAll(); }

std::optional<QByteArray> RandomAccessFile::ReadResource(const QString& path) {
    try {
        const RandomAccessFile file(path);
        // Checked before reading, so an oversized file is never loaded; a file of exactly the
        // limit is still served.
        if (file.Size() > ArticleLimits::kMaxResourceLength) return std::nullopt;
        return file.ReadAll();
    } catch (const Platform::IoError&) {
        return std::nullopt;
    } catch (const Platform::FileNotFound&) {
        return std::nullopt;
    } catch (const Platform::AccessDenied&) {
        return std::nullopt;
    }
}

QByteArray RandomAccessFile::ReadHead(const QString& path, int64_t count) {
    return RandomAccessFile(path).ReadAt(0, count);
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
