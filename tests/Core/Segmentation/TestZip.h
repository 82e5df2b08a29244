/*
 * Builds an archive through libarchive, one entry per item in the given order, with the contents
 * stored uncompressed. An item is a symbolic link, a file with its bytes in memory or a file
 * streamed from disk. Folders exist only as parts of the paths, and failing to open the archive or
 * a source throws.
 */
#pragma once
// Writes small ZIP archives for tests, with plain files, folders and symbolic links.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <archive.h>
#include <archive_entry.h>
#include <stdexcept>
#include <vector>

namespace Lexiwand::Testing {

struct ZipItem {
    QString Path;
    QByteArray Content;      // file content, or the link target
    bool IsSymlink = false;
    QString SourceFile = {};  // when set, the file's content comes from here (streamed)
};

inline void WriteZip(const QString& zipPath, const std::vector<ZipItem>& items) {
    struct archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    archive_write_zip_set_compression_store(zip);
    if (archive_write_open_filename(zip, QFile::encodeName(zipPath).constData()) != ARCHIVE_OK)
        throw std::runtime_error("cannot create the test archive");
    for (const ZipItem& item : items) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, item.Path.toUtf8().constData());
        if (item.IsSymlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, item.Content.constData());
            // A link has no data of its own; its target travels with the entry's header.
            archive_entry_set_size(entry, 0);
            archive_write_header(zip, entry);
        } else {
            QFile source(item.SourceFile);
            if (!item.SourceFile.isEmpty() && !source.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read a test archive source");
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The size must be known before the header goes out, since libarchive cuts off data
            // beyond the declared size.
            archive_entry_set_size(entry, item.SourceFile.isEmpty() ? item.Content.size() : source.size());
            archive_write_header(zip, entry);
            if (item.SourceFile.isEmpty()) {
                archive_write_data(zip, item.Content.constData(), item.Content.size());
            } else {
                while (!source.atEnd()) {
                    // Chunks of 1 MiB (1,048,576 bytes) keep a large source from sitting in memory
                    // whole.
                    const QByteArray chunk = source.read(1 << 20);
                    archive_write_data(zip, chunk.constData(), chunk.size());
                }
            }
        }
        archive_entry_free(entry);
    }
    // Closing writes the ZIP's central directory, without which readers can't list the entries.
    archive_write_close(zip);
    archive_write_free(zip);
}

}  // namespace Lexiwand::Testing
