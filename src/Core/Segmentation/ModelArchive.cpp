/*
 * Reads a ZIP file through libarchive, which streams forward only. The constructor walks every
 * header to build the entry list and so leaves the reader at the end; the first CopyTo therefore
 * reopens the file, and later copies in ascending index order share one pass. m_next ties the
 * steps together: it counts the headers consumed since the last Open and must grow with each one.
 * Size limits are tested on declared sizes while listing and on real output while copying.
 */
#include "Core/Segmentation/ModelArchive.h"

#include "Platform/Exceptions.h"

#include <QFile>
#include <QFileDevice>
#include <archive.h>
#include <archive_entry.h>

namespace Lexiwand::Core::Segmentation {

using Platform::InvalidData;

namespace {
ModelArchiveEntryType TypeOf(struct archive_entry* entry) {
    // The link targets are tested before the file type, because a hard link can be typed as a
    // regular file.
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr)
        return ModelArchiveEntryType::Link;
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG: return ModelArchiveEntryType::File;
        case AE_IFDIR: return ModelArchiveEntryType::Directory;
        case AE_IFLNK: return ModelArchiveEntryType::Link;
        default: return ModelArchiveEntryType::Other;
    }
}

QString PathOf(struct archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return QString::fromUtf8(utf8);
    if (const char* raw = archive_entry_pathname(entry)) return QString::fromLocal8Bit(raw);
    return {};
}
}  // namespace

ModelArchive::ModelArchive(QString path, ModelArchiveLimits limits) : m_path(std::move(path)), m_limits(limits) {
    if (!QFile::exists(m_path)) throw Platform::FileNotFound(QStringLiteral("'%1' does not exist.").arg(m_path));
    try {
        Open();
        struct archive_entry* entry = nullptr;
        int status;
        while ((status = archive_read_next_header(m_reader, &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
            ModelArchiveEntry item;
            item.Index = static_cast<int>(m_entries.size());
            item.Path = PathOf(entry);
            // -1 marks an entry that declares no size. It passes the limit test below, and CopyTo
            // then skips its comparisons with the declared size and relies on the two limits
            // alone.
            item.Size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
            item.Type = TypeOf(entry);
            if (item.Size > m_limits.MaxEntryBytes)
                Fail(QStringLiteral("'%1' in '%2' declares %3 bytes, more than a model file may hold").arg(item.Path, m_path).arg(item.Size));
            m_entries.push_back(std::move(item));
            ++m_next;
        }
        if (status != ARCHIVE_EOF) Fail(QStringLiteral("'%1' is not a readable ZIP archive").arg(m_path));
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the reader is
        // freed here.
        Close();
        throw;
    }
}

ModelArchive::~ModelArchive() { Close(); }

void ModelArchive::Open() {
    m_reader = archive_read_new();
    archive_read_support_format_zip(m_reader);
    m_next = 0;
    if (archive_read_open_filename(m_reader, QFile::encodeName(m_path).constData(), 64 * 1024) != ARCHIVE_OK)
        Fail(QStringLiteral("'%1' is not a readable ZIP archive").arg(m_path));
}

void ModelArchive::Close() {
    if (m_reader) archive_read_free(m_reader);
    m_reader = nullptr;
}

void ModelArchive::Fail(const QString& what) const {
    // The detail text belongs to the reader, so Fail has to run before Close.
    const char* detail = m_reader ? archive_error_string(m_reader) : nullptr;
    throw InvalidData(detail ? QStringLiteral("%1: %2.").arg(what, QString::fromLocal8Bit(detail)) : what + u'.');
}

void ModelArchive::SeekTo(int index) {
    // With m_next at 6, asking for entry 5 or 3 reopens the file, while asking for 8 reads headers
    // 6, 7 and 8. Either way the reader ends at the start of the wanted entry's data, with m_next
    // one past its index.
    if (m_next > index) {
        Close();
        Open();
    }
    struct archive_entry* entry = nullptr;
    while (m_next <= index) {
        const int status = archive_read_next_header(m_reader, &entry);
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            Fail(QStringLiteral("Cannot find entry %1 of '%2'").arg(index).arg(m_path));
        ++m_next;
    }
}

void ModelArchive::CopyTo(const ModelArchiveEntry& entry, QFileDevice& out) {
    SeekTo(entry.Index);
    char buffer[64 * 1024];
    int64_t written = 0;
    for (;;) {
        const la_ssize_t read = archive_read_data(m_reader, buffer, sizeof buffer);
        if (read == 0) break;
        if (read < 0) Fail(QStringLiteral("Cannot read '%1' from '%2'").arg(entry.Path, m_path));
        written += read;
        // The total runs over all CopyTo calls on this object and is not reset, so copying one
        // entry twice counts twice.
        m_totalWritten += read;
        // Tested before the write, so the block that passes a limit never reaches `out`. An entry
        // declaring 100,000 bytes that yields two full 65,536-byte blocks throws at 131,072, with
        // only the first block written.
        if ((entry.Size >= 0 && written > entry.Size) || written > m_limits.MaxEntryBytes ||
            m_totalWritten > m_limits.MaxTotalBytes) {
            throw InvalidData(QStringLiteral("'%1' in '%2' unpacks to more than it may (%3 bytes so far).")
                                  .arg(entry.Path, m_path)
                                  .arg(written));
        }
        if (out.write(buffer, read) != read)
            throw Platform::IoError(QStringLiteral("Cannot write '%1': %2").arg(out.fileName(), out.errorString()));
    }
    if (entry.Size >= 0 && written != entry.Size) {
        throw InvalidData(
            QStringLiteral("'%1' in '%2' holds %3 of its %4 bytes.").arg(entry.Path, m_path).arg(written).arg(entry.Size));
    }
}

}  // namespace Lexiwand::Core::Segmentation
