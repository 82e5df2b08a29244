/*
 * Unpacks an archive through libarchive in one forward pass, writing files with plain POSIX calls.
 * Extract builds an Extraction, whose constructor settles the byte cap, and calls Run, which opens
 * the volumes and handles one entry at a time. An entry's key is resolved to folder names before
 * anything is written for it; then a folder is made, a file is streamed through the shared buffer,
 * or the entry is listed as skipped. Byte and entry counters run across the whole archive. A
 * failure to read or write leaves by exception, so a Result is returned only after a complete
 * pass.
 */
#include "Helpers/Archives/ArchiveExtractor.h"

#include "Helpers/Archives/ArchiveErrors.h"
#include "Helpers/FileDescriptor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace Lexiwand::Helpers::Archives {

namespace {

constexpr qsizetype kBufferSize = 81'920;
constexpr qint64 kProgressIntervalMs = 100;
constexpr uint64_t kMiB = 1024 * 1024;

[[noreturn]] void ThrowReaderFailure(archive* reader, const char* operation) {
    // The text belongs to the reader, so it is copied into the message before the throw unwinds
    // Run and frees the reader.
    const char* text = archive_error_string(reader);
    QString message = QString::fromLatin1(operation);
    if (text) message += QStringLiteral(": ") + QString::fromUtf8(text);
    throw UnreadableArchiveException(std::make_exception_ptr(ArchiveReadError(message)));
}

// The archive's key as folder names below the destination; throws the escape error for keys
// that are rooted, name a drive or climb above the destination.
QStringList SegmentsOf(const QString& key, int maxDepth) {
    QString path = key;
    // Done before the checks so that "..\x" and "\x" are caught like "../x" and "/x".
    path.replace(u'\\', u'/');
    const bool drive = path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter();
    if (path.startsWith(u'/') || drive || path.contains(QChar(0)))
        throw Platform::IoError(ArchiveExtractor::EscapeMessage(key));
    // "a/./b//../c" becomes a, c; "a/../../b" throws at the second "..", because nothing is left
    // to remove.
    QStringList segments;
    for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == QStringLiteral(".")) continue;
        if (segment == QStringLiteral("..")) {
            if (segments.isEmpty()) throw Platform::IoError(ArchiveExtractor::EscapeMessage(key));
            segments.removeLast();
            continue;
        }
        segments.push_back(segment);
    }
    // Counts the resolved names, the file's own included, so "a/../b" has depth 1.
    if (segments.size() > maxDepth)
        throw Platform::IoError(QStringLiteral("Archive entry is nested too deeply: ") + key);
    return segments;
}

QString KeyOf(archive_entry* entry) {
    // The UTF-8 name is null when libarchive cannot convert the stored one; the raw bytes are then
    // read in the local encoding.
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return QString::fromUtf8(utf8);
    if (const char* raw = archive_entry_pathname(entry)) return QString::fromLocal8Bit(raw);
    return {};
}

// State of one extraction. The counters and the result are not reset, so an object serves for a
// single Run.
class Extraction {
public:
    Extraction(const QStringList& volumes, const QString& destination, std::function<void(double)> progress,
               Platform::CancellationToken token, ArchiveExtractor::Limits limits)
        : m_root(QDir(destination).absolutePath()),
          m_progress(std::move(progress)),
          m_token(std::move(token)),
          m_limits(limits),
          m_buffer(kBufferSize, Qt::Uninitialized) {
        // The total size of the volumes is both the base of the default byte cap and the divisor
        // of the progress share.
        for (const QString& volume : volumes) m_archiveBytes += uint64_t(std::max<qint64>(0, QFileInfo(volume).size()));
        if (m_limits.MaxBytes == 0) {
            const QStorageInfo storage(m_root);
            // Unknown free space counts as unlimited, which leaves the ratio to decide the cap.
            const uint64_t free = storage.isValid() ? uint64_t(std::max<qint64>(0, storage.bytesAvailable())) : UINT64_MAX;
            m_limits.MaxBytes = ArchiveExtractor::DefaultByteCap(m_archiveBytes, free);
        }
        for (const QString& volume : volumes) m_names.push_back(QFile::encodeName(volume));
    }

    ArchiveExtractor::Result Run() {
        std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
        archive* a = reader.get();
        archive_read_support_format_zip(a);
        archive_read_support_format_7zip(a);
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
        std::vector<const char*> names;
        // libarchive takes a null-terminated array of C strings; m_names owns the bytes, since
        // temporaries would leave these pointers dangling.
        for (const QByteArray& name : m_names) names.push_back(name.constData());
        names.push_back(nullptr);
        if (archive_read_open_filenames(a, names.data(), 64 * 1024) < ARCHIVE_WARN) {
            // Only these three kinds are read: say so rather than call another kind damaged. libarchive
            // tells an unrecognised format by its ARCHIVE_ERRNO_FILE_FORMAT, EILSEQ on Linux.
            if (archive_errno(a) == EILSEQ)
                throw UnsupportedArchiveKindException(std::make_exception_ptr(
                    ArchiveReadError(QStringLiteral("open: ") + QString::fromUtf8(archive_error_string(a)))));
            ThrowReaderFailure(a, "open");
        }

        m_clock.start();
        archive_entry* entry = nullptr;
        for (;;) {
            m_token.ThrowIfCancellationRequested();
            const int status = archive_read_next_header(a, &entry);
            if (status == ARCHIVE_EOF) break;
            // Warnings are tolerated; the statuses below ARCHIVE_WARN (failed, fatal) end the
            // pass.
            if (status < ARCHIVE_WARN) ThrowReaderFailure(a, "read entry header");
            // Counts folders, skipped and nameless entries too; with a limit of 200,000 the
            // 200,001st throws before it is extracted.
            if (++m_entries > m_limits.MaxEntries)
                throw Platform::IoError(QStringLiteral("Archive has more than %1 entries").arg(m_limits.MaxEntries));
            ExtractEntry(a, entry);
            Report(a, false);
        }
        Report(a, true);
        return m_result;
    }

private:
    void ExtractEntry(archive* a, archive_entry* entry) {
        const QString key = KeyOf(entry);
        if (key.isEmpty()) return;
        // Resolved before the type is looked at, so a link with an escaping key stops the
        // extraction instead of being skipped.
        const QStringList segments = SegmentsOf(key, m_limits.MaxDepth);
        const auto type = archive_entry_filetype(entry);
        const bool link = archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr;
        if (type == AE_IFDIR) {
            if (!segments.isEmpty()) MakeFolder(m_root + u'/' + segments.join(u'/'), key);
            return;
        }
        // A hard link may carry the type of a regular file, so the link targets are tested as
        // well. Type 0 means that no type was stated and is taken as a file.
        if (link || (type != AE_IFREG && type != 0)) {
            m_result.Skipped.push_back(key);
            return;
        }
        // A file key such as "a/.." resolves to the destination itself and leaves no name to write
        // to.
        if (segments.isEmpty()) throw Platform::IoError(ArchiveExtractor::EscapeMessage(key));
        const QString target = m_root + u'/' + segments.join(u'/');
        // An archive need not list a folder before its files, or at all.
        MakeFolder(QFileInfo(target).absolutePath(), key);
        WriteFile(a, entry, target, key);
    }

    void MakeFolder(const QString& folder, const QString& key) {
        if (!QDir().mkpath(folder)) throw Platform::IoError(QStringLiteral("Cannot create the folder of archive entry ") + key);
    }

    // O_TRUNC lets a later entry with the same key replace the earlier file, while both count
    // toward BytesWritten and FilesWritten.
    void WriteFile(archive* a, archive_entry* entry, const QString& target, const QString& key) {
        // O_NOFOLLOW: an existing link at the target is never written through.
        FileDescriptor file(::open(QFile::encodeName(target).constData(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.IsOpen())
            throw Platform::IoError(QStringLiteral("Cannot create %1: %2").arg(target, QString::fromLocal8Bit(strerror(errno))));
        for (;;) {
            m_token.ThrowIfCancellationRequested();
            const la_ssize_t read = archive_read_data(a, m_buffer.data(), size_t(m_buffer.size()));
            if (read == 0) break;
            if (read < 0) ThrowReaderFailure(a, "read entry data");
            // Counted and checked before the write, so the chunk that crosses the cap does not
            // reach the disk. The sum covers all files so far, not just this one.
            m_result.BytesWritten += uint64_t(read);
            if (m_result.BytesWritten > m_limits.MaxBytes)
                throw Platform::IoError(QStringLiteral("Archive unpacks to more than %1 MiB; stopped at %2")
                                            .arg(m_limits.MaxBytes / kMiB)
                                            .arg(key));
            // write may take part of a chunk: of 81,920 bytes it may accept 50,000, and the next
            // round offers the other 31,920.
            for (la_ssize_t written = 0; written < read;) {
                const ssize_t n = ::write(file.Get(), m_buffer.data() + written, size_t(read - written));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0)
                    throw Platform::IoError(
                        QStringLiteral("Cannot write %1: %2").arg(target, QString::fromLocal8Bit(strerror(errno))));
                written += n;
            }
            Report(a, false);
        }
        // Set after the last write, since a later one would renew the modification time;
        // UTIME_OMIT leaves the access time alone.
        if (archive_entry_mtime_is_set(entry)) {
            const timespec times[2] = {{0, UTIME_OMIT}, {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
            ::futimens(file.Get(), times);  // a time the file system refuses is not worth failing for
        }
        // Some file systems report a delayed write error only on close, so the file is counted
        // after that succeeds.
        if (file.Close() != 0)
            throw Platform::IoError(QStringLiteral("Cannot write %1: %2").arg(target, QString::fromLocal8Bit(strerror(errno))));
        ++m_result.FilesWritten;
    }

    void Report(archive* a, bool final) {
        if (!m_progress) return;
        if (final) {
            m_progress(1.0);
            return;
        }
        // A total of 0 gives no report but the final one, which also avoids a division by zero
        // below.
        if (m_archiveBytes == 0 || m_clock.elapsed() <= kProgressIntervalMs) return;
        // Index -1 asks for the bytes taken from the volumes, not the unpacked ones, to match
        // m_archiveBytes: 50 MiB read of 200 MiB reports 0.25.
        const double read = double(std::max<la_int64_t>(0, archive_filter_bytes(a, -1)));
        m_progress(std::clamp(read / double(m_archiveBytes), 0.0, 1.0));
        m_clock.restart();
    }

    QString m_root;
    std::function<void(double)> m_progress;
    Platform::CancellationToken m_token;
    ArchiveExtractor::Limits m_limits;
    QByteArray m_buffer;
    std::vector<QByteArray> m_names;
    uint64_t m_archiveBytes = 0;
    uint64_t m_entries = 0;
    QElapsedTimer m_clock;
    ArchiveExtractor::Result m_result;
};

}  // namespace

uint64_t ArchiveExtractor::DefaultByteCap(uint64_t archiveBytes, uint64_t freeBytes) {
    // A 1 MiB archive gets the 256 MiB floor, a 10 MiB one 1,000 MiB; with 500 MiB free the disk
    // side is 436 MiB, which then limits the second. The comparison with UINT64_MAX / 100 keeps
    // the product from overflowing.
    const uint64_t byRatio = std::max<uint64_t>(256 * kMiB, archiveBytes > UINT64_MAX / 100 ? UINT64_MAX : archiveBytes * 100);
    const uint64_t byDisk = freeBytes > 64 * kMiB ? freeBytes - 64 * kMiB : 0;
    // At least 1, because 0 in Limits asks for this default; on a full disk the second unpacked
    // byte exceeds the cap.
    return std::max<uint64_t>(1, std::min(byRatio, byDisk));
}

QString ArchiveExtractor::EscapeMessage(const QString& key) {
    return QStringLiteral("Archive entry escapes the destination folder: ") + key;
}

ArchiveExtractor::Result ArchiveExtractor::Extract(const QStringList& volumes, const QString& destination,
                                                   std::function<void(double)> progress,
                                                   Platform::CancellationToken token, Limits limits) {
    if (volumes.isEmpty()) throw Platform::ArgumentError(QStringLiteral("No archive to extract"));
    return Extraction(volumes, destination, std::move(progress), std::move(token), limits).Run();
}

}  // namespace Lexiwand::Helpers::Archives
