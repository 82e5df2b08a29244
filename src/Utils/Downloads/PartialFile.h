#pragma once
// The on-disk state of one download: the ".partial" file (bytes from offset 0 without gaps) and its
// ".partial.meta" side file, which ties those bytes to one version of the file on the server: the
// validator line, then the complete length when the server told it ("\"abc\"\n1234\n"). The partial file is opened once and locked (flock) for the whole
// download, so a second download of the same target fails at once instead of interleaving writes.
// Not thread-safe: one download thread owns it.

#include <QByteArray>
#include <algorithm>
#include <QString>
#include <cstdint>
#include <optional>

namespace Lexiwand::Utils::Downloads {

class PartialFile {
public:
    // Opens or creates the partial file of `targetPath` and locks it. Throws IoError when another
    // download holds it or it cannot be opened.
    explicit PartialFile(QString targetPath);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    int64_t Length() const;
    // Cuts the file to `offset` bytes and writes from there on.
    void Truncate(int64_t offset);
    void Write(const char* data, int64_t size);
    // Feeds bytes [0, length) to `sink` in chunks (used to hash what an earlier run kept).
    template <typename Sink>
    void ReadPrefix(int64_t length, Sink&& sink) const;

    struct Version {
        QByteArray Validator;                // usable as an If-Range value
        std::optional<int64_t> CompleteLength;  // none: the server did not say
    };
    // The stored version when its validator is usable as an If-Range value (printable ASCII without
    // CR or LF, at most 1 KiB) and a length line, if any, is a plain decimal number. Anything else
    // counts as none.
    std::optional<Version> ReadVersion() const;
    // Stores the version, or removes the side file for none (or an unusable validator).
    void WriteVersion(const std::optional<QByteArray>& validator, std::optional<int64_t> completeLength);
    static bool IsUsableValidator(const QByteArray& value);

    // Empties the partial file and removes the validator: the next attempt starts from zero.
    void Reset();
    // Flushes the bytes to disk, removes the validator and moves the partial file over the target.
    QString CommitToTarget();
    // Removes both files (the lock goes with the descriptor).
    void Discard();

    const QString& TargetPath() const { return m_target; }

private:
    void ReadAt(int64_t offset, char* buffer, int64_t size) const;
    QString m_target;
    QString m_partial;
    QString m_meta;
    int m_fd = -1;
};

template <typename Sink>
void PartialFile::ReadPrefix(int64_t length, Sink&& sink) const {
    QByteArray buffer(81920, Qt::Uninitialized);
    for (int64_t done = 0; done < length;) {
        const int64_t chunk = std::min<int64_t>(buffer.size(), length - done);
        ReadAt(done, buffer.data(), chunk);
        sink(buffer.constData(), chunk);
        done += chunk;
    }
}

}  // namespace Lexiwand::Utils::Downloads
