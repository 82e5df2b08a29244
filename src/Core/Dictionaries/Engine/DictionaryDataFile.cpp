#include "Core/Dictionaries/Engine/DictionaryDataFile.h"

#include "Core/Dictionaries/Engine/ByteReader.h"
#include "Core/Dictionaries/Engine/Inflate.h"
#include "Platform/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
constexpr uint8_t kFlagHcrc = 2, kFlagExtra = 4, kFlagName = 8, kFlagComment = 16;

// Position after a zero-terminated header string starting at `position` (or the file end).
int64_t SkipZeroTerminated(const RandomAccessFile& file, int64_t position) {
    char buffer[256];
    for (;;) {
        const int64_t n = file.ReadAt(position, buffer, sizeof buffer);
        if (n <= 0) return position;
        const void* zero = std::memchr(buffer, 0, static_cast<size_t>(n));
        if (zero) return position + (static_cast<const char*>(zero) - buffer) + 1;
        position += n;
    }
}
}  // namespace

DictionaryDataFile::DictionaryDataFile(const QString& path) : m_file(path) {
    const QByteArray magic = m_file.ReadAt(0, 2);
    if (!Inflate::IsGzip(magic)) return;
    if (auto table = ReadChunkTable(m_file)) {
        m_mode = Mode::Dictzip;
        m_table = std::move(*table);
        return;
    }
    m_whole = Inflate::Gunzip(m_file.ReadAll(), path, Inflate::kMaxWholeLength);
    m_mode = Mode::Whole;
}

std::optional<DictionaryDataFile::ChunkTable> DictionaryDataFile::ReadChunkTable(const RandomAccessFile& file) {
    const QByteArray header = file.ReadAt(0, 12);
    if (header.size() != 12) return std::nullopt;
    const auto flags = static_cast<uint8_t>(header[3]);
    if (static_cast<uint8_t>(header[2]) != 8 || !(flags & kFlagExtra)) return std::nullopt;
    const uint16_t extraLength = static_cast<uint8_t>(header[10]) | (static_cast<uint8_t>(header[11]) << 8);
    const QByteArray extra = file.ReadAt(12, extraLength);
    if (extra.size() != extraLength) return std::nullopt;

    std::optional<std::span<const char>> random;
    ByteReader fields(extra);
    while (fields.Remaining() >= 4) {
        const uint8_t si1 = *fields.TryU8(), si2 = *fields.TryU8();
        const uint16_t length = *fields.TryU16LE();
        const auto data = fields.TryBytes(length);
        if (!data) return std::nullopt;
        if (si1 == 'R' && si2 == 'A' && length > 5) {
            random = data;
            break;
        }
    }
    if (!random) return std::nullopt;

    int64_t position = 12 + extraLength;
    if (flags & kFlagName) position = SkipZeroTerminated(file, position);
    if (flags & kFlagComment) position = SkipZeroTerminated(file, position);
    if (flags & kFlagHcrc) position += 2;

    ByteReader ra(*random);
    ra.TryU16LE();  // version
    const uint16_t chunkLength = *ra.TryU16LE();
    const uint16_t chunkCount = *ra.TryU16LE();
    if (chunkLength == 0 || ra.Remaining() < 2u * chunkCount) return std::nullopt;

    ChunkTable table;
    table.chunkLength = chunkLength;
    table.offsets.reserve(chunkCount + 1u);
    table.offsets.push_back(position);
    for (uint16_t i = 0; i < chunkCount; ++i) table.offsets.push_back(table.offsets.back() + *ra.TryU16LE());

    const QByteArray trailer = file.ReadAt(file.Size() - 4, 4);
    if (file.Size() < 4 || trailer.size() != 4) return std::nullopt;
    ByteReader size(trailer);
    table.totalLength = *size.TryU32LE();
    return table;
}

int64_t DictionaryDataFile::Length() const {
    switch (m_mode) {
        case Mode::Whole: return m_whole.size();
        case Mode::Dictzip: return m_table.totalLength;
        case Mode::Plain: break;
    }
    return m_file.Size();
}

QByteArray DictionaryDataFile::Read(int64_t offset, int32_t count) const {
    if (offset < 0 || count <= 0 || count > kMaxEntryLength) return {};
    switch (m_mode) {
        case Mode::Whole:
            if (offset > m_whole.size() - count) return {};
            return m_whole.mid(static_cast<qsizetype>(offset), count);
        case Mode::Plain: {
            QByteArray bytes = m_file.ReadAt(offset, count);
            return bytes.size() == count ? bytes : QByteArray();
        }
        case Mode::Dictzip: break;
    }
    if (offset > m_table.totalLength - count) return {};
    QByteArray result;
    const int64_t chunkLength = m_table.chunkLength;
    // The trailer's total may claim more than the chunk table covers; reserve only what can come.
    const int64_t covered = static_cast<int64_t>(m_table.offsets.size() - 1) * chunkLength;
    result.reserve(static_cast<qsizetype>(std::clamp<int64_t>(covered - offset, 0, count)));
    int64_t chunk = offset / chunkLength;
    int64_t from = offset - chunk * chunkLength;
    while (result.size() < count) {
        // The first chunk only as far as this read needs; later ones whole, as the next read
        // probably continues there.
        const int64_t needed = result.isEmpty() ? from + (count - result.size()) : chunkLength;
        const QByteArray bytes = Chunk(chunk, needed);
        const int64_t take = std::min<int64_t>(count - result.size(), bytes.size() - from);
        if (take <= 0) break;
        result.append(bytes.constData() + from, static_cast<qsizetype>(take));
        ++chunk;
        from = 0;
    }
    return result.size() == count ? result : QByteArray();
}

QByteArray DictionaryDataFile::Chunk(int64_t index, int64_t needed) const {
    {
        std::lock_guard lock(m_lock);
        for (CachedChunk& cached : m_cache)
            if (cached.index == index) {
                if (cached.bytes.size() >= needed) {
                    cached.lastUse = ++m_uses;
                    return cached.bytes;  // shared, never modified: callers copy from it
                }
                // A second visit to a partly inflated chunk inflates it whole.
                needed = m_table.chunkLength;
                break;
            }
    }
    // Inflated without the lock, so other threads' reads go on meanwhile. Two threads wanting the
    // same chunk may both inflate it; the cache keeps one copy.
    QByteArray chunk = InflateChunk(index, needed);
    QByteArray evicted;  // freed after the lock is let go: freeing may wait for the allocator
    std::lock_guard lock(m_lock);
    CachedChunk* slot = &m_cache.front();
    for (CachedChunk& cached : m_cache) {
        if (cached.index == index) {
            slot = &cached;
            break;
        }
        if (cached.lastUse < slot->lastUse) slot = &cached;
    }
    if (slot->index != index || slot->bytes.size() < chunk.size()) {
        evicted.swap(slot->bytes);
        *slot = {index, chunk, ++m_uses};
        // A buffer nobody else holds serves the next inflate: no allocator traffic, and no thread
        // freeing what another thread allocated (which makes threads wait for each other).
        if (evicted.isDetached() && m_spare.size() < kCachedChunks / 2) m_spare.push_back(std::move(evicted));
    }
    return chunk;
}

QByteArray DictionaryDataFile::SpareBuffer() const {
    {
        std::lock_guard lock(m_lock);
        if (!m_spare.empty()) {
            QByteArray buffer = std::move(m_spare.back());
            m_spare.pop_back();
            return buffer;
        }
    }
    QByteArray buffer;
    buffer.reserve(m_table.chunkLength);
    return buffer;
}

QByteArray DictionaryDataFile::InflateChunk(int64_t index, int64_t needed) const {
    // A total length beyond the table (a damaged trailer, or a file of several gzip members) leaves
    // chunks the table does not describe: those ranges cannot be served.
    if (index < 0 || index + 1 >= static_cast<int64_t>(m_table.offsets.size())) return {};
    const int64_t start = m_table.offsets[static_cast<size_t>(index)];
    const int64_t end = m_table.offsets[static_cast<size_t>(index) + 1];
    // Compressed sizes are 16-bit, so one small buffer per thread holds any chunk.
    thread_local std::vector<char> compressed;
    compressed.resize(static_cast<size_t>(end - start));
    const int64_t got = m_file.ReadAt(start, compressed.data(), end - start);
    const int64_t length = std::min<int64_t>(m_table.chunkLength, m_table.totalLength - index * m_table.chunkLength);
    if (length <= 0) return {};
    QByteArray chunk = SpareBuffer();
    const std::span<const char> input(compressed.data(), static_cast<size_t>(got));
    // zlib stops where the read ends; libdeflate inflates the whole chunk, two to three times as
    // fast. The whole chunk with libdeflate costs about as much as zlib's first third of it.
    if (needed * kWholeChunkDivisor >= length) {
        chunk.resize(static_cast<qsizetype>(length));
        const size_t made =
            Inflate::RawWhole(input, std::span<char>(chunk.data(), static_cast<size_t>(chunk.size())), m_file.Path());
        if (static_cast<int64_t>(made) < length)
            throw Platform::EndOfStream(QStringLiteral("Compressed data in '%1' ends early.").arg(m_file.Path()));
    } else {
        chunk.resize(static_cast<qsizetype>(std::max<int64_t>(needed, 0)));
        Inflate::RawExact(input, std::span<char>(chunk.data(), static_cast<size_t>(chunk.size())), m_file.Path());
    }
    m_inflated.fetch_add(1, std::memory_order_relaxed);
    return chunk;
}

int64_t DictionaryDataFile::ChunksInflated() const { return m_inflated.load(std::memory_order_relaxed); }

}  // namespace Lexiwand::Core::Dictionaries::Engine
