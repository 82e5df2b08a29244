#pragma once
// Random access to a dictionary data file by uncompressed offset, whatever its compression: a
// plain file, a gzip file (inflated whole at open, up to Inflate::kMaxWholeLength) or a dictzip
// file (gzip with a chunk table, inflated one chunk at a time). Any number of threads may call
// Read at once: chunks are inflated outside the lock, which guards only a small cache of the most
// recently used chunks, so lookups of one dictionary run in parallel. Inflating dominates the
// cost of a random lookup: a read that ends early in its first chunk inflates that chunk only as
// far as it needs (zlib); any other chunk is inflated whole in one pass (libdeflate, faster).
//
// One read serves at most kMaxEntryLength bytes: far more than any real entry, and a damaged or
// hostile index claiming a larger one costs nothing instead of gigabytes.

#include "Core/Dictionaries/Engine/RandomAccessFile.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class DictionaryDataFile {
public:
    enum class Mode { Plain, Whole, Dictzip };

    // The largest entry a read serves; a larger one is treated like a range beyond the end.
    static constexpr int32_t kMaxEntryLength = 16 << 20;
    // Chunks kept inflated (dictzip): enough that threads reading different entries do not evict
    // each other's chunk at once, and that a small dictionary (tens of chunks) is inflated once
    // rather than per lookup; at most about 2 MB with dictzip's usual 58 KB chunks.
    static constexpr size_t kCachedChunks = 32;
    // A chunk is inflated whole when a read needs at least 1/kWholeChunkDivisor of it.
    static constexpr int64_t kWholeChunkDivisor = 3;

    // Opens `path` and decides the mode. Throws the file errors of RandomAccessFile; a damaged
    // ordinary gzip file throws InvalidData or EndOfStream while it is inflated.
    explicit DictionaryDataFile(const QString& path);

    Mode DataMode() const { return m_mode; }
    // Uncompressed length: the in-memory data, the dictzip trailer's total, or the file length.
    int64_t Length() const;

    // Exactly `count` bytes at uncompressed `offset`, or an empty array when the range cannot be
    // served (negative offset, non-positive count or one above kMaxEntryLength, beyond the end).
    // A damaged dictzip chunk throws InvalidData or EndOfStream.
    QByteArray Read(int64_t offset, int32_t count) const;

    // Number of chunks inflated so far (dictzip only); lets tests see the chunk cache work.
    int64_t ChunksInflated() const;

private:
    struct ChunkTable {
        uint32_t chunkLength = 0;
        std::vector<int64_t> offsets;  // count + 1 file offsets
        int64_t totalLength = 0;
    };
    static std::optional<ChunkTable> ReadChunkTable(const RandomAccessFile& file);
    struct CachedChunk {
        int64_t index = -1;
        QByteArray bytes;  // the whole chunk, or a prefix of it
        uint64_t lastUse = 0;
    };
    // At least the first `needed` bytes of chunk `index` (the whole chunk when `needed` is larger).
    QByteArray Chunk(int64_t index, int64_t needed) const;
    QByteArray InflateChunk(int64_t index, int64_t needed) const;
    // A buffer for an inflated chunk: one the cache let go of, or a new one.
    QByteArray SpareBuffer() const;

    RandomAccessFile m_file;
    Mode m_mode = Mode::Plain;
    QByteArray m_whole;
    ChunkTable m_table;
    mutable std::mutex m_lock;  // guards m_cache, m_uses and m_spare
    mutable std::array<CachedChunk, kCachedChunks> m_cache;
    mutable std::vector<QByteArray> m_spare;  // unshared buffers of evicted chunks
    mutable uint64_t m_uses = 0;
    mutable std::atomic<int64_t> m_inflated{0};
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
