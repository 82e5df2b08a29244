#pragma once
// Index cache files that readers keep beside their source dictionaries: little-endian binary
// files that begin with a four-byte ASCII magic and the 32-bit version 1, followed by whatever the
// reader stores (normally a description of the source, then a HeadwordIndex and its own arrays).
//
// A cache is written under a unique temporary name in the same folder and renamed over the target,
// so two opens of one dictionary racing to write it never leave a torn file. Thread-safe (no
// shared state).

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace Lexiwand::Core::Dictionaries::Engine {

class IndexCache {
public:
    static constexpr int32_t kVersion = 1;

    // Writes magic, version, then what `body` writes, atomically to `path`. Returns false (and
    // leaves any earlier cache in place) when writing fails; I/O failures are swallowed because a
    // cache is only an optimisation. Failures other than I/O errors propagate.
    static bool Write(const QString& path, const QByteArray& magic, const std::function<void(QIODevice&)>& body);

    // Opens the cache positioned after its header, or returns null when the file is missing,
    // unreadable, or starts with another magic or version.
    static std::unique_ptr<QIODevice> OpenForReading(const QString& path, const QByteArray& magic);

    // Little-endian fields for the body. Read… throw EndOfStream when the device ends first;
    // Write… throw IoError when the device refuses the bytes.
    static void WriteInt32(QIODevice& device, int32_t value);
    static void WriteInt64(QIODevice& device, int64_t value);
    static int32_t ReadInt32(QIODevice& device);
    static int64_t ReadInt64(QIODevice& device);
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
