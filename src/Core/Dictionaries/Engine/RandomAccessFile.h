#pragma once
// A read-only file read by positioned reads (no shared file position), so any number of threads
// may read it at once. The file is closed when the object is destroyed.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace Lexiwand::Core::Dictionaries::Engine {

class RandomAccessFile {
public:
    // Opens `path` for reading. Throws FileNotFound, AccessDenied or IoError naming the path.
    explicit RandomAccessFile(const QString& path);
    ~RandomAccessFile();
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;

    const QString& Path() const { return m_path; }
    // The file's length when it was opened.
    int64_t Size() const { return m_size; }
    // Reads up to `count` bytes at `offset` into `buffer`; returns how many were read (fewer at
    // the end of the file, 0 for an offset at or past it). Throws IoError on a read failure.
    int64_t ReadAt(int64_t offset, char* buffer, int64_t count) const;
    // Up to `count` bytes at `offset`; never more than the file holds there.
    QByteArray ReadAt(int64_t offset, int64_t count) const;
    // The whole file as it was opened.
    QByteArray ReadAll() const { return ReadAt(0, m_size); }

    // Convenience: opens, reads and closes a file.
    static QByteArray ReadWholeFile(const QString& path);
    // A dictionary's resource file (picture, sound, style sheet) whole; nothing when it is larger
    // than ArticleLimits::kMaxResourceLength or cannot be opened as a regular file. Every reader
    // serves folder files through this one.
    static std::optional<QByteArray> ReadResource(const QString& path);
    // Up to `count` bytes from the start of a file.
    static QByteArray ReadHead(const QString& path, int64_t count);

private:
    QString m_path;
    int m_fd = -1;
    int64_t m_size = 0;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
