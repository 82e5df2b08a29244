/*
 * Builds archives on disk through libarchive's streaming writer, which takes one entry at a time:
 * header first, then that entry's data. A small RAII wrapper opens the output and finishes it on
 * destruction, so an archive is complete only once the writing function has returned. Items
 * gathered from a real folder can be passed straight on to be written, while the zero-filled entry
 * bypasses items and streams its data. Failures to open the output or write a header surface as
 * std::runtime_error.
 */
#include "support/TestArchives.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace Lexiwand::Testing {

namespace {

struct Writer {
    archive* a = archive_write_new();
    explicit Writer(const QString& path, ArchiveFormat format) {
        if (format == ArchiveFormat::Zip) {
            archive_write_set_format_zip(a);
            archive_write_set_options(a, "zip:compression=deflate");
        } else {
            archive_write_set_format_7zip(a);
        }
        if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(a));
    }
    // Closing writes what is still pending, including the ZIP central directory, so it has to come
    // before the free.
    ~Writer() {
        archive_write_close(a);
        archive_write_free(a);
    }
    void Header(archive_entry* entry) {
        // libarchive's codes fall as severity rises, so this lets ARCHIVE_WARN pass and throws on
        // ARCHIVE_FAILED and ARCHIVE_FATAL.
        if (archive_write_header(a, entry) < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a));
    }
};

}  // namespace

void WriteArchive(const QString& path, const std::vector<ArchiveItem>& items, ArchiveFormat format) {
    Writer writer(path, format);
    for (const ArchiveItem& item : items) {
        archive_entry* entry = archive_entry_new();
        const QByteArray key = item.Key.toUtf8();
        archive_entry_set_pathname_utf8(entry, key.constData());
        // A fixed time keeps the entries' timestamps the same on every run.
        archive_entry_set_mtime(entry, 1'600'000'000, 0);
        switch (item.Type) {
        case ArchiveItem::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0755);  // the extractor must not keep it
            archive_entry_set_size(entry, item.Content.size());
            break;
        case ArchiveItem::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case ArchiveItem::Kind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, item.Content.constData());
            break;
        case ArchiveItem::Kind::Hardlink:
            // A hard link has no file type of its own: it is a regular entry whose link target is
            // set.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_hardlink(entry, item.Content.constData());
            break;
        }
        writer.Header(entry);
        // For links Content is the target, already stored in the header, so only files have data
        // to write.
        if (item.Type == ArchiveItem::Kind::File && !item.Content.isEmpty())
            archive_write_data(writer.a, item.Content.constData(), size_t(item.Content.size()));
        archive_entry_free(entry);
    }
}

// Folders yield no items, so empty ones vanish, and hidden files are skipped by the filter. With
// prefix "pack", the file a/b.txt under the folder gets the key "pack/a/b.txt". Order follows the
// directory iterator, which does not sort.
std::vector<ArchiveItem> FolderItems(const QString& folder, const QString& prefix) {
    std::vector<ArchiveItem> items;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read test file");
        const QString relative = root.relativeFilePath(path);
        items.push_back({prefix.isEmpty() ? relative : prefix + u'/' + relative, file.readAll()});
    }
    return items;
}

void WriteZeroBomb(const QString& path, const QString& key, qint64 count) {
    Writer writer(path, ArchiveFormat::Zip);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, key.toUtf8().constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, count);
    writer.Header(entry);
    const QByteArray zeros(1 << 20, '\0');
    // The last block is cut to what remains: 2,621,440 bytes go out as 1,048,576 twice, then
    // 524,288.
    for (qint64 done = 0; done < count; done += zeros.size())
        archive_write_data(writer.a, zeros.constData(), size_t(std::min<qint64>(zeros.size(), count - done)));
    archive_entry_free(entry);
}

}  // namespace Lexiwand::Testing
