/*
 * Keeps a built dictionary index in a file that later opens map instead of rebuilding. Describe
 * condenses the state of the source files into one byte string. Save writes that string ahead of
 * the data, and Load accepts a file only when the string stored there equals the one passed in.
 * Save and Load must go through the fields in one order: description length, description, headword
 * index, entry count, offsets, sizes.
 */
#include "Core/Dictionaries/Engine/StarDictIndexCache.h"

#include "Core/Dictionaries/Engine/IndexCache.h"
#include "Core/Dictionaries/Engine/MappedFileDevice.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>
#include <QtEndian>

#include <sys/stat.h>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
const QByteArray kMagic = QByteArrayLiteral("SDIX");
constexpr int32_t kMaxDescription = 1 << 16;

// `count` elements viewed in place in the mapped cache, or nothing when the file holds fewer.
template <typename T>
std::optional<CacheArray<T>> ViewArray(QIODevice& device, size_t count) {
    auto* mapped = dynamic_cast<MappedFileDevice*>(&device);
    // Three entries need 24 bytes for 64-bit offsets, then 12 for 32-bit sizes.
    const auto bytes = static_cast<qint64>(count * sizeof(T));
    if (!mapped || device.size() - device.pos() < bytes) return std::nullopt;
    CacheArray<T> array(mapped->Bytes().data() + device.pos(), count, mapped->Owner());
    // Making the view reads nothing from the device, so the position is moved by hand; otherwise
    // the next array would start on top of this one.
    device.seek(device.pos() + bytes);
    return array;
}

void WriteBytes(QIODevice& device, std::span<const char> bytes) {
    if (device.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        throw Platform::IoError(QStringLiteral("Cannot write the index cache: %1").arg(device.errorString()));
}
}  // namespace

QByteArray StarDictIndexCache::Describe(const QStringList& sourceFiles, bool offsets64) {
    QByteArray description(offsets64 ? "64" : "32");
    for (const QString& path : sourceFiles) {
        struct stat st{};
        // One file that cannot be examined discards the whole description, so Load and Save both
        // do nothing for that set of files.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
        const int64_t modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        description += '\n' + QFileInfo(path).fileName().toUtf8() + '\t' + QByteArray::number(static_cast<qint64>(st.st_size)) +
                       '\t' + QByteArray::number(static_cast<qint64>(modified)) + '\t' + QByteArray::number(static_cast<quint64>(st.st_ino));
    }
    return description;
}

std::optional<StarDictIndexCache::Entries> StarDictIndexCache::Load(const QString& cachePath, const QByteArray& description) {
    if (description.isEmpty()) return std::nullopt;
    const auto device = IndexCache::OpenForReading(cachePath, kMagic);
    if (!device) return std::nullopt;
    try {
        const int32_t length = IndexCache::ReadInt32(*device);
        // The lengths are compared before the read, so a damaged length is never used as a read
        // size.
        if (length != description.size() || length > kMaxDescription || device->read(length) != description)
            return std::nullopt;
        HeadwordIndex index = HeadwordIndex::ReadFrom(*device);
        const auto count = static_cast<size_t>(index.Count());
        // The count is stored again after the index. A mismatch means that the arrays behind it do
        // not belong to this index.
        if (IndexCache::ReadInt32(*device) != index.Count()) return std::nullopt;
        auto offsets = ViewArray<uint64_t>(*device, count);
        auto sizes = ViewArray<int32_t>(*device, count);
        if (!offsets || !sizes) return std::nullopt;
        return Entries{std::move(index), std::move(*offsets), std::move(*sizes)};
    } catch (const Platform::Exception&) {
        return std::nullopt;  // damaged: rebuilt from the source
    }
}

void StarDictIndexCache::Save(const QString& cachePath, const QByteArray& description, const Entries& entries) {
    if (description.isEmpty()) return;
    IndexCache::Write(cachePath, kMagic, [&](QIODevice& device) {
        IndexCache::WriteInt32(device, static_cast<int32_t>(description.size()));
        if (device.write(description) != description.size())
            throw Platform::IoError(QStringLiteral("Cannot write the index cache: %1").arg(device.errorString()));
        entries.index.WriteTo(device);
        IndexCache::WriteInt32(device, entries.index.Count());
        WriteBytes(device, entries.offsets.Bytes());
        WriteBytes(device, entries.sizes.Bytes());
    });
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
