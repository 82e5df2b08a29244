/*
 * Reads and writes the fields of a headword index cache and frames them with a magic and a
 * version. Fields carry no name or type, so a reader must ask for them in the order and widths in
 * which they were written. A short write becomes IoError, which Write reports as false. A short
 * read becomes EndOfStream, which OpenForReading takes as no usable cache when it happens in the
 * version. Integers are converted to and from little-endian here, so callers see native values.
 */
#include "Core/Dictionaries/Engine/IndexCache.h"

#include "Core/Dictionaries/Engine/MappedFileDevice.h"
#include "Platform/Exceptions.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <sys/stat.h>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
template <typename T>
void WriteLe(QIODevice& device, T value) {
    const T le = qToLittleEndian(value);
    if (device.write(reinterpret_cast<const char*>(&le), sizeof le) != sizeof le)
        throw Platform::IoError(QStringLiteral("Cannot write the index cache: %1").arg(device.errorString()));
}

template <typename T>
T ReadLe(QIODevice& device) {
    T value{};
    if (device.read(reinterpret_cast<char*>(&value), sizeof value) != sizeof value)
        throw Platform::EndOfStream(QStringLiteral("Index cache ends early."));
    return qFromLittleEndian(value);
}
}  // namespace

void IndexCache::WriteInt32(QIODevice& device, int32_t value) { WriteLe(device, value); }
void IndexCache::WriteInt64(QIODevice& device, int64_t value) { WriteLe(device, value); }
int32_t IndexCache::ReadInt32(QIODevice& device) { return ReadLe<int32_t>(device); }
int64_t IndexCache::ReadInt64(QIODevice& device) { return ReadLe<int64_t>(device); }

namespace {
template <typename T>
void WriteArray(QIODevice& device, std::span<const T> values) {
    // The caller's values are read-only, so a copy is converted and then handed to the device in
    // one write.
    std::vector<T> le(values.size());
    for (size_t i = 0; i < values.size(); ++i) le[i] = qToLittleEndian(values[i]);
    const auto bytes = static_cast<qint64>(le.size() * sizeof(T));
    if (device.write(reinterpret_cast<const char*>(le.data()), bytes) != bytes)
        throw Platform::IoError(QStringLiteral("Cannot write the index cache: %1").arg(device.errorString()));
}

// Runs before a buffer is sized from a stored count, so that a damaged count fails before memory
// is taken. A sequential device cannot tell how much is left; it passes here, and the length check
// after the read catches the shortfall.
void EnsureLeft(QIODevice& device, int64_t bytes) {
    if (bytes < 0 || (!device.isSequential() && device.size() - device.pos() < bytes))
        throw Platform::EndOfStream(QStringLiteral("Index cache ends early."));
}

template <typename T>
std::vector<T> ReadArray(QIODevice& device, int64_t count) {
    if (count < 0) throw Platform::InvalidData(QStringLiteral("Index cache holds a negative count."));
    EnsureLeft(device, count * static_cast<int64_t>(sizeof(T)));
    std::vector<T> out(static_cast<size_t>(count));
    const auto bytes = static_cast<qint64>(out.size() * sizeof(T));
    if (device.read(reinterpret_cast<char*>(out.data()), bytes) != bytes)
        throw Platform::EndOfStream(QStringLiteral("Index cache ends early."));
    for (T& v : out) v = qFromLittleEndian(v);
    return out;
}

// Returns -1 when stat fails, which IsNotOlderThan rejects. Seconds and nanoseconds are joined so
// that changes within one second can still be told apart: 5 s and 20 ns give 5,000,000,020.
int64_t ModifiedNanoseconds(const QString& path) {
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}
}  // namespace

void IndexCache::WriteInt32s(QIODevice& device, std::span<const int32_t> values) { WriteArray(device, values); }
void IndexCache::WriteInt64s(QIODevice& device, std::span<const int64_t> values) { WriteArray(device, values); }
std::vector<int32_t> IndexCache::ReadInt32s(QIODevice& device, int64_t count) { return ReadArray<int32_t>(device, count); }
std::vector<int64_t> IndexCache::ReadInt64s(QIODevice& device, int64_t count) { return ReadArray<int64_t>(device, count); }

// The element count is not stored, so the caller must be able to recover it. Both spans need the
// same length, because ReadRanges uses one count for both.
void IndexCache::WriteRanges(QIODevice& device, std::span<const int64_t> offsets, std::span<const int32_t> lengths) {
    WriteInt64s(device, offsets);
    WriteInt32s(device, lengths);
}

void IndexCache::ReadRanges(QIODevice& device, int64_t count, int64_t sourceLength, std::vector<int64_t>& offsets,
                            std::vector<int32_t>& lengths) {
    std::vector<int64_t> readOffsets = ReadInt64s(device, count);
    std::vector<int32_t> readLengths = ReadInt32s(device, count);
    // Subtracting the length from the source length avoids the overflow that adding it to a huge
    // damaged offset could cause. With a source of 100 bytes and a length of 10, offset 90 passes
    // and 91 fails; a length above 100 makes the right side negative, so no offset passes.
    for (size_t i = 0; i < readOffsets.size(); ++i)
        if (readOffsets[i] < 0 || readLengths[i] <= 0 || readOffsets[i] > sourceLength - readLengths[i])
            throw Platform::InvalidData(QStringLiteral("Index cache holds a range outside its source."));
    // Handed over after both arrays are read and checked, so a throw leaves the caller's vectors
    // as they were.
    offsets = std::move(readOffsets);
    lengths = std::move(readLengths);
}

void IndexCache::WriteString(QIODevice& device, std::string_view utf8) {
    char length[5];
    int used = 0;
    auto value = static_cast<uint32_t>(utf8.size());
    // Each byte takes seven bits, lowest first, with the top bit set while more follow: 300
    // becomes 0xAC 0x02. The test comes last so that an empty string still writes one zero byte.
    do {
        length[used++] = static_cast<char>((value & 0x7F) | (value >= 0x80 ? 0x80 : 0));
        value >>= 7;
    } while (value != 0);
    if (device.write(length, used) != used || device.write(utf8.data(), static_cast<qint64>(utf8.size())) != static_cast<qint64>(utf8.size()))
        throw Platform::IoError(QStringLiteral("Cannot write the index cache: %1").arg(device.errorString()));
}

std::string IndexCache::ReadString(QIODevice& device) {
    uint64_t length = 0;
    for (int shift = 0;; shift += 7) {
        // Five bytes use shifts 0 to 28; reaching 35 means the fifth still announced another.
        if (shift >= 35) throw Platform::InvalidData(QStringLiteral("Index cache holds a bad string length."));
        char byte = 0;
        if (!device.getChar(&byte)) throw Platform::EndOfStream(QStringLiteral("Index cache ends early."));
        length |= static_cast<uint64_t>(static_cast<unsigned char>(byte) & 0x7F) << shift;
        if ((static_cast<unsigned char>(byte) & 0x80) == 0) break;
    }
    // Five groups carry 35 bits, so a properly ended length can still be too large.
    if (length > 0x7FFFFFFF) throw Platform::InvalidData(QStringLiteral("Index cache holds a bad string length."));
    EnsureLeft(device, static_cast<int64_t>(length));
    std::string out(static_cast<size_t>(length), '\0');
    if (device.read(out.data(), static_cast<qint64>(length)) != static_cast<qint64>(length))
        throw Platform::EndOfStream(QStringLiteral("Index cache ends early."));
    return out;
}

int32_t IndexCache::ReadCount(QIODevice& device, int64_t elementBytes) {
    const int32_t count = ReadInt32(device);
    if (count < 0) throw Platform::InvalidData(QStringLiteral("Index cache holds a negative count."));
    // For elements of varying size the caller passes their minimum, which makes this a lower
    // bound; the later reads still check their own lengths.
    EnsureLeft(device, count * elementBytes);
    return count;
}

bool IndexCache::IsNotOlderThan(const QString& cachePath, const QString& sourcePath) {
    const int64_t cache = ModifiedNanoseconds(cachePath);
    const int64_t source = ModifiedNanoseconds(sourcePath);
    // Equal times count as fresh. Without the sign tests, the -1 of a missing source would look
    // older than the cache.
    return cache >= 0 && source >= 0 && cache >= source;
}

bool IndexCache::Write(const QString& path, const QByteArray& magic, const std::function<void(QIODevice&)>& body) {
    // QSaveFile writes to a uniquely named sibling and renames it over the target on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    try {
        if (file.write(magic) != magic.size()) throw Platform::IoError(file.errorString());
        WriteInt32(file, kVersion);
        body(file);
    } catch (const Platform::IoError&) {
        // Cancelling discards the temporary file, so an earlier cache under the target name
        // survives.
        file.cancelWriting();
        return false;
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    return file.commit();
}

std::unique_ptr<QIODevice> IndexCache::OpenForReading(const QString& path, const QByteArray& magic) {
    // Mapped rather than read: the headword index and other large arrays are then viewed in place.
    auto file = MappedFileDevice::Open(path);
    if (!file) return nullptr;
    // A file shorter than the magic yields fewer bytes, which compare unequal too.
    if (file->read(magic.size()) != magic) return nullptr;
    try {
        if (ReadInt32(*file) != kVersion) return nullptr;
    } catch (const Platform::EndOfStream&) {
        return nullptr;
    }
    return file;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
