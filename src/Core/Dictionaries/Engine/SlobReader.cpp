/*
 * Opens a one-file dictionary of compressed bins and answers lookups with HTML sections or
 * resource bytes. Construction has a fixed order: ReadHeader finds the compression and the two
 * offsets, ReadReferences needs both to index the keys, and ReadStore lists where the bins start.
 * A lookup gets ids from m_index, and Locate turns an id into a byte range by way of m_references,
 * LoadBin and, when the bin must be decoded, DecodeBin. The ids are positions in m_references, so
 * the index and that vector must stay in step.
 */
#include "Core/Dictionaries/Engine/SlobReader.h"

#include "Core/Dictionaries/Engine/ArticleHtml.h"
#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/ByteReader.h"
#include "Core/Dictionaries/Engine/DictionaryDataFile.h"
#include "Core/Dictionaries/Engine/HtmlEntities.h"
#include "Core/Dictionaries/Engine/Languages.h"
#include "Core/Dictionaries/Engine/MimeTypes.h"
#include "Platform/Exceptions.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <map>

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
// ReadHeader parses no more than this many bytes, so a longer header is reported as ending early.
constexpr qsizetype kHeaderLimit = 524288;
const QByteArray kMagic("\x21\x2D\x31\x53\x4C\x4F\x42\x1F", 8);
const QString kMathJax = QStringLiteral(
    "<script type=\"text/x-mathjax-config\">MathJax.Hub.Config({ SVG: { scale: 170, linebreaks: { automatic:true } }, "
    "\"HTML-CSS\": { scale: 210, linebreaks: { automatic:true } }, CommonHTML: { scale: 210, linebreaks: { automatic:true } } "
    "});</script>");

Platform::InvalidData Damaged(const QString& what) {
    return Platform::InvalidData(QStringLiteral("The slob file is damaged: %1.").arg(what));
}

// Reads one length byte and then that many bytes, so a text has at most 255. A missing length also
// leaves `bytes` empty, so one check covers both failures. The span owns no storage: use it while
// the header buffer is alive.
std::span<const char> TinyText(ByteReader& reader) {
    const auto length = reader.TryU8();
    const auto bytes = length ? reader.TryBytes(*length) : std::nullopt;
    if (!bytes) throw Damaged(QStringLiteral("its header ends early"));
    return *bytes;
}

QString Utf8(std::span<const char> bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

// Grows `out` by another step up to the cap; false when the cap is reached.
bool Grow(QByteArray& out, qsizetype used) {
    if (used >= SlobReader::kMaxBinLength) return false;
    // The first call, with nothing used, gives 64 KiB; later calls double that to 128 KiB, 256 KiB
    // and so on, with the cap applied last. Growing by output really produced keeps a small bin
    // from reserving the full cap.
    out.resize(std::min(SlobReader::kMaxBinLength, std::max<qsizetype>(used * 2, 64 << 10)));
    return true;
}

// Uses zlib's own total_out as the write position. A stream that reaches the cap without ending
// leaves the loop with Z_OK and is rejected by the Z_STREAM_END test.
QByteArray Inflate(std::span<const char> data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw Damaged(QStringLiteral("zlib could not start"));
    QByteArray out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        if (z.total_out == uLong(out.size()) && !Grow(out, qsizetype(z.total_out))) break;
        // Set again on each pass, because growing the array may have moved its storage.
        z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
        z.avail_out = static_cast<uInt>(out.size() - qsizetype(z.total_out));
        status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR && z.avail_out != 0) break;  // input ran out
        // With no output space left, Z_BUF_ERROR is not a failure: resetting it keeps the loop
        // going so that the next pass can grow the buffer.
        if (status == Z_BUF_ERROR) status = Z_OK;
    }
    out.truncate(qsizetype(z.total_out));
    // Released before the status test, so that the throw below does not leak the stream.
    inflateEnd(&z);
    if (status != Z_STREAM_END) throw Damaged(QStringLiteral("a zlib bin does not decompress"));
    return out;
}

QByteArray Bunzip(std::span<const char> data) {
    bz_stream bz{};
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) throw Damaged(QStringLiteral("bzip2 could not start"));
    QByteArray out;
    bz.next_in = const_cast<char*>(data.data());
    bz.avail_in = static_cast<unsigned>(data.size());
    qsizetype used = 0;
    int status = BZ_OK;
    while (status == BZ_OK) {
        if (used == out.size() && !Grow(out, used)) break;
        bz.next_out = out.data() + used;
        bz.avail_out = static_cast<unsigned>(out.size() - used);
        status = BZ2_bzDecompress(&bz);
        // What this call wrote is the space offered minus the space left over; bzip2 keeps its own
        // total split over two 32-bit fields.
        const qsizetype produced = out.size() - used - qsizetype(bz.avail_out);
        used += produced;
        // bzip2 still answers BZ_OK when its input has run out, so without this test a truncated
        // bin would loop for ever. Requiring produced == 0 lets output still held inside the
        // decoder drain first.
        if (status == BZ_OK && bz.avail_in == 0 && produced == 0) break;
    }
    BZ2_bzDecompressEnd(&bz);
    if (status != BZ_STREAM_END) throw Damaged(QStringLiteral("a bz2 bin does not decompress"));
    out.truncate(used);
    return out;
}

// The unpacked size that the chunk headers of raw LZMA2 data add up to.
uint64_t Lzma2UnpackedSize(std::span<const char> data) {
    uint64_t total = 0;
    size_t at = 0;
    // Reads past the end yield 0, so a cut-off chunk header needs no test of its own; the walk
    // stops once `at` passes the data.
    const auto byte = [&](size_t i) { return i < data.size() ? uint8_t(data[i]) : uint8_t(0); };
    // Hops from chunk header to chunk header without decoding anything; a zero control byte ends
    // the list.
    while (at < data.size() && byte(at) != 0) {
        const uint8_t control = byte(at);
        // Compressed chunk: sizes are stored minus one, the unpacked one in 21 bits, and bit 0x40
        // announces an extra property byte. E0 00 0F 00 09 adds 15 + 1 = 16 bytes and moves on by
        // 6 + 1 + 9 = 16: five header bytes, one property byte and ten of data.
        if (control & 0x80) {
            total += ((uint64_t(control & 0x1F) << 16) | uint64_t(byte(at + 1)) << 8 | byte(at + 2)) + 1;
            at += 6 + ((control & 0x40) ? 1 : 0) + ((size_t(byte(at + 3)) << 8) | byte(at + 4));
        } else {
            // Stored chunk: a three-byte header and one size, also minus one. 01 00 04 adds 5 and
            // moves on by 8.
            total += ((uint64_t(byte(at + 1)) << 8) | byte(at + 2)) + 1;
            at += ((size_t(byte(at + 1)) << 8) | byte(at + 2)) + 4;
        }
    }
    return total;
}

QByteArray Unlzma2(std::span<const char> data) {
    // The header sum only sizes the dictionary and checks the result: a bin may claim far more
    // than it holds, so the output grows as it is really produced.
    const uint64_t unpacked = Lzma2UnpackedSize(data);
    if (unpacked > uint64_t(SlobReader::kMaxBinLength)) throw Damaged(QStringLiteral("an lzma2 bin claims an impossible size"));
    // Finds the smallest dictionary size of the form 2 or 3 times a power of two that covers the
    // whole output; a match cannot reach back further than that. For 100000 bytes, property 9
    // gives 98304, too small, and property 10 gives 131072. The cap checked above stops the search
    // at property 32 at the latest, where 2 << 27 is 256 MiB.
    uint32_t property = 40;
    for (uint32_t p = 0; p <= 40; ++p)
        if ((uint64_t(2 + (p & 1)) << (p / 2 + 11)) >= unpacked) {
            property = p;
            break;
        }
    lzma_options_lzma options{};
    // The preset fills the whole structure, its own dictionary size included, so dict_size has to
    // be set after it.
    lzma_lzma_preset(&options, 6);
    options.dict_size = property >= 40 ? 0xFFFFFFFFu : uint32_t((2 + (property & 1)) << (property / 2 + 11));
    options.dict_size = std::max<uint32_t>(options.dict_size, LZMA_DICT_SIZE_MIN);
    // liblzma finds the end of the filter list by the LZMA_VLI_UNKNOWN entry.
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) throw Damaged(QStringLiteral("lzma2 could not start"));
    QByteArray out;
    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    lzma_ret status = LZMA_OK;
    while (status == LZMA_OK) {
        if (stream.total_out == uint64_t(out.size()) && !Grow(out, qsizetype(stream.total_out))) break;
        stream.next_out = reinterpret_cast<uint8_t*>(out.data() + stream.total_out);
        stream.avail_out = size_t(out.size()) - size_t(stream.total_out);
        // As LZMA_FINISH promises no further input, a truncated bin ends in LZMA_BUF_ERROR rather
        // than an endless loop.
        status = lzma_code(&stream, LZMA_FINISH);
    }
    const uint64_t produced = stream.total_out;
    lzma_end(&stream);
    // LZMA_OK remains only when Grow refused at the cap. That is accepted if the chunk headers add
    // up to exactly kMaxBinLength, so a bin of just that size still opens.
    if ((status != LZMA_STREAM_END && status != LZMA_OK) || produced != unpacked)
        throw Damaged(QStringLiteral("an lzma2 bin does not decompress"));
    out.truncate(qsizetype(produced));
    return out;
}
}  // namespace

SlobReader::SlobReader(const FolderListing& folder, const QString& key, const ProgressCallback& progress) : m_key(key) {
    const QString path = folder.Single(QStringLiteral("*.slob"));
    if (path.isEmpty()) throw Platform::FileNotFound(QStringLiteral("No .slob file in '%1'.").arg(folder.Folder()));
    m_file = std::make_unique<RandomAccessFile>(path);
    ReadHeader();
    ReadReferences(progress);
    ReadStore();
    const auto label = m_tags.constFind(QStringLiteral("label"));
    m_info.Name = label != m_tags.constEnd() ? *label : key;
    std::tie(m_info.LangFrom, m_info.LangTo) = Languages::FromNames({m_info.Name, QFileInfo(path).fileName()});
    QStringList description;
    // QMap iterates in key order, so the description lists the tags sorted by name, not in file
    // order.
    for (auto it = m_tags.constBegin(); it != m_tags.constEnd(); ++it) description << it.key() + QStringLiteral(": ") + it.value();
    m_info.Description = description.join(u'\n');
    m_info.Format = QStringLiteral("slob");
}

void SlobReader::ReadHeader() {
    const QByteArray head = m_file->ReadAt(0, std::min<int64_t>(m_file->Size(), kHeaderLimit));
    if (!head.startsWith(kMagic)) throw Platform::InvalidData(QStringLiteral("Not a slob file: the magic bytes do not match."));
    ByteReader reader(head);
    // Steps over the eight magic bytes and sixteen more that are not used.
    reader.Seek(8 + 16);
    // The result is dropped, but the read is needed to move the reader on to the compression name.
    TinyText(reader);  // encoding: always UTF-8 in practice
    m_compression = Utf8(TinyText(reader));
    const auto tagCount = reader.TryU8();
    if (!tagCount) throw Damaged(QStringLiteral("its header ends early"));
    for (int i = 0; i < *tagCount; ++i) {
        const QString name = Utf8(TinyText(reader));
        QString value = Utf8(TinyText(reader));
        while (value.endsWith(QChar(0))) value.chop(1);
        // A repeated tag name keeps its last value.
        m_tags.insert(name, value);
    }
    const auto typeCount = reader.TryU8();
    if (!typeCount) throw Damaged(QStringLiteral("its header ends early"));
    // The content types are not kept, yet each must be stepped over: their lengths vary, and the
    // counts and offsets that follow have no fixed position.
    for (int i = 0; i < *typeCount; ++i) {
        const auto length = reader.TryU16BE();
        if (!length || !reader.TryBytes(*length)) throw Damaged(QStringLiteral("its header ends early"));
    }
    const auto blobCount = reader.TryU32BE();
    const auto storeOffset = reader.TryU64BE();
    const auto fileSize = reader.TryU64BE();
    if (!blobCount || !storeOffset || !fileSize) throw Damaged(QStringLiteral("its header ends early"));
    // Must come after the last header field is read: the reference list starts right there.
    m_referencesStart = int64_t(reader.Position());
    // Guarantees that the list length ReadReferences computes, m_storeOffset - m_referencesStart,
    // is not negative.
    if (*storeOffset < uint64_t(m_referencesStart) || *storeOffset > uint64_t(m_file->Size()))
        throw Damaged(QStringLiteral("its store lies outside the file"));
    m_storeOffset = int64_t(*storeOffset);
}

void SlobReader::ReadReferences(const ProgressCallback& progress) {
    const QByteArray list = m_file->ReadAt(m_referencesStart, m_storeOffset - m_referencesStart);
    ByteReader reader(list);
    const auto count = reader.TryU32BE();
    // Tested before anything is reserved, and in 64 bits so that the product cannot wrap. It also
    // ensures that each table entry read in the loop exists.
    if (!count || uint64_t(*count) * 8 > reader.Remaining()) throw Damaged(QStringLiteral("its reference count is impossible"));
    // Positions count from the end of the table. With 3 references the table ends at 4 + 24 = 28,
    // so position 10 means byte 38 of the list.
    const size_t tableEnd = 4 + size_t(*count) * 8;
    ScanProgress scan(progress, *count);
    HeadwordIndex::Builder builder;
    m_references.reserve(*count);
    // Positions may repeat, but the keys together never hold more bytes than the list: honest
    // references each have their own place, and a repeated one must not become gigabytes.
    const uint64_t keyBytesAllowed = list.size();
    uint64_t keyBytes = 0;
    for (uint32_t i = 0; i < *count; ++i) {
        scan.Report(i);
        reader.Seek(4 + size_t(i) * 8);
        const uint64_t position = *reader.TryU64BE();
        // Compared by subtraction first, so that adding a huge position to tableEnd cannot
        // overflow.
        if (position > list.size() - tableEnd || !reader.Seek(tableEnd + size_t(position)))
            throw Damaged(QStringLiteral("a reference lies outside its list"));
        const auto length = reader.TryU16BE();
        const auto key = length ? reader.TryBytes(*length) : std::nullopt;
        const auto bin = reader.TryU32BE();
        const auto item = reader.TryU16BE();
        if (!key || !bin || !item) throw Damaged(QStringLiteral("a reference runs past its list"));
        keyBytes += key->size();
        if (keyBytes > keyBytesAllowed) throw Damaged(QStringLiteral("its references repeat beyond the size of the list"));
        // Key and reference are added together, once per pass; skipping one of them would make
        // later ids point at the wrong item.
        builder.Add(*key);
        m_references.push_back({*bin, *item});
        // Media keys such as "~/a.png" are indexed like the others but not counted as words.
        if (!(key->size() >= 2 && (*key)[0] == '~' && (*key)[1] == '/')) ++m_info.WordCount;
    }
    // The loop stops reporting at count - 1, so this call delivers the final 1.0.
    scan.Report(*count);
    m_index = builder.Build();
}

void SlobReader::ReadStore() {
    const QByteArray countBytes = m_file->ReadAt(m_storeOffset, 4);
    ByteReader countReader(countBytes);
    const auto count = countReader.TryU32BE();
    // A count that could be read proves that its four bytes exist, so the subtraction cannot go
    // below zero.
    if (!count || uint64_t(*count) * 8 > uint64_t(m_file->Size() - m_storeOffset - 4))
        throw Damaged(QStringLiteral("its bin count is impossible"));
    const QByteArray table = m_file->ReadAt(m_storeOffset + 4, int64_t(*count) * 8);
    ByteReader reader(table);
    // Bin positions count from the end of this table: a store at 1000 with 2 bins has base 1020,
    // and position 50 means file offset 1070.
    const int64_t base = m_storeOffset + 4 + int64_t(*count) * 8;
    m_binOffsets.reserve(*count);
    for (uint32_t i = 0; i < *count; ++i) {
        // An out-of-range position still gets an entry, so that bin numbers keep matching indexes
        // in m_binOffsets.
        const uint64_t position = *reader.TryU64BE();
        // Checked against the file at lookup; here only kept from overflowing.
        m_binOffsets.push_back(position > uint64_t(m_file->Size()) ? m_file->Size() : base + int64_t(position));
    }
}

// An unknown name fails at the first lookup that decodes a bin, not at opening, since the
// constructor does not call this. Uncompressed data is copied because the span does not own its
// bytes; DecodeBin passes a temporary.
QByteArray SlobReader::Decompress(const QString& compression, std::span<const char> data) {
    if (compression.isEmpty()) return QByteArray(data.data(), qsizetype(data.size()));
    if (compression == QLatin1String("zlib")) return Inflate(data);
    if (compression == QLatin1String("bz2")) return Bunzip(data);
    if (compression == QLatin1String("lzma2")) return Unlzma2(data);
    throw Platform::NotSupported(QStringLiteral("A slob compressed with '%1' cannot be read.").arg(compression));
}

// The shared pointer keeps a bin alive for a lookup still using it after the cache has let it go.
std::shared_ptr<const SlobReader::Bin> SlobReader::LoadBin(uint32_t index) const {
    return m_bins.Get(int64_t(index), [&] { return DecodeBin(index); });
}

// A bin is an item count, one byte per item that is skipped, a data length and the packed data.
// With 3 items at offset 1070, the length lies at 1077 and the data starts at 1081.
std::shared_ptr<const SlobReader::Bin> SlobReader::DecodeBin(uint32_t index) const {
    if (index >= m_binOffsets.size()) throw Damaged(QStringLiteral("a reference names a missing bin"));
    const int64_t offset = m_binOffsets[index];
    const QByteArray head = m_file->ReadAt(offset, 4);
    ByteReader headReader(head);
    const auto itemCount = headReader.TryU32BE();
    if (!itemCount || *itemCount > uint64_t(m_file->Size() - offset - 8)) throw Damaged(QStringLiteral("a bin lies outside the file"));
    const QByteArray lengthBytes = m_file->ReadAt(offset + 4 + *itemCount, 4);
    ByteReader lengthReader(lengthBytes);
    const auto length = lengthReader.TryU32BE();
    const int64_t dataStart = offset + 8 + *itemCount;
    if (!length || *length > uint64_t(m_file->Size() - dataStart)) throw Damaged(QStringLiteral("a bin runs past the file"));
    const QByteArray data = Decompress(m_compression, m_file->ReadAt(dataStart, *length));
    // Checked after unpacking, because the item table is inside the packed data; the reads below
    // rely on it to dereference without a test.
    if (uint64_t(*itemCount) * 4 > uint64_t(data.size())) throw Damaged(QStringLiteral("a bin is shorter than its item table"));
    auto bin = std::make_shared<Bin>();
    ByteReader reader(data);
    bin->offsets.reserve(*itemCount);
    for (uint32_t i = 0; i < *itemCount; ++i) bin->offsets.push_back(*reader.TryU32BE());
    bin->data = data;
    bin->itemsAt = qsizetype(*itemCount) * 4;
    return bin;
}

SlobReader::Located SlobReader::Locate(int32_t id) const {
    const Reference reference = m_references[size_t(id)];
    Located located{LoadBin(reference.bin), 0, 0};
    // An item number past the bin's table gives an empty item, not an error.
    if (reference.item >= located.bin->offsets.size()) return located;
    ByteReader reader(located.bin->Items());
    const uint32_t offset = located.bin->offsets[reference.item];
    const auto length = reader.Seek(offset) ? reader.TryU32BE() : std::nullopt;
    if (!length || !reader.TryBytes(*length)) throw Damaged(QStringLiteral("an item runs past its bin"));
    if (*length > uint32_t(DictionaryDataFile::kMaxEntryLength)) throw Damaged(QStringLiteral("an item is too large to be real"));
    // Start skips the four-byte length: offset 100 with length 20 covers bytes 104 to 123 of the
    // item area.
    located.start = qsizetype(offset) + 4;
    located.length = qsizetype(*length);
    return located;
}

QByteArray SlobReader::Content(const Located& item) {
    return ContentView(item).toByteArray();
}

// The view points into the bin, so it is valid only while something holds that bin, such as `item`
// itself. Locate has already checked the range that is cut out here.
QByteArrayView SlobReader::ContentView(const Located& item) {
    if (item.length == 0) return {};
    return QByteArrayView(item.bin->data).sliced(item.bin->itemsAt + item.start, item.length);
}

QString SlobReader::LinkArticles(const QString& html) {
    // Writers store cross-references as plain relative links to the other article's key.
    static const QRegularExpression anchor(QStringLiteral("(<a\\b[^>]*?\\bhref\\s*=\\s*)([\"'])(?!\\w+:|//|#|~/)([^\"'>]*)\\2"),
                                           QRegularExpression::CaseInsensitiveOption);
    return ArticleHtml::ReplaceAll(html, anchor, [](const QRegularExpressionMatch& match) {
        // Entities are decoded first, as the '#' in "&#39;" would otherwise pass for a fragment.
        // The fragment is cut before percent-decoding, so that "C%23#top" becomes "C%23" and then
        // the key "C#".
        QString target = HtmlEntities::Decode(match.capturedView(3));
        target.truncate(target.indexOf(u'#') < 0 ? target.size() : target.indexOf(u'#'));
        target = QUrl::fromPercentEncoding(target.toUtf8());
        // With no key left to look up, the anchor stays as it was.
        if (target.isEmpty()) return match.captured(0);
        return match.captured(1) + u'"' + ArticleHtml::Escape(ArticleHtml::LookupReference(target)) + u'"';
    });
}

std::optional<Article> SlobReader::GetArticle(QStringView word) const {
    const std::vector<int32_t> ids = m_index.Find(word);
    if (ids.empty()) return std::nullopt;
    Article article;
    ArticleLimits::AnswerBudget budget;
    QSet<uint64_t> seen;
    // The item bytes already served, per bin: (bin, start) → end. Items of one bin may all point
    // at the same bytes.
    std::map<std::pair<uint32_t, qsizetype>, qsizetype> served;
    for (const int32_t id : ids) {
        const Reference reference = m_references[size_t(id)];
        // The item number has 16 bits, so the pair packs without collisions: bin 2, item 5 is
        // 0x20005. Repeats are dropped before Locate and cost no decoding.
        const uint64_t target = uint64_t(reference.bin) << 16 | reference.item;
        if (seen.contains(target)) continue;
        seen.insert(target);
        const Located item = Locate(id);
        if (item.length > 0) {
            // Finds the last served range that starts before this one ends; ranges kept here do
            // not overlap, so no earlier one needs checking. After 104–124, a range 110–130 is
            // skipped because 124 > 110, while 124–140 is served.
            const auto next = served.lower_bound({reference.bin, item.start + item.length});
            if (next != served.begin() && std::prev(next)->first.first == reference.bin &&
                std::prev(next)->second > item.start)
                continue;
            served.emplace(std::pair{reference.bin, item.start}, item.start + item.length);
        }
        // Running out of budget ends the answer but keeps the sections already added.
        if (!budget.Take(item.length)) break;
        ArticleSection headword;
        headword.Class = QStringLiteral("slobdict");
        headword.Styles = &ArticleHtmlStyles::Slob();
        headword.Blocks.emplace();
        headword.Blocks->push_back(ArticleBlock::Text(BlockRole::Headword, m_index.Word(id)));
        article.Sections.push_back(std::move(headword));
        ArticleSection content;
        content.Class = QStringLiteral("slobdict");
        content.Html = kMathJax + ArticleHtml::LinkResources(LinkArticles(QString::fromUtf8(ContentView(item))), m_key) +
                       QStringLiteral("<br style=\"clear:both;\" />");
        article.Sections.push_back(std::move(content));
    }
    return article;
}

std::optional<DictionaryResource> SlobReader::GetResource(const QString& relativePath) const {
    const std::vector<int32_t> ids = m_index.Find(relativePath);
    if (ids.empty()) return std::nullopt;
    DictionaryResource resource;
    // Takes the first match only. Content copies the bytes because the Located holding the bin is
    // gone after this statement.
    resource.Data = Content(Locate(ids.front()));
    resource.MimeType = MimeTypes::ForPath(relativePath);
    return resource;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
