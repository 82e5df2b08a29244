#include "Core/Dictionaries/Engine/IndexCache.h"

#include "Platform/Exceptions.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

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

bool IndexCache::Write(const QString& path, const QByteArray& magic, const std::function<void(QIODevice&)>& body) {
    // QSaveFile writes to a uniquely named sibling and renames it over the target on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    try {
        if (file.write(magic) != magic.size()) throw Platform::IoError(file.errorString());
        WriteInt32(file, kVersion);
        body(file);
    } catch (const Platform::IoError&) {
        file.cancelWriting();
        return false;
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    return file.commit();
}

std::unique_ptr<QIODevice> IndexCache::OpenForReading(const QString& path, const QByteArray& magic) {
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) return nullptr;
    if (file->read(magic.size()) != magic) return nullptr;
    try {
        if (ReadInt32(*file) != kVersion) return nullptr;
    } catch (const Platform::EndOfStream&) {
        return nullptr;
    }
    return file;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
