/*
 * Turns each ELF object that the dynamic linker reports, and that has a file, into a DebugImage
 * with its path, address range and GNU build id. List passes a Collection through dl_iterate_phdr
 * to Collect, which reads the object's program headers and hands note segments to BuildIdIn.
 * Headers and notes are read from mapped memory, not from the files.
 */
#include "Utils/CrashReporting/LoadedImages.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <elf.h>
#include <link.h>

namespace Lexiwand::Utils::CrashReporting {

namespace {
constexpr size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// The descriptor of the NT_GNU_BUILD_ID note in a mapped PT_NOTE segment, if it has one.
QByteArray BuildIdIn(const char* notes, size_t size) {
    size_t at = 0;
    while (at + sizeof(ElfW(Nhdr)) <= size) {
        const auto* header = reinterpret_cast<const ElfW(Nhdr)*>(notes + at);
        const size_t nameAt = at + sizeof(ElfW(Nhdr));
        const size_t descAt = nameAt + Align4(header->n_namesz);
        // Name and descriptor are each padded to 4 bytes: a 12-byte header, "GNU" with its null
        // and a 20-byte id end at 36.
        const size_t next = descAt + Align4(header->n_descsz);
        // Ends the walk at a note that runs past the segment, before its name or descriptor is
        // read.
        if (next > size || next <= at) break;
        if (header->n_type == NT_GNU_BUILD_ID && header->n_namesz == 4 && std::memcmp(notes + nameAt, "GNU", 4) == 0)
            return QByteArray(notes + descAt, static_cast<qsizetype>(header->n_descsz));
        at = next;
    }
    return {};
}

struct Collection {
    std::vector<DebugImage> images;
    bool first = true;
};

int Collect(dl_phdr_info* info, size_t, void* data) {
    auto* collection = static_cast<Collection*>(data);
    auto* images = &collection->images;
    DebugImage image;
    // The flag is cleared before the early returns, so a later object is never taken for the
    // program.
    const bool isProgram = std::exchange(collection->first, false);
    image.CodeFile = isProgram ? QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()
                               : QFile::decodeName(info->dlpi_name ? info->dlpi_name : "");
    if (image.CodeFile.isEmpty() || !QFileInfo(image.CodeFile).isAbsolute()) return 0;  // the vDSO has no file
    ElfW(Addr) low = ~ElfW(Addr){0}, high = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD) {
            low = std::min(low, segment.p_vaddr);
            high = std::max(high, segment.p_vaddr + segment.p_memsz);
        } else if (segment.p_type == PT_NOTE && image.BuildId.isEmpty()) {
            image.BuildId = BuildIdIn(reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr), segment.p_memsz);
        }
    }
    if (high <= low) return 0;
    // Segment addresses are relative to the load base: a fixed-address program may have base 0 and
    // low 0x400000, a position-independent one usually has low 0.
    image.ImageAddr = info->dlpi_addr + low;
    image.ImageSize = high - low;
    images->push_back(std::move(image));
    return 0;
}
}  // namespace

std::vector<DebugImage> LoadedImages::List() {
    // The first object dl_iterate_phdr reports is the program itself.
    Collection collection;
    ::dl_iterate_phdr(Collect, &collection);
    // A member of a local is not moved implicitly; without std::move the vector would be copied.
    return std::move(collection.images);
}

}  // namespace Lexiwand::Utils::CrashReporting
