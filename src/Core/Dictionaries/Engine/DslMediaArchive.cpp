/*
 * Looks members up by name and inflates one on request. The constructor walks the archive's
 * directory once and fills two name tables, which do not change afterwards, so Read can search
 * them without the lock. ReadAt then moves the shared ZIP handle to the recorded position and
 * reads the member in pieces while holding the lock.
 */
#include "Core/Dictionaries/Engine/DslMediaArchive.h"

#include "Platform/Exceptions.h"

#include <QStringDecoder>

#include <minizip/unzip.h>
#include <unicode/ucnv.h>

#include <algorithm>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
// Member names are UTF-8 when they decode as such (whatever the flag says: many archivers set
// none), else the DOS code page the format defaults to.
QString DecodeName(const QByteArray& raw) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8.decode(raw);
    if (!utf8.hasError()) return name;
    UErrorCode status = U_ZERO_ERROR;
    // Twice the byte count plus one leaves room for the converted name. If the converter cannot be
    // opened or fails, Latin-1 still gives one character per byte.
    std::u16string out(static_cast<size_t>(raw.size()) * 2 + 1, u'\0');
    UConverter* converter = ucnv_open("IBM437", &status);
    if (U_FAILURE(status)) return QString::fromLatin1(raw);
    const int32_t written = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()), raw.constData(),
                                          static_cast<int32_t>(raw.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status)) return QString::fromLatin1(raw);
    return QString::fromUtf16(out.data(), written);
}
}  // namespace

DslMediaArchive::DslMediaArchive(const QString& path, int64_t maxMemberLength) : m_maxMemberLength(maxMemberLength) {
    const QByteArray local = path.toLocal8Bit();
    m_zip = unzOpen64(local.constData());
    if (!m_zip) throw Platform::InvalidData(QStringLiteral("'%1' is not a readable ZIP archive.").arg(path));
    unzFile zip = m_zip;
    // An error in the directory ends the walk without throwing; the members recorded so far stay
    // available.
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[4096];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        unz64_file_pos position{};
        if (unzGetFilePos64(zip, &position) != UNZ_OK) break;
        // The stored name can be longer than the buffer, so the length is cut to what was really
        // copied.
        const auto length = static_cast<qsizetype>(std::min<uLong>(info.size_filename, sizeof name));
        const QString decoded = DecodeName(QByteArray(name, length));
        const Position at{position.pos_in_zip_directory, position.num_of_file};
        // The first member of a name wins in both tables. "Pic.JPG" and "pic.jpg" each keep their
        // exact entry but share "PIC.JPG", which leads to the earlier one.
        if (!m_exact.contains(decoded)) m_exact.insert(decoded, at);
        const QString folded = decoded.toUpper();
        if (!m_folded.contains(folded)) m_folded.insert(folded, at);
    }
}

DslMediaArchive::~DslMediaArchive() {
    if (m_zip) unzClose(m_zip);
}

std::optional<QByteArray> DslMediaArchive::Read(const QString& name) const {
    auto found = m_exact.constFind(name);
    if (found == m_exact.constEnd()) {
        found = m_folded.constFind(name.toUpper());
        if (found == m_folded.constEnd()) return std::nullopt;
    }
    return ReadAt(*found);
}

std::optional<QByteArray> DslMediaArchive::ReadAt(const Position& position) const {
    // The handle has one current member, so moving, opening, reading and closing must not mix with
    // another request.
    const std::lock_guard lock(m_lock);
    unzFile zip = m_zip;
    unz64_file_pos at{position.directoryOffset, position.fileNumber};
    if (unzGoToFilePos64(zip, &at) != UNZ_OK) return std::nullopt;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return std::nullopt;
    // Refuses by declared size before inflating anything; the loop below applies the cap again to
    // the bytes that really arrive.
    if (static_cast<int64_t>(info.uncompressed_size) > m_maxMemberLength) return std::nullopt;
    if (unzOpenCurrentFile(zip) != UNZ_OK) return std::nullopt;
    QByteArray bytes;
    // The declared size is only a hint: the data decides, up to the cap.
    bytes.reserve(static_cast<qsizetype>(std::min<uint64_t>(info.uncompressed_size, 1 << 20)));
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const int got = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        // Tested before appending, so the result does not grow past the cap; a member of exactly
        // that length is accepted.
        if (bytes.size() + got > m_maxMemberLength) {
            ok = false;
            break;
        }
        bytes.append(buffer, got);
    }
    // Also reached after a failed read, so the member does not stay open on the shared handle.
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;  // a CRC mismatch shows here
    if (!ok) return std::nullopt;
    return bytes;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
