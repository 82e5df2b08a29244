/*
 * Opens an MDict file by walking its sections in order: header, key-block table, key blocks,
 * record-block table. m_position carries the place from one step to the next, so ReadHeader,
 * ReadKeys and ReadContentsIndex must run in that order. They leave two sorts of offsets in one
 * expanded address space: where each key's record starts and where each record block starts.
 * Record() matches the two to find the block, expands it through the cache and cuts the record
 * out; DecodeText turns such bytes into text.
 */
#include "Core/Dictionaries/Engine/MdictFile.h"

#include "Core/Dictionaries/Engine/ByteReader.h"
#include "Core/Dictionaries/Engine/DictionaryDataFile.h"
#include "Core/Dictionaries/Engine/HtmlEntities.h"
#include "Core/Dictionaries/Engine/Inflate.h"
#include "Core/Dictionaries/Engine/RipeMd128.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
// Counts and ids are 32-bit in the index; anything above is damage.
constexpr uint64_t kMaxCount = 0x7FFFFFFE;
// 16 MiB, tested before the header text is read.
constexpr int64_t kMaxHeaderLength = 16 << 20;
// Honest key blocks expand two- to threefold (offsets and sorted words); the cap leaves room for
// odd writers and small files.
constexpr int64_t kMaxKeyExpansion = 16;
constexpr int64_t kKeySlack = 1 << 20;

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The handle is owned before the error is tested, so it is released on the throwing path too.
Converter OpenConverter(const QByteArray& name) {
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.constData(), &error));
    if (U_FAILURE(error)) throw Platform::NotSupported(QStringLiteral("The code page '%1' is not available.").arg(QString::fromLatin1(name)));
    return converter;
}

QString FromLegacy(UConverter* converter, QByteArrayView bytes) {
    // ReadKeys uses one converter for all its keys, so each text starts from the initial state,
    // whatever the one before left behind.
    ucnv_reset(converter);
    // One byte never makes more than two UTF-16 units, whatever the code page.
    QString text(bytes.size() * 2 + 1, Qt::Uninitialized);
    UErrorCode error = U_ZERO_ERROR;
    // The extra unit in the buffer leaves room for the terminator ICU writes: 3 bytes get 7 units.
    // The returned length excludes it. If ICU reports a failure, the bytes are read as UTF-8
    // instead.
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                         bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    if (U_FAILURE(error)) return QString::fromUtf8(bytes);
    text.resize(length);
    return text;
}

QString FromUtf16(QByteArrayView bytes) {
    // Units are copied without swapping bytes, and an odd last byte is dropped: 5 bytes give 2
    // units.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(text.data(), bytes.data(), static_cast<size_t>(text.size()) * 2);
    return text;
}

uint64_t U64(ByteReader& reader, const QString& what) {
    const auto value = reader.TryU64BE();
    if (!value) throw Platform::InvalidData(QStringLiteral("'%1' has a damaged MDict table.").arg(what));
    return *value;
}
}  // namespace

MdictFile::MdictFile(const QString& path, const ProgressCallback& progress) : m_file(path), m_name(QFileInfo(path).fileName()) {
    m_isResourceFile = path.endsWith(QLatin1String(".mdd"), Qt::CaseInsensitive);
    ReadHeader();
    // A file that names no version is taken as version 2.0.
    const QString version = m_header.value(QStringLiteral("RequiredEngineVersion"), QStringLiteral("2.0"));
    if (!version.startsWith(u'2'))
        throw Platform::NotSupported(
            QStringLiteral("'%1' is an MDict %2 file, and only version 2 is supported.").arg(m_name, version));
    // Bit 0 means the records need the user's registration key, which we do not have.
    bool numeric = false;
    // Text such as "No", or a missing attribute, is not a number and counts as unencrypted. The
    // value 2 has bit 0 clear and passes; ReadKeyBlockSizes unscrambles its table.
    const int encrypted = m_header.value(QStringLiteral("Encrypted")).toInt(&numeric);
    if (numeric && (encrypted & 1))
        throw Platform::NotSupported(
            QStringLiteral("'%1' is encrypted with a registration key, which is not supported.").arg(m_name));
    // The encoding must be settled before ReadKeys, which needs it for the terminator width and
    // the converter. A resource file is UTF-16 whatever its header says.
    if (m_isResourceFile) {
        m_encoding = Encoding::Utf16;
    } else {
        const QString name = m_header.value(QStringLiteral("Encoding"));
        static const QStringList legacy{QStringLiteral("GBK"), QStringLiteral("GB2312"), QStringLiteral("GB18030"),
                                        QStringLiteral("BIG5")};
        // The prefix test also accepts names such as "UTF-16LE". An absent or unlisted encoding
        // leaves the default, UTF-8.
        if (name.size() >= 6 && name.startsWith(QLatin1String("utf-16"), Qt::CaseInsensitive)) {
            m_encoding = Encoding::Utf16;
        } else if (legacy.contains(name.trimmed(), Qt::CaseInsensitive)) {
            m_encoding = Encoding::Legacy;
            m_legacyCodePage = name.trimmed().toUpper().toLatin1();
        }
    }
    ReadKeys(progress);
    ReadContentsIndex();
}

QByteArray MdictFile::ReadExactly(int64_t at, int64_t count) const {
    // Subtracting instead of adding at and count avoids overflow, and the test of at before it
    // keeps the difference from going negative. In a 100-byte file, 8 bytes at 96 are refused
    // because only 4 remain.
    if (count < 0 || at < 0 || at > m_file.Size() || count > m_file.Size() - at)
        throw Platform::EndOfStream(QStringLiteral("'%1' ends inside its MDict tables.").arg(m_name));
    return m_file.ReadAt(at, count);
}

void MdictFile::ReadHeader() {
    QByteArray length = ReadExactly(0, 4);
    ByteReader reader(length);
    const int64_t headerLength = *reader.TryU32BE();
    if (headerLength > kMaxHeaderLength)
        throw Platform::InvalidData(QStringLiteral("'%1' is not an MDict file.").arg(m_name));
    const QString text = FromUtf16(ReadExactly(4, headerLength));
    static const QRegularExpression attribute(QStringLiteral("(\\w+)=\"([^\"]*)\""),
                                              QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = attribute.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // Entities are decoded after the match, so an escaped quote inside a value cannot end it
        // early.
        m_header.insert(match.captured(1), HtmlEntities::Decode(match.capturedView(2)));
    }
    // The length field takes 4 bytes, and 4 more after the text are skipped: a 500-byte header
    // puts the key section at 508.
    m_position = 8 + headerLength;
}

void MdictFile::ReadKeys(const ProgressCallback& progress) {
    // Only the first 32 of these 44 bytes are used, as four big-endian numbers.
    const QByteArray headBytes = ReadExactly(m_position, 44);
    ByteReader head(headBytes);
    const uint64_t blockCount = U64(head, m_name);
    const uint64_t entryCount = U64(head, m_name);
    const uint64_t tableExpanded = U64(head, m_name);
    const uint64_t tableStored = U64(head, m_name);
    const auto impossible = [&] {
        return Platform::InvalidData(QStringLiteral("'%1' has impossible MDict key table sizes.").arg(m_name));
    };
    // Tested while still unsigned: a value of 2^63 or more would turn negative in the casts below
    // and slip past an upper limit.
    if (blockCount > kMaxCount || entryCount > kMaxCount || tableStored > uint64_t(m_file.Size()) ||
        tableExpanded > uint64_t(kMaxBlockLength))
        throw impossible();
    m_position += 44;
    const std::vector<KeyBlock> blocks =
        ReadKeyBlockSizes(ReadExactly(m_position, static_cast<int64_t>(tableStored)), static_cast<int64_t>(tableExpanded),
                          static_cast<int64_t>(blockCount));
    m_position += static_cast<int64_t>(tableStored);
    // Each block alone may expand within the deflate limit, so the sum is capped by what honest
    // key blocks expand to: far less than deflate allows, or a megabyte of zeros becomes a
    // gigabyte of empty keys. Each key holds at least its 8-byte offset and a terminator, so
    // this caps the key count too.
    int64_t stored = 0;
    int64_t expanded = 0;
    for (const KeyBlock& block : blocks) {
        stored += block.storedSize;
        expanded += block.expandedSize;
        // The limit holds for each running total, not just the final one. After 1,000 stored
        // bytes, at most 16 * 1,000 + 1,048,576 = 1,064,576 expanded bytes are allowed.
        if (stored > m_file.Size() || expanded > kMaxKeyExpansion * stored + kKeySlack) throw impossible();
    }

    Converter converter;
    // Opened once for all keys, so an unavailable code page fails before any key block is
    // expanded.
    if (m_encoding == Encoding::Legacy) converter = OpenConverter(m_legacyCodePage);
    const size_t unit = m_encoding == Encoding::Utf16 ? 2 : 1;
    ScanProgress scan(progress, static_cast<int64_t>(blocks.size()));
    HeadwordIndex::Builder builder;
    std::string utf8;
    for (size_t i = 0; i < blocks.size(); ++i) {
        scan.Report(static_cast<int64_t>(i));
        const QByteArray storedBlock = ReadExactly(m_position, blocks[i].storedSize);
        // Key blocks lie back to back, so after the last one m_position is at the head
        // ReadContentsIndex reads.
        m_position += blocks[i].storedSize;
        const QByteArray block = Expand(storedBlock, blocks[i].expandedSize, m_name);
        size_t at = 0;
        const auto size = static_cast<size_t>(block.size());
        // at never passes size, so the subtraction cannot wrap. Keys beyond the declared entry
        // count are ignored.
        while (size - at >= 8 && m_recordOffsets.size() < entryCount) {
            ByteReader offset(std::span<const char>(block.constData() + at, 8));
            // One offset is stored for each key added to the builder, so a key's id is also its
            // index in m_recordOffsets.
            m_recordOffsets.push_back(static_cast<int64_t>(*offset.TryU64BE()));
            at += 8;
            size_t end = at;
            // Steps by whole units, so the zero byte in a UTF-16 "a" does not end the key. For
            // "cat" at the start of a UTF-8 block, the offset takes bytes 0-7, the word 8-10 and
            // the terminator 11; the next key starts at 12.
            while (end + unit <= size && !(block[qsizetype(end)] == 0 && (unit == 1 || block[qsizetype(end + 1)] == 0)))
                end += unit;
            if (end + unit > size) end = size;  // no terminator: the key runs to the block end
            const QByteArrayView key(block.constData() + at, qsizetype(end - at));
            if (m_encoding == Encoding::Utf8) {
                builder.Add(key);
            } else {
                const QByteArray converted = (unit == 2 ? FromUtf16(key) : FromLegacy(converter.get(), key)).toUtf8();
                builder.Add(converted);
            }
            at = std::min(size, end + unit);
        }
    }
    scan.Report(static_cast<int64_t>(blocks.size()));
    m_keys = builder.Build();
}

// Takes the table by value because Unscramble rewrites it in place, which must happen before
// Expand can read the compressed data.
std::vector<MdictFile::KeyBlock> MdictFile::ReadKeyBlockSizes(QByteArray table, int64_t expandedSize, int64_t blockCount) const {
    if (m_header.value(QStringLiteral("Encrypted")) == QLatin1String("2")) Unscramble(std::span<char>(table.data(), size_t(table.size())));
    const QByteArray expanded = Expand(table, expandedSize, m_name);
    const size_t unit = m_encoding == Encoding::Utf16 ? 2 : 1;
    ByteReader reader(expanded);
    std::vector<KeyBlock> blocks;
    const auto damaged = [&] { return Platform::InvalidData(QStringLiteral("'%1' has a damaged MDict key-block table.").arg(m_name)); };
    for (int64_t i = 0; i < blockCount; ++i) {
        // Each entry is 8 skipped bytes, two length-prefixed texts that are also skipped, then the
        // two sizes.
        if (!reader.TryBytes(8)) throw damaged();
        for (int k = 0; k < 2; ++k) {
            const auto length = reader.TryU16BE();
            // The length counts units without the terminator: 3 skips 4 bytes in a one-byte
            // encoding and 8 in UTF-16.
            if (!length || !reader.TryBytes((size_t(*length) + 1) * unit)) throw damaged();
        }
        const auto stored = reader.TryU64BE();
        const auto expandedBlock = reader.TryU64BE();
        if (!stored || !expandedBlock) throw damaged();
        // Each key block lies in the file and expands within the deflate limit.
        if (*stored > uint64_t(m_file.Size()) || *expandedBlock > uint64_t(kMaxBlockLength)) throw damaged();
        blocks.push_back({static_cast<int64_t>(*stored), static_cast<int64_t>(*expandedBlock)});
    }
    return blocks;
}

void MdictFile::ReadContentsIndex() {
    const QByteArray headBytes = ReadExactly(m_position, 32);
    ByteReader head(headBytes);
    const uint64_t blockCount = U64(head, m_name);
    const int64_t tableStart = m_position + 32;
    // The count is capped first, so multiplying it by 16, the bytes per table row, cannot
    // overflow.
    if (blockCount > kMaxCount || blockCount * 16 > uint64_t(m_file.Size() - tableStart))
        throw Platform::InvalidData(QStringLiteral("'%1' has an impossible number of MDict record blocks.").arg(m_name));
    const QByteArray table = ReadExactly(tableStart, static_cast<int64_t>(blockCount) * 16);
    ByteReader reader(table);
    int64_t position = tableStart + table.size();
    m_blockStarts.reserve(blockCount + 1);
    m_blockPositions.reserve(blockCount);
    m_blockStoredSizes.reserve(blockCount);
    m_blockStarts.push_back(0);
    for (uint64_t i = 0; i < blockCount; ++i) {
        // Reading without a test is sound here because the table holds exactly 16 bytes per block.
        const uint64_t stored = *reader.TryU64BE();
        const uint64_t expanded = *reader.TryU64BE();
        // position never passes the end of the file, as each accepted block fits in what remains,
        // so the difference is not negative.
        if (stored > uint64_t(m_file.Size() - position))
            throw Platform::EndOfStream(QStringLiteral("'%1' ends inside its MDict record blocks.").arg(m_name));
        if (expanded > uint64_t(kMaxBlockLength))
            throw Platform::InvalidData(QStringLiteral("'%1' has an impossible MDict record block size.").arg(m_name));
        m_blockPositions.push_back(position);
        m_blockStoredSizes.push_back(static_cast<int64_t>(stored));
        // Running sum: blocks expanding to 100 and 50 bytes give starts 0, 100, 150.
        m_blockStarts.push_back(m_blockStarts.back() + static_cast<int64_t>(expanded));
        position += static_cast<int64_t>(stored);
    }
    // The total closes the list, so the last key also has a next offset to end at.
    m_recordOffsets.push_back(m_blockStarts.back());
}

QByteArray MdictFile::Expand(std::span<const char> block, int64_t expandedSize, const QString& what) {
    if (block.size() < 8) throw Platform::InvalidData(QStringLiteral("'%1' holds a damaged MDict block.").arg(what));
    const auto method = static_cast<uint8_t>(block[0]);
    const auto payload = block.subspan(8);
    // A stored block comes back at its own length, without regard to expandedSize; Record()
    // therefore clips to the real block size.
    if (method == 0) return QByteArray(payload.data(), qsizetype(payload.size()));
    if (method != 2)
        throw Platform::NotSupported(
            QStringLiteral("This MDict dictionary packs its blocks with method %1, which is not supported.").arg(method));
    // Deflate expands at most 1032-fold: a larger claim is damage, refused before allocating.
    if (expandedSize < 0 || expandedSize > kMaxBlockLength || expandedSize > int64_t(payload.size()) * 1032 + 1024)
        throw Platform::InvalidData(QStringLiteral("'%1' holds an MDict block with an impossible size.").arg(what));
    // Checks the two-byte zlib header: method 8 (deflate), no preset dictionary, and a big-endian
    // value divisible by 31. 0x78 0x9C passes, as 30876 = 31 * 996.
    if (payload.size() < 2 || (uint8_t(payload[0]) & 0x0F) != 8 || (uint8_t(payload[1]) & 0x20) ||
        ((uint8_t(payload[0]) << 8) | uint8_t(payload[1])) % 31 != 0)
        throw Platform::InvalidData(QStringLiteral("'%1' holds a damaged zlib block.").arg(what));
    QByteArray out(qsizetype(expandedSize), Qt::Uninitialized);
    const std::span<char> into(out.data(), size_t(out.size()));
    // A whole block in one pass (libdeflate, about twice zlib's speed); a block that is damaged or
    // makes another size goes through zlib's stepwise inflate, which tells what is wrong as before.
    try {
        if (Inflate::RawWhole(payload.subspan(2), into, what) == into.size()) return out;
    } catch (const Platform::InvalidData&) {
    }
    // Both attempts skip the zlib header, and this one starts again from the beginning of the same
    // buffer.
    Inflate::RawExact(payload.subspan(2), into, what);
    return out;
}

void MdictFile::Unscramble(std::span<char> block) {
    if (block.size() < 8) return;
    // The key depends on bytes 4-7 of the block itself, which stay unchanged, as do the other
    // bytes of the 8-byte head.
    const uint8_t seed[8] = {uint8_t(block[4]), uint8_t(block[5]), uint8_t(block[6]), uint8_t(block[7]), 0x95, 0x36, 0, 0};
    const auto key = RipeMd128::Hash(seed);
    uint8_t previous = 0x36;
    for (size_t i = 0; i + 8 < block.size(); ++i) {
        const auto stored = static_cast<uint8_t>(block[i + 8]);
        const auto swapped = static_cast<uint8_t>((stored >> 4) | (stored << 4));
        // Swaps the two halves of the byte, then mixes in the previous scrambled byte, the index
        // and the key. A first byte 0xA3 becomes 0x3A, then 0x0C after 0x36, then is XORed with
        // key[0]. The scrambled value is kept because the next byte needs it, not the result.
        block[i + 8] = static_cast<char>(swapped ^ previous ^ uint8_t(i & 0xFF) ^ key[i % 16]);
        previous = stored;
    }
}

std::optional<MdictFile::Range> MdictFile::RecordRange(int32_t id) const {
    if (id < 0 || size_t(id) + 1 >= m_recordOffsets.size()) return std::nullopt;
    const int64_t start = m_recordOffsets[size_t(id)];
    // Finds the last block starting at or before the record, which also steps over blocks that
    // expand to nothing. With starts 0, 100, 150 and keys at 90 and 120, the first record lies in
    // block 0 and is clipped to [90, 100).
    const auto after = std::upper_bound(m_blockStarts.begin(), m_blockStarts.end(), start);
    // An offset that became negative when read lies before every block.
    if (after == m_blockStarts.begin()) return std::nullopt;
    const auto index = static_cast<size_t>(after - m_blockStarts.begin() - 1);
    // An offset at or past the total lands on the closing entry, which has no block.
    if (index >= m_blockPositions.size()) return std::nullopt;
    const int64_t end = std::min(m_recordOffsets[size_t(id) + 1], m_blockStarts[index + 1]);
    // Keys sharing an offset, or offsets that go backwards, leave an empty range.
    if (end <= start) return std::nullopt;
    return Range{start, end};
}

QByteArray MdictFile::Record(int32_t id) const {
    const std::optional<Range> range = RecordRange(id);
    if (!range) return {};
    if (range->end - range->start > DictionaryDataFile::kMaxEntryLength)
        throw Platform::InvalidData(QStringLiteral("'%1' holds a record too large to be real.").arg(m_name));
    // RecordRange has already found a block for this start, so the same search gives a valid
    // index.
    const auto index = static_cast<size_t>(std::upper_bound(m_blockStarts.begin(), m_blockStarts.end(), range->start) -
                                           m_blockStarts.begin() - 1);
    const QByteArray block = Block(index);
    const int64_t from = range->start - m_blockStarts[index];
    const int64_t to = std::min(range->end - m_blockStarts[index], int64_t(block.size()));
    if (to <= from) return {};
    return block.mid(qsizetype(from), qsizetype(to - from));
}

QByteArray MdictFile::Block(size_t index) const {
    return m_blocks.Get(int64_t(index), [&] {
        const QByteArray stored = ReadExactly(m_blockPositions[index], m_blockStoredSizes[index]);
        // The expanded size is the gap between neighbouring starts: 100 and 150 give 50.
        return Expand(stored, m_blockStarts[index + 1] - m_blockStarts[index], m_name);
    });
}

QString MdictFile::DecodeText(QByteArrayView bytes) const {
    switch (m_encoding) {
    case Encoding::Utf8: return QString::fromUtf8(bytes);
    case Encoding::Utf16: return FromUtf16(bytes);
    case Encoding::Legacy: {
        // A converter holds state, so each call opens its own and concurrent calls share none.
        const Converter converter = OpenConverter(m_legacyCodePage);
        return FromLegacy(converter.get(), bytes);
    }
    }
    return {};
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
