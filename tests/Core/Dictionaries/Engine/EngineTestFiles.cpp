/*
 * Builds dictionary files in memory or on disk for the engine tests: gzip and dictzip streams,
 * StarDict file sets, and single-file Mdict and Slob images. Each builder gathers its parts in
 * byte arrays, takes offsets from the sizes reached so far, and puts the counts and lengths in
 * front. Small helpers append integers in the byte order a format needs and compress the blocks.
 * Values from the caller are mostly written as given, without sorting or checking, so a test can
 * also produce files whose stated sizes or methods do not fit their content.
 */
#include "EngineTestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>
#include <bzlib.h>
#include <lzma.h>

namespace Lexiwand::Testing::DictionaryFiles {

// Parent folders are made on the way, and an existing file is replaced. A failure is recorded in
// the running test but does not stop the caller.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QByteArray Deflate(const QByteArray& data) {
    z_stream z{};
    // Negative window bits give a raw stream without zlib's own header and checksum, as the gzip
    // wrapper brings its own.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound is asked for after the set-up because it depends on the chosen settings. A buffer
    // of that size lets one call with Z_FINISH complete the stream.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

namespace {
QByteArray Le32(uint32_t v) {
    const uint32_t le = qToLittleEndian(v);
    return QByteArray(reinterpret_cast<const char*>(&le), 4);
}
QByteArray Le16(uint16_t v) {
    const uint16_t le = qToLittleEndian(v);
    return QByteArray(reinterpret_cast<const char*>(&le), 2);
}
// Both values describe the uncompressed data: its checksum first, then its length in 32 bits.
QByteArray Trailer(const QByteArray& data) {
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size()));
    return Le32(static_cast<uint32_t>(crc)) + Le32(static_cast<uint32_t>(data.size()));
}
}  // namespace

QByteArray Gzip(const QByteArray& data) {
    // The length is given because the header contains zero bytes. Its flags byte is zero, so the
    // compressed data follows at once.
    return QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10) + Deflate(data) + Trailer(data);
}

QByteArray Dictzip(const QByteArray& data, const DictzipOptions& options) {
    // A chunk length of 0 with random access still writes the RA table, with zero chunks in it, in
    // front of one undivided stream.
    const bool chunked = options.withRandomAccess && options.chunkLength > 0;
    std::vector<QByteArray> chunks;
    // Every chunk is a finished stream of its own, so it can be expanded without those before it.
    // The last one may be shorter: 40 bytes in chunks of 16 give 16, 16 and 8.
    if (chunked)
        for (qsizetype at = 0; at < data.size(); at += options.chunkLength) chunks.push_back(Deflate(data.mid(at, options.chunkLength)));
    QByteArray extra;
    if (options.withRandomAccess) {
        // All the table's fields have 16 bits, so the chunk length, the number of chunks and each
        // compressed size must stay below 65,536; larger values lose their upper bits.
        QByteArray ra = Le16(1) + Le16(static_cast<uint16_t>(options.chunkLength)) +
                        Le16(static_cast<uint16_t>(chunks.size()));
        for (const QByteArray& c : chunks) ra += Le16(static_cast<uint16_t>(c.size()));
        // A reader has to step over this subfield by its stated length to reach RA, and cannot
        // expect RA at a fixed place.
        extra += QByteArray("XY") + Le16(2) + "zz";  // an unrelated subfield first
        extra += QByteArray("RA") + Le16(static_cast<uint16_t>(ra.size())) + ra;
    } else {
        extra += QByteArray("XY") + Le16(6) + "abcdef";
    }
    // Each bit announces one optional field: 4 the extra field, which is always written, 2 the
    // header checksum, 8 the name and 16 the comment. The fields must follow in the order used
    // below.
    uint8_t flags = 4;
    if (options.headerCrc) flags |= 2;
    if (options.name) flags |= 8;
    if (options.comment) flags |= 16;
    QByteArray out("\x1F\x8B\x08", 3);
    out += static_cast<char>(flags);
    out += QByteArray("\0\0\0\0\0\x03", 6);
    out += Le16(static_cast<uint16_t>(extra.size())) + extra;
    // The lengths 9 and 15 take in the zero byte that ends each string.
    if (options.name) out += QByteArray("data.txt", 9);
    if (options.comment) out += QByteArray("made by a test", 15);
    // The checksum covers every header byte before it, so it has to be added last. Only its lower
    // 16 bits are stored.
    if (options.headerCrc) out += Le16(static_cast<uint16_t>(crc32(0, reinterpret_cast<const Bytef*>(out.constData()), static_cast<uInt>(out.size()))));
    if (chunked)
        for (const QByteArray& c : chunks) out += c;
    else
        out += Deflate(data);
    // The trailer covers the whole data and not the last chunk.
    return out + Trailer(data);
}

QByteArray SampleData(int size, unsigned seed) {
    static const char* const words[] = {"lexicon ", "entry ", "word ", "meaning\n", "chunk ", "dz ", "\xC3\xA9t\xC3\xA9 ", "42 "};
    QByteArray out;
    unsigned x = seed;
    while (out.size() < size) {
        // The product wraps around at the width of unsigned, which is well defined, so a seed
        // gives the same data each time. Higher bits choose the word because the low bits of such
        // a generator repeat quickly.
        x = x * 1103515245u + 12345u;
        out += words[(x >> 16) % 8];
        if ((x >> 8) % 5 == 0) out += static_cast<char>('a' + (x >> 20) % 26);
    }
    // The last word usually runs past the wanted size, and the cut may fall inside a two-byte
    // letter.
    out.truncate(size);
    return out;
}

void WriteStarDict(const QString& folder, const QString& name, const std::vector<StarDictEntry>& entries,
                   const std::vector<std::string>& ifoLines, const std::vector<std::pair<std::string, uint32_t>>& synonyms,
                   bool offsets64) {
    QByteArray dict, idx, syn;
    for (const auto& e : entries) {
        // One byte more than the word's size takes in the zero that ends it. Entries keep the
        // caller's order, so a test that needs a sorted index must pass them sorted.
        idx += QByteArray(e.word.c_str(), static_cast<qsizetype>(e.word.size() + 1));
        // The offset is taken before the entry's data is added and so points at its first byte.
        // Only the offset can grow to 64 bits; the size after it stays at 32.
        const uint64_t offset = static_cast<uint64_t>(dict.size());
        if (offsets64) {
            const uint64_t be = qToBigEndian(offset);
            idx += QByteArray(reinterpret_cast<const char*>(&be), 8);
        } else {
            const uint32_t be = qToBigEndian(static_cast<uint32_t>(offset));
            idx += QByteArray(reinterpret_cast<const char*>(&be), 4);
        }
        const uint32_t size = qToBigEndian(static_cast<uint32_t>(e.data.size()));
        idx += QByteArray(reinterpret_cast<const char*>(&size), 4);
        dict += e.data;
    }
    // The target is written just as the caller gave it and is not checked against the number of
    // entries.
    for (const auto& [word, target] : synonyms) {
        syn += QByteArray(word.c_str(), static_cast<qsizetype>(word.size() + 1));
        const uint32_t be = qToBigEndian(target);
        syn += QByteArray(reinterpret_cast<const char*>(&be), 4);
    }
    QByteArray ifo("StarDict's dict ifo file\nversion=3.0.0\n");
    // Nothing is derived for this file, neither the counts nor the offset width, so the caller's
    // lines must state whatever the reader needs.
    for (const auto& line : ifoLines) ifo += QByteArray::fromStdString(line) + '\n';
    const QDir dir(folder);
    WriteFile(dir.filePath(name + ".ifo"), ifo);
    WriteFile(dir.filePath(name + ".idx"), idx);
    WriteFile(dir.filePath(name + ".dict"), dict);
    if (!synonyms.empty()) WriteFile(dir.filePath(name + ".syn"), syn);
}

namespace {
// Writes the highest byte first, whatever the byte order of the machine.
void AppendU64(QByteArray& out, uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) out.append(static_cast<char>(value >> shift));
}
void AppendU16(QByteArray& out, uint32_t value) {
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value));
}
// Method byte, three zeros, a checksum and the payload (a zlib stream for method 2).
QByteArray MdictBlock(const QByteArray& data, char method) {
    // Only the method byte is set in this head; the checksum stays zero.
    QByteArray block(8, '\0');
    block[0] = method;
    if (method == 0) return block + data;
    // The variable holds the room available at first, and compress replaces it with the length
    // used, which the cut below relies on.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    QByteArray packed(static_cast<qsizetype>(length), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(data.constData()),
             static_cast<uLong>(data.size()));
    packed.truncate(static_cast<qsizetype>(length));
    return block + packed;
}
}  // namespace

// Writes one key block and one record block. The list must not be empty, because its first and
// last keys are read for the key table.
QByteArray Mdict(const std::vector<MdictEntry>& entries, const MdictOptions& options) {
    const qsizetype unit = options.utf16 ? 2 : 1;
    const QByteArray zero(unit, '\0');
    QByteArray keyBlock, records;
    for (const MdictEntry& entry : entries) {
        // The offset counts from the start of the uncompressed records, so it is noted before the
        // record is added.
        AppendU64(keyBlock, static_cast<uint64_t>(records.size()));
        keyBlock += entry.key + zero;
        records += entry.record;
    }
    const QByteArray storedKeys = MdictBlock(keyBlock, 2);
    QByteArray table;
    AppendU64(table, entries.size());
    for (const QByteArray* key : {&entries.front().key, &entries.back().key}) {
        // The length counts characters and leaves out the closing zero: a UTF-16 key of 6 bytes is
        // written as 3.
        AppendU16(table, static_cast<uint32_t>(key->size() / unit));
        table += *key + zero;
    }
    AppendU64(table, static_cast<uint64_t>(storedKeys.size()));
    AppendU64(table, static_cast<uint64_t>(keyBlock.size()));
    const QByteArray storedTable = MdictBlock(table, 2);
    // Any method but 0 gets a zlib payload here, and the number asked for is put in the first byte
    // at the end. A test can thus label the block with a method that its data does not use.
    const QByteArray storedRecords = MdictBlock(records, options.recordMethod == 0 ? 0 : 2);

    const QString headerText = QStringLiteral("<Dictionary %1/>\r\n").arg(options.headerAttributes);
    QByteArray header(reinterpret_cast<const char*>(headerText.utf16()), headerText.size() * 2);
    QByteArray out;
    // The header's length comes first, highest byte first, and counts bytes, which is twice the
    // number of UTF-16 units.
    out.append(static_cast<char>(header.size() >> 24)).append(static_cast<char>(header.size() >> 16));
    out.append(static_cast<char>(header.size() >> 8)).append(static_cast<char>(header.size()));
    out += header + QByteArray(4, '\0');
    AppendU64(out, 1);
    // A count other than zero from the options replaces the true one, so a test can state a number
    // that does not fit; zero means the real count.
    AppendU64(out, options.entryCount ? options.entryCount : entries.size());
    AppendU64(out, static_cast<uint64_t>(table.size()));
    AppendU64(out, static_cast<uint64_t>(storedTable.size()));
    AppendU64(out, static_cast<uint64_t>(storedKeys.size()));
    out += QByteArray(4, '\0') + storedTable + storedKeys;
    AppendU64(out, 1);
    AppendU64(out, entries.size());
    // The size table has one pair of 8-byte numbers for the single block, hence 16 bytes: its
    // stored and its expanded size.
    AppendU64(out, 16);
    AppendU64(out, static_cast<uint64_t>(storedRecords.size()));
    AppendU64(out, static_cast<uint64_t>(storedRecords.size()));
    AppendU64(out, options.recordExpandedSize ? options.recordExpandedSize : static_cast<uint64_t>(records.size()));
    QByteArray recordBlock = storedRecords;
    recordBlock[0] = options.recordMethod;
    return out + recordBlock;
}

namespace {
void AppendU32(QByteArray& out, uint64_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>(value >> shift));
}
// The length has a single byte, so the text may be at most 255 bytes long. An empty text gives one
// zero byte.
QByteArray TinyText(const QByteArray& text) { return char(text.size()) + text; }
// A name that matches none of the three leaves the data as it is, which also serves for files
// without compression.
QByteArray Pack(const QString& compression, const QByteArray& data) {
    if (compression == QLatin1String("zlib")) {
        uLongf length = compressBound(static_cast<uLong>(data.size()));
        QByteArray out(static_cast<qsizetype>(length), '\0');
        compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()));
        return out.left(static_cast<qsizetype>(length));
    }
    if (compression == QLatin1String("bz2")) {
        unsigned length = static_cast<unsigned>(data.size() * 2 + 600);
        QByteArray out(static_cast<qsizetype>(length), '\0');
        BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.constData()), static_cast<unsigned>(data.size()), 9, 0, 0);
        return out.left(static_cast<qsizetype>(length));
    }
    if (compression == QLatin1String("lzma2")) {
        // The raw encoder writes no container header, so the filter settings are not stored with
        // the data. The list of filters must end with the unknown id.
        lzma_options_lzma options{};
        lzma_lzma_preset(&options, 6);
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        QByteArray out(data.size() * 2 + 1024, '\0');
        size_t length = 0;
        lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()),
                               reinterpret_cast<uint8_t*>(out.data()), &length, static_cast<size_t>(out.size()));
        return out.left(static_cast<qsizetype>(length));
    }
    return data;
}
}  // namespace

QByteArray Slob(const QString& compression, const std::vector<std::pair<QByteArray, QByteArray>>& tags,
                const std::vector<SlobItem>& items, const std::vector<SlobReference>& references) {
    QByteArray out("\x21\x2D\x31\x53\x4C\x4F\x42\x1F", 8);
    out += QByteArray(16, 'u') + TinyText("utf-8") + TinyText(compression.toUtf8());
    out += char(tags.size());
    for (const auto& [name, value] : tags) out += TinyText(name) + TinyText(value);
    out += char(1);
    // The two bytes in front are the length of "text/html", which is 9.
    out += QByteArray("\0\x09", 2) + QByteArray("text/html");
    AppendU32(out, items.size());
    // The place is remembered because neither number is known yet. The 16 zero bytes are later
    // replaced by exactly 16, so nothing after them moves.
    const qsizetype storeOffsetAt = out.size();
    out += QByteArray(16, '\0');  // store offset and file size, filled in below

    QByteArray positions, bodies;
    // Positions count from the start of the bodies and not of the file. They are collected apart
    // because the whole list of positions comes before the first body.
    for (const SlobReference& reference : references) {
        AppendU64(positions, static_cast<uint64_t>(bodies.size()));
        AppendU16(bodies, static_cast<uint32_t>(reference.key.size()));
        bodies += reference.key;
        AppendU32(bodies, reference.bin);
        AppendU16(bodies, reference.item);
        bodies += TinyText("");
    }
    AppendU32(out, references.size());
    out += positions + bodies;

    uint32_t binCount = 0;
    // The highest bin number decides how many bins there are, so a number that no item uses still
    // gives a bin with no items, and no items at all give no bins.
    for (const SlobItem& item : items) binCount = std::max(binCount, item.bin + 1);
    QByteArray binPositions, bins;
    for (uint32_t b = 0; b < binCount; ++b) {
        QByteArray offsets, area;
        uint32_t count = 0;
        for (const SlobItem& item : items) {
            if (item.bin != b) continue;
            // Offsets count from the end of the offset list, and each points at an item's length
            // field. Contents of 5 and 3 bytes give offsets 0 and 9, as the first takes 4 bytes of
            // length and 5 of content.
            AppendU32(offsets, static_cast<uint64_t>(area.size()));
            AppendU32(area, static_cast<uint64_t>(item.content.size()));
            area += item.content;
            ++count;
        }
        AppendU64(binPositions, static_cast<uint64_t>(bins.size()));
        const QByteArray packed = Pack(compression, offsets + area);
        AppendU32(bins, count);
        // One zero byte per item refers to the first and only content type.
        bins += QByteArray(count, '\0');
        AppendU32(bins, static_cast<uint64_t>(packed.size()));
        bins += packed;
    }
    // Must be read before the store's count is added, since it has to point at that count.
    const uint64_t storeOffset = static_cast<uint64_t>(out.size());
    AppendU32(out, binCount);
    out += binPositions + bins;
    QByteArray fields;
    AppendU64(fields, storeOffset);
    AppendU64(fields, static_cast<uint64_t>(out.size()));
    out.replace(storeOffsetAt, 16, fields);
    return out;
}

}  // namespace Lexiwand::Testing::DictionaryFiles
