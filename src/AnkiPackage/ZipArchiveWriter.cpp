/*
 * Feeds files and byte arrays through libarchive, whose ZIP output comes back through the Sink
 * callback and goes to the caller's stream. Each entry takes three steps in a fixed order: header,
 * data, finish entry. Finish then closes the archive; if it was not reached or failed, the
 * destructor first switches the sink to discard output, because freeing an open archive also
 * closes it. Errors surface as exceptions carrying libarchive's text.
 */
#include "AnkiPackage/ZipArchiveWriter.h"

#include "Helpers/FileDescriptor.h"
#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"

#include <QFile>
#include <QIODevice>

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Lexiwand::AnkiPackage {

namespace {
// This is 262144 bytes, the most that is read from a file between two cancellation checks.
constexpr size_t kChunkSize = 256 * 1024;

}  // namespace

// Where libarchive's output goes: the caller's stream, or nowhere once the archive is abandoned.
struct ZipArchiveWriter::Sink {
    QIODevice* stream;
    bool abandoned = false;

    static la_ssize_t Write(archive* a, void* client, const void* buffer, size_t length) {
        auto* self = static_cast<Sink*>(client);
        // Reporting success lets libarchive finish its cleanup without the bytes reaching the
        // stream.
        if (self->abandoned) return static_cast<la_ssize_t>(length);
        const qint64 written = self->stream->write(static_cast<const char*>(buffer), static_cast<qint64>(length));
        // A short write counts as a failure too, since the missing bytes would corrupt the
        // archive. The error set here is what Fail later reads back.
        if (written != static_cast<qint64>(length)) {
            archive_set_error(a, EIO, "%s", self->stream->errorString().toUtf8().constData());
            return -1;
        }
        return static_cast<la_ssize_t>(length);
    }
};

ZipArchiveWriter::ZipArchiveWriter(QIODevice& stream) : m_sink(std::make_unique<Sink>(Sink{&stream})) {
    m_archive = archive_write_new();
    if (!m_archive) throw Platform::IoError(QStringLiteral("Cannot start a ZIP archive"));
    // The format comes first because the "zip:" option addresses it. Zero bytes per block turns
    // off blocking, so output is passed on without padding. The sink lives on the heap, so the
    // pointer given to libarchive stays valid.
    if (archive_write_set_format_zip(m_archive) != ARCHIVE_OK ||
        archive_write_set_options(m_archive, "zip:compression=deflate") != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(m_archive, 0) != ARCHIVE_OK ||
        archive_write_open2(m_archive, m_sink.get(), nullptr, &Sink::Write, nullptr, nullptr) != ARCHIVE_OK) {
        const QString message = QString::fromUtf8(archive_error_string(m_archive));
        // The destructor does not run when the constructor throws, so the archive is freed by
        // hand, after its error text has been copied.
        archive_write_free(m_archive);
        throw Platform::IoError(QStringLiteral("Cannot start a ZIP archive: ") + message);
    }
}

ZipArchiveWriter::~ZipArchiveWriter() {
    // The flag has to be set before the free, which would otherwise write closing data to the
    // stream.
    if (!m_finished) m_sink->abandoned = true;
    archive_write_free(m_archive);
}

void ZipArchiveWriter::Fail(const QString& what) const {
    const char* reason = archive_error_string(m_archive);
    throw Platform::IoError(what + QStringLiteral(": ") + QString::fromUtf8(reason ? reason : "unknown failure"));
}

// The size is declared before any data, so callers must know it up front. Permissions are fixed at
// 0644 rather than taken from the source file.
void ZipArchiveWriter::WriteHeader(const QString& entryName, int64_t size, int64_t modifiedSeconds) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, entryName.toUtf8().constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, size);
    archive_entry_set_mtime(entry, modifiedSeconds, 0);
    const int result = archive_write_header(m_archive, entry);
    archive_entry_free(entry);
    // Warnings are let through; only codes below ARCHIVE_WARN fail. The entry is already freed, so
    // the throw leaks nothing.
    if (result < ARCHIVE_WARN) Fail(QStringLiteral("Cannot add '%1' to the ZIP archive").arg(entryName));
}

void ZipArchiveWriter::WriteData(const char* data, size_t size) {
    while (size > 0) {
        const la_ssize_t written = archive_write_data(m_archive, data, size);
        // Zero is treated as an error as well, because the loop would otherwise make no progress
        // and not end. A partial write of 100 out of 250 bytes continues with the remaining 150.
        if (written <= 0) Fail(QStringLiteral("Cannot write to the ZIP archive"));
        data += written;
        size -= static_cast<size_t>(written);
    }
}

void ZipArchiveWriter::AddFile(const QString& entryName, const QString& path, const Platform::CancellationToken& token) {
    const QByteArray nativePath = QFile::encodeName(path);
    Helpers::FileDescriptor file(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) Platform::ThrowForErrno(errno, QStringLiteral("Cannot open the file '%1'").arg(path));
    struct stat info {};
    // Querying the open descriptor rather than the path ties the size and time to the very file
    // being read, even if the path is replaced meanwhile.
    if (::fstat(file.Get(), &info) != 0) Platform::ThrowForErrno(errno, QStringLiteral("Cannot read the file '%1'").arg(path));
    // Opening a directory read-only succeeds, so it has to be turned away here.
    if (!S_ISREG(info.st_mode)) throw Platform::IoError(QStringLiteral("'%1' is not a file").arg(path));

    WriteHeader(entryName, info.st_size, info.st_mtim.tv_sec);
    std::vector<char> buffer(kChunkSize);
    for (;;) {
        const ssize_t count = ::read(file.Get(), buffer.data(), buffer.size());
        if (count < 0) {
            // A signal interrupted the read before any data arrived, so it is simply repeated.
            if (errno == EINTR) continue;
            Platform::ThrowForErrno(errno, QStringLiteral("Cannot read the file '%1'").arg(path));
        }
        if (count == 0) break;
        WriteData(buffer.data(), static_cast<size_t>(count));
        // Cancelling throws in the middle of an entry, which leaves it incomplete.
        token.ThrowIfCancellationRequested();
    }
    if (archive_write_finish_entry(m_archive) < ARCHIVE_WARN)
        Fail(QStringLiteral("Cannot add '%1' to the ZIP archive").arg(entryName));
}

void ZipArchiveWriter::AddData(const QString& entryName, const QByteArray& data, const QDateTime& modified) {
    WriteHeader(entryName, data.size(), modified.toSecsSinceEpoch());
    WriteData(data.constData(), static_cast<size_t>(data.size()));
    if (archive_write_finish_entry(m_archive) < ARCHIVE_WARN)
        Fail(QStringLiteral("Cannot add '%1' to the ZIP archive").arg(entryName));
}

void ZipArchiveWriter::Finish() {
    // Here even a warning is an error, unlike in the entry steps. The flag is set only after
    // success, so a failed close still makes the destructor discard further output.
    if (archive_write_close(m_archive) != ARCHIVE_OK) Fail(QStringLiteral("Cannot finish the ZIP archive"));
    m_finished = true;
}

}  // namespace Lexiwand::AnkiPackage
