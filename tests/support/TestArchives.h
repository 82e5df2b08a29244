#pragma once
// Writes small ZIP and 7z archives with libarchive's writer for tests: any key (also hostile ones
// such as "../x" or "/etc/x"), links and folders, or a whole folder of real files.

#include <QByteArray>
#include <QString>

#include <vector>

namespace Lexiwand::Testing {

struct ArchiveItem {
    enum class Kind { File, Folder, Symlink, Hardlink };
    QString Key;
    QByteArray Content;  // the data of a file, the target of a link
    Kind Type = Kind::File;
};

enum class ArchiveFormat { Zip, SevenZip };

// Writes `items` in order into `path`; deflate for ZIP, LZMA for 7z.
void WriteArchive(const QString& path, const std::vector<ArchiveItem>& items, ArchiveFormat format = ArchiveFormat::Zip);
// The files of `folder`, recursively, as items keyed "prefix/relative path" (prefix may be empty).
std::vector<ArchiveItem> FolderItems(const QString& folder, const QString& prefix);
// `count` bytes of zeros written as one entry, streamed (never held in memory).
void WriteZeroBomb(const QString& path, const QString& key, qint64 count);

}  // namespace Lexiwand::Testing
