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
#include <span>
#include <string>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class IndexCache {
public:
    static constexpr int32_t kVersion = 1;

    // Writes magic, version, then what `body` writes, atomically to `path`. Returns false (and
    // leaves any earlier cache in place) when writing fails; I/O failures are swallowed because a
    // cache is only an optimisation. Failures other than I/O errors propagate.
    static bool Write(const QString& path, const QByteArray& magic, const std::function<void(QIODevice&)>& body);

    // Opens the cache, mapped read-only (a MappedFileDevice), positioned after its header, or
    // returns null when the file is missing, empty, unreadable, or starts with another magic or
    // version.
    static std::unique_ptr<QIODevice> OpenForReading(const QString& path, const QByteArray& magic);

    // Little-endian fields for the body. Read… throw EndOfStream when the device ends first;
    // Write… throw IoError when the device refuses the bytes.
    static void WriteInt32(QIODevice& device, int32_t value);
    static void WriteInt64(QIODevice& device, int64_t value);
    static int32_t ReadInt32(QIODevice& device);
    static int64_t ReadInt64(QIODevice& device);

    // Whole arrays, no count written. Reading throws EndOfStream before allocating when the device
    // holds fewer bytes than `count` elements need, so a damaged count costs nothing.
    static void WriteInt32s(QIODevice& device, std::span<const int32_t> values);
    static void WriteInt64s(QIODevice& device, std::span<const int64_t> values);
    static std::vector<int32_t> ReadInt32s(QIODevice& device, int64_t count);
    static std::vector<int64_t> ReadInt64s(QIODevice& device, int64_t count);

    // Per-entry byte ranges of a source: `count` offsets, then `count` lengths. Reading throws
    // InvalidData unless every range is non-empty and lies inside the first `sourceLength` bytes.
    static void WriteRanges(QIODevice& device, std::span<const int64_t> offsets, std::span<const int32_t> lengths);
    static void ReadRanges(QIODevice& device, int64_t count, int64_t sourceLength, std::vector<int64_t>& offsets,
                           std::vector<int32_t>& lengths);

    // A string: its UTF-8 length as an unsigned base-128 integer (low group first, at most five
    // bytes), then the bytes. Reading throws InvalidData for a bad length and EndOfStream when the
    // bytes are not all there.
    static void WriteString(QIODevice& device, std::string_view utf8);
    static std::string ReadString(QIODevice& device);

    // A count read from the cache that `elementBytes`-byte elements follow: InvalidData unless it
    // is non-negative and that many elements fit in the bytes left.
    static int32_t ReadCount(QIODevice& device, int64_t elementBytes);

    // True when the cache was written no earlier than the source was last changed, so that an edit
    // that keeps the source's length still makes the cache stale. False when either is missing.
    static bool IsNotOlderThan(const QString& cachePath, const QString& sourcePath);
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
