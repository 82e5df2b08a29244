/*
 * Writes go through one descriptor that the constructor opens and locks, and its file position is
 * the write position, so a resumed download calls Truncate before its first Write. Reads give
 * their own offset and leave that position alone. The side file is opened afresh for each use, and
 * content that fails the checks counts as absent. CommitToTarget or Discard closes the descriptor
 * and ends the object's use; otherwise the destructor closes it and what is on disk stays for a
 * later run.
 */
#include "Utils/Downloads/PartialFile.h"

#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "Utils/Downloads/ResumeFiles.h"

#include <QFile>
#include <QList>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Lexiwand::Utils::Downloads {

using Platform::IoError;

namespace {
constexpr int64_t kMaxValidatorBytes = 1024;

[[noreturn]] void Fail(const QString& what, const QString& path) {
    // Saved first, because building the message may change errno.
    const int error = errno;
    throw IoError(QStringLiteral("%1 '%2': %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}
}  // namespace

PartialFile::PartialFile(QString targetPath)
    : m_target(std::move(targetPath)),
      m_partial(ResumeFiles::PartialPath(m_target)),
      m_meta(ResumeFiles::MetaPath(m_target)) {
    const QByteArray native = QFile::encodeName(m_partial);
    m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) Fail(QStringLiteral("Cannot open"), m_partial);
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        // The destructor does not run after a throwing constructor, hence the close by hand.
        m_fd = -1;
        throw IoError(QStringLiteral("'%1' is already being downloaded by another download.").arg(m_target));
    }
}

PartialFile::~PartialFile() {
    if (m_fd >= 0) ::close(m_fd);
}

int64_t PartialFile::Length() const {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) Fail(QStringLiteral("Cannot read the size of"), m_partial);
    return info.st_size;
}

void PartialFile::Truncate(int64_t offset) {
    if (::ftruncate(m_fd, offset) != 0) Fail(QStringLiteral("Cannot cut"), m_partial);
    // ftruncate does not move the file position. Without the seek, a write after cutting 500 bytes
    // to 200 would start at the old position and leave a gap.
    if (::lseek(m_fd, offset, SEEK_SET) < 0) Fail(QStringLiteral("Cannot seek in"), m_partial);
}

void PartialFile::Write(const char* data, int64_t size) {
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail(QStringLiteral("Cannot write"), m_partial);
        }
        // A write may be short: with 5000 of 8192 bytes taken, the loop goes on with the remaining
        // 3192.
        data += written;
        size -= written;
    }
}

void PartialFile::ReadAt(int64_t offset, char* buffer, int64_t size) const {
    while (size > 0) {
        const ssize_t got = ::pread(m_fd, buffer, static_cast<size_t>(size), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) Fail(QStringLiteral("Cannot read"), m_partial);
        buffer += got;
        offset += got;
        size -= got;
    }
}

bool PartialFile::IsUsableValidator(const QByteArray& value) {
    if (value.isEmpty() || value.size() > kMaxValidatorBytes) return false;
    for (const char c : value) {
        // Bytes from 0x80 up fail whether char is signed (negative, so below 0x20) or unsigned
        // (above 0x7e).
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

std::optional<PartialFile::Version> PartialFile::ReadVersion() const {
    QFile in(m_meta);
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    // The 32 extra bytes hold two newlines and the 19 digits of the largest length. An oversized
    // file is cut here instead of being read whole.
    QByteArray text = in.read(kMaxValidatorBytes + 32);
    if (text.endsWith('\n')) text.chop(1);
    const QList<QByteArray> lines = text.split('\n');
    // split returns at least one element, so lines[0] exists even for an empty file, whose empty
    // validator is then refused.
    if (lines.size() > 2 || !IsUsableValidator(lines[0])) return std::nullopt;
    Version version{lines[0], std::nullopt};
    if (lines.size() == 2) {
        const QByteArray& digits = lines[1];
        // The digit check comes first because toLongLong alone would accept a sign or surrounding
        // spaces; it still clears ok on overflow.
        bool ok = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const qint64 length = ok ? digits.toLongLong(&ok) : 0;
        if (!ok) return std::nullopt;
        version.CompleteLength = length;
    }
    return version;
}

void PartialFile::WriteVersion(const std::optional<QByteArray>& validator, std::optional<int64_t> completeLength) {
    if (!validator || !IsUsableValidator(*validator)) {
        QFile::remove(m_meta);
        return;
    }
    QByteArray text = *validator + '\n';
    if (completeLength && *completeLength >= 0) text += QByteArray::number(qint64(*completeLength)) + '\n';
    QFile out(m_meta);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size())
        throw IoError(QStringLiteral("Cannot write '%1': %2").arg(m_meta, out.errorString()));
}

void PartialFile::Reset() {
    Truncate(0);
    QFile::remove(m_meta);
}

QString PartialFile::CommitToTarget() {
    // Flushed before the move, so that a power loss cannot leave the target name on data that
    // never reached the disk.
    if (::fsync(m_fd) != 0) Fail(QStringLiteral("Cannot flush"), m_partial);
    QFile::remove(m_meta);
    Platform::FileSystem::Default().Replace(m_partial, m_target);
    ::close(m_fd);
    m_fd = -1;
    return m_target;
}

void PartialFile::Discard() {
    QFile::remove(m_meta);
    QFile::remove(m_partial);
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace Lexiwand::Utils::Downloads
