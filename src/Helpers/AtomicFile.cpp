/*
 * Writes files through raw POSIX calls and syncs them before closing, then builds the text
 * replacement on top. WriteSynced and CopySynced share one write loop and differ only in the
 * callback that supplies its chunks. WriteAllText runs in a fixed order: the sibling file is
 * written, synced and closed first, and only then moved over the target, so a failed write leaves
 * the target untouched. Failures travel as exceptions through every layer.
 */
#include "Helpers/AtomicFile.h"

#include "Helpers/FileDescriptor.h"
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
// Creates `path` for writing; each chunk `next` hands over is written; then flushed and closed.
template <typename NextChunk>
void WriteChunksSynced(const QString& path, NextChunk next) {
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.IsOpen()) Platform::ThrowForErrno(errno, QStringLiteral("Cannot create '%1'").arg(path));
    // An empty chunk is the end signal, so `next` must not return one while data remains. Each
    // view only has to stay valid until the following call.
    for (QByteArrayView chunk; !(chunk = next()).isEmpty();) {
        qsizetype done = 0;
        // write(2) may accept only part of a chunk: if 4096 of 65536 bytes go through, the next
        // call starts at offset 4096. An interrupted call is repeated from the same offset.
        while (done < chunk.size()) {
            const ssize_t n = ::write(fd.Get(), chunk.data() + done, static_cast<size_t>(chunk.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot write '%1'").arg(path));
            done += n;
        }
    }
    if (::fsync(fd.Get()) != 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot flush '%1'").arg(path));
    // Closed explicitly because the destructor would discard the result of close.
    if (fd.Close() != 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot close '%1'").arg(path));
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
            // The first three failures sleep and retry; the fourth leaves with the original
            // exception.
            if (attempt >= 4) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(25 * attempt));
        }
    }
}
}  // namespace

void AtomicFile::WriteSynced(const QString& path, const QByteArray& bytes) {
    bool given = false;
    // The first call hands over all bytes, the second an empty view that ends the loop. Empty
    // `bytes` end it at once and leave an empty file.
    WriteChunksSynced(path, [&] { return std::exchange(given, true) ? QByteArrayView() : QByteArrayView(bytes); });
}

void AtomicFile::CopySynced(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw Platform::IoError(QStringLiteral("Cannot read '%1': %2").arg(from, source.errorString()));
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    // Every chunk reuses the one buffer, which works because the loop writes a chunk out
    // completely before asking for the next.
    WriteChunksSynced(to, [&] {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0) throw Platform::IoError(QStringLiteral("Cannot read '%1': %2").arg(from, source.errorString()));
        return QByteArrayView(buffer.constData(), n);
    });
}

void AtomicFile::WriteAllText(const QString& path, const QString& text, Platform::FileSystem& fileSystem) {
    const QString temporary = path + QStringLiteral(".tmp");
    try {
        WriteSynced(temporary, text.toUtf8());
        ReplaceWithRetries(fileSystem, temporary, path);
    } catch (...) {
        // A failed clean-up is swallowed so that the caller gets the failure that caused it.
        try {
            fileSystem.Remove(temporary);
        } catch (const Platform::IoError&) {
        } catch (const Platform::AccessDenied&) {
        }
        throw;
    }
}

}  // namespace Lexiwand::Helpers
