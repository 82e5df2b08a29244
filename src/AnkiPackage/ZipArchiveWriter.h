#pragma once
// Writes a ZIP archive (deflated entries at the archive's root) onto a caller's stream, one entry
// at a time. File entries are streamed in chunks, so memory does not depend on their size.
// Used by one thread at a time; the stream must not be used by anyone else meanwhile.

#include "Platform/CancellationToken.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

class QIODevice;
struct archive;

namespace Lexiwand::AnkiPackage {

class ZipArchiveWriter {
public:
    // Starts an archive on stream, which stays open and owned by the caller. Throws IoError.
    explicit ZipArchiveWriter(QIODevice& stream);
    // An archive that was not finished is abandoned: its central directory is never written, so
    // what reached the stream is no readable ZIP.
    ~ZipArchiveWriter();
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

    // Adds the file at path as entryName with the file's modification time. Throws FileNotFound
    // when it is missing, IoError when it cannot be read or the stream written, OperationCanceled
    // when token is cancelled while the file is copied.
    void AddFile(const QString& entryName, const QString& path, const Platform::CancellationToken& token = {});
    // Adds data as entryName.
    void AddData(const QString& entryName, const QByteArray& data, const QDateTime& modified);
    // Writes the central directory. Throws IoError. Nothing can be added afterwards.
    void Finish();

private:
    struct Sink;
    void WriteHeader(const QString& entryName, int64_t size, int64_t modifiedSeconds);
    void WriteData(const char* data, size_t size);
    [[noreturn]] void Fail(const QString& what) const;

    std::unique_ptr<Sink> m_sink;
    archive* m_archive = nullptr;
    bool m_finished = false;
};

}  // namespace Lexiwand::AnkiPackage
