#pragma once
// A whole file mapped read-only and read through QIODevice, so that cache loaders keep their
// field-by-field reading while the large arrays of a cache are viewed in place (CacheArray,
// HeadwordIndex::ReadFrom) instead of copied. The mapping outlives the device for as long as a
// view holds Owner(). Index caches are replaced by rename, never rewritten in place, so a mapped
// cache keeps its bytes even when a newer one is written meanwhile.
// One thread uses a device; the mapping itself is immutable and may be shared across threads.

#include <QIODevice>
#include <QString>

#include <memory>
#include <span>

namespace Lexiwand::Core::Dictionaries::Engine {

class MappedFileDevice : public QIODevice {
public:
    // The file mapped and opened for reading at position 0, or null when it is missing, empty or
    // cannot be mapped.
    static std::unique_ptr<MappedFileDevice> Open(const QString& path);

    bool isSequential() const override { return false; }
    qint64 size() const override { return static_cast<qint64>(m_bytes.size()); }

    // The whole mapped file and what keeps it mapped.
    std::span<const char> Bytes() const { return m_bytes; }
    const std::shared_ptr<const void>& Owner() const { return m_owner; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    MappedFileDevice(std::shared_ptr<const void> owner, std::span<const char> bytes);

    std::shared_ptr<const void> m_owner;
    std::span<const char> m_bytes;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
