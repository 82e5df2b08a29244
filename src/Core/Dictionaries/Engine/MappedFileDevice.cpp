#include "Core/Dictionaries/Engine/MappedFileDevice.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Lexiwand::Core::Dictionaries::Engine {

std::unique_ptr<MappedFileDevice> MappedFileDevice::Open(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st{};
    void* address = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        address = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);  // the mapping keeps the file
    if (address == MAP_FAILED) return nullptr;
    const auto length = static_cast<size_t>(st.st_size);
    // Read ahead in the background, as a read of the whole file would have: the first lookups
    // then find the headwords in memory instead of faulting them in one page at a time.
    ::madvise(address, length, MADV_WILLNEED);
    std::shared_ptr<const void> owner(address, [length](const void* p) { ::munmap(const_cast<void*>(p), length); });
    std::unique_ptr<MappedFileDevice> device(
        new MappedFileDevice(std::move(owner), {static_cast<const char*>(address), length}));
    device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return device;
}

MappedFileDevice::MappedFileDevice(std::shared_ptr<const void> owner, std::span<const char> bytes)
    : m_owner(std::move(owner)), m_bytes(bytes) {}

qint64 MappedFileDevice::readData(char* data, qint64 maxSize) {
    const qint64 at = pos();
    const qint64 n = std::clamp<qint64>(size() - at, 0, maxSize);
    if (n > 0) std::memcpy(data, m_bytes.data() + at, static_cast<size_t>(n));
    return n;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
