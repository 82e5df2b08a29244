#include "Core/Dictionaries/Engine/StarDictIndexCache.h"

#include "Core/Dictionaries/Engine/IndexCache.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>
#include <QtEndian>

#include <sys/stat.h>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
const QByteArray kMagic = QByteArrayLiteral("SDIX");
constexpr int32_t kMaxDescription = 1 << 16;

template <typename T>
bool ReadArray(QIODevice& device, std::vector<T>& out, size_t count) {
    out.resize(count);
    const auto bytes = static_cast<qint64>(count * sizeof(T));
    if (device.read(reinterpret_cast<char*>(out.data()), bytes) != bytes) return false;
    for (T& v : out) v = qFromLittleEndian(v);
    return true;
}

template <typename T>
void WriteArray(QIODevice& device, const std::vector<T>& values) {
    std::vector<T> le(values.size());
    for (size_t i = 0; i < values.size(); ++i) le[i] = qToLittleEndian(values[i]);
    const auto bytes = static_cast<qint64>(le.size() * sizeof(T));
    if (device.write(reinterpret_cast<const char*>(le.data()), bytes) != bytes)
        throw Platform::IoError(QStringLiteral("Cannot write the index cache: %1").arg(device.errorString()));
}
}  // namespace

QByteArray StarDictIndexCache::Describe(const QStringList& sourceFiles, bool offsets64) {
    QByteArray description(offsets64 ? "64" : "32");
    for (const QString& path : sourceFiles) {
        struct stat st{};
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
        if (length != description.size() || length > kMaxDescription || device->read(length) != description)
            return std::nullopt;
        Entries entries{HeadwordIndex::ReadFrom(*device), {}, {}};
        // The index was read from bytes actually present, so its count bounds these arrays.
        const auto count = static_cast<size_t>(entries.index.Count());
        if (IndexCache::ReadInt32(*device) != entries.index.Count() || !ReadArray(*device, entries.offsets, count) ||
            !ReadArray(*device, entries.sizes, count))
            return std::nullopt;
        return entries;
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
        WriteArray(device, entries.offsets);
        WriteArray(device, entries.sizes);
    });
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
