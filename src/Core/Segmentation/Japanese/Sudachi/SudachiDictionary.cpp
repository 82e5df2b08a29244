/*
 * Opens the mapped file by walking it once from front to back: ReadHeaderAndGrammar, then
 * LocateLexicon, pass one position along and note where each table starts and how large it is.
 * Later calls work from those offsets: Lookup walks the trie to lists of word ids, and an id
 * indexes the table of record offsets that GetWordInfo decodes from. Variable-length data goes
 * through Cursor, which checks each read; fixed tables are read unchecked after their extent or
 * index has been tested.
 */
#include "Core/Segmentation/Japanese/Sudachi/SudachiDictionary.h"

#include "Platform/Exceptions.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

using Platform::InvalidData;

namespace {

// Bounds-checked reads that advance a byte position. A read past `end` throws InvalidData: the file
// is truncated (record < 0, while opening) or the record of word `record` is cut.
class Cursor {
public:
    Cursor(const uint8_t* data, uint64_t end, const QString& path, int64_t record = -1)
        : m_data(data), m_end(end), m_path(path), m_record(record) {}

    template <typename T>
    T Read(uint64_t& pos) const {
        Need(pos, sizeof(T));
        T value;
        std::memcpy(&value, m_data + pos, sizeof value);
        pos += sizeof value;
        return value;
    }
    uint64_t ReadU64(uint64_t& pos) const { return Read<uint64_t>(pos); }
    uint32_t ReadU32(uint64_t& pos) const { return Read<uint32_t>(pos); }
    uint16_t ReadU16(uint64_t& pos) const { return Read<uint16_t>(pos); }

    // Lengths below 128 take one byte; otherwise the first byte's low seven bits are the high
    // part. Bytes 0x81 0x05 give (1 << 8) | 5 = 261, and the largest length is 32767.
    int ReadStringLength(uint64_t& pos) const {
        const uint8_t first = Read<uint8_t>(pos);
        if (first < 128) return first;
        const uint8_t second = Read<uint8_t>(pos);
        return ((first & 0x7F) << 8) | second;
    }
    // Into a reused buffer (the string may lie at an odd address in the file).
    void ReadUtf16(uint64_t& pos, std::u16string& out) const {
        const int length = ReadStringLength(pos);
        // The length comes from the file, so it is checked before the buffer is resized or copied
        // into.
        Need(pos, uint64_t(length) * 2);
        out.resize(size_t(length));
        std::memcpy(out.data(), m_data + pos, size_t(length) * 2);
        pos += uint64_t(length) * 2;
    }
    QString ReadUtf16String(uint64_t& pos) const {
        const int length = ReadStringLength(pos);
        Need(pos, uint64_t(length) * 2);
        QString text(length, Qt::Uninitialized);
        std::memcpy(text.data(), m_data + pos, size_t(length) * 2);
        pos += uint64_t(length) * 2;
        return text;
    }
    std::vector<uint32_t> ReadU32Array(uint64_t& pos) const {
        const uint8_t count = Read<uint8_t>(pos);
        Need(pos, uint64_t(count) * 4);
        std::vector<uint32_t> values(count);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (count) std::memcpy(values.data(), m_data + pos, size_t(count) * 4);
        pos += uint64_t(count) * 4;
        return values;
    }
    // A fixed-size UTF-8 field cut at its first zero byte.
    QString ReadFixedString(uint64_t& pos, int size) const {
        Need(pos, size);
        const char* text = reinterpret_cast<const char*>(m_data + pos);
        pos += size;
        // The position has already moved over the whole field, however short the text; the length
        // limit covers a field with no zero byte.
        return QString::fromUtf8(text, qstrnlen(text, size));
    }
    void Need(uint64_t pos, uint64_t size) const {
        // Subtracting instead of adding keeps a huge size from wrapping round, and the first test
        // keeps the subtraction from going below zero. With m_end 100, pos 98 and size 4, only 2
        // bytes remain and the read throws.
        if (pos <= m_end && m_end - pos >= size) return;
        if (m_record < 0) throw InvalidData(QStringLiteral("'%1' is truncated.").arg(m_path));
        throw InvalidData(QStringLiteral("'%1' is damaged: the record of word %2 is cut.").arg(m_path).arg(m_record));
    }

private:
    const uint8_t* m_data;
    uint64_t m_end;
    // A reference, so a Cursor must not outlive the path string it was given.
    const QString& m_path;
    int64_t m_record;
};

// `text` as a string over storage that lives as long as the process, one per distinct text. Every
// morpheme carries its six part-of-speech strings; copying and dropping strings like these touches
// no reference count. There are a few hundred distinct levels in a dictionary, and a dictionary
// opened again finds its own already there.
QString Interned(std::u16string_view text) {
    // The transparent hash lets find take the view directly, so a text already in the pool costs
    // no temporary string.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view view) const { return std::hash<std::u16string_view>{}(view); }
    };
    static std::mutex lock;
    // Never freed: the strings outlive every user.
    static auto* const pool = new std::unordered_set<std::u16string, Hash, std::equal_to<>>;
    const std::lock_guard guard(lock);
    auto kept = pool->find(text);
    if (kept == pool->end()) kept = pool->emplace(text).first;
    // The result points into the pool's own element. Rehashing an unordered_set does not move its
    // elements, so the pointer stays valid while the pool grows.
    return QString::fromRawData(reinterpret_cast<const QChar*>(kept->data()), qsizetype(kept->size()));
}

// Relaxed order is enough, since only the uniqueness of the number matters and no other data is
// published with it.
uint64_t NextInstanceId() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

SudachiDictionary::SudachiDictionary(const QString& path)
    : m_path(path), m_instanceId(NextInstanceId()), m_file(std::make_unique<QFile>(path)) {
    if (!m_file->exists()) throw Platform::FileNotFound(QStringLiteral("'%1' does not exist.").arg(path));
    if (!m_file->open(QIODevice::ReadOnly))
        throw Platform::IoError(QStringLiteral("Cannot open '%1': %2").arg(path, m_file->errorString()));
    m_length = m_file->size();
    if (m_length < 8) throw InvalidData(QStringLiteral("'%1' is truncated.").arg(path));
    m_data = m_file->map(0, m_length);
    if (!m_data) throw Platform::IoError(QStringLiteral("Cannot map '%1': %2").arg(path, m_file->errorString()));
    // The destructor does not run for a constructor that throws, so the mapping is released here
    // before the error goes on.
    try {
        uint64_t pos = 0;
        ReadHeaderAndGrammar(pos);
        LocateLexicon(pos);
    } catch (...) {
        m_file->unmap(const_cast<uint8_t*>(m_data));
        m_data = nullptr;
        throw;
    }
}

SudachiDictionary::~SudachiDictionary() {
    if (m_data) m_file->unmap(const_cast<uint8_t*>(m_data));
}

void SudachiDictionary::ReadHeaderAndGrammar(uint64_t& pos) {
    const Cursor cursor(m_data, m_length, m_path);
    m_version = cursor.ReadU64(pos);
    if (m_version != kSystemDictionaryV1 && m_version != kSystemDictionaryV2)
        throw InvalidData(QStringLiteral("'%1' is not a Sudachi system dictionary.").arg(m_path));
    pos += 8;  // creation time
    m_description = cursor.ReadFixedString(pos, 256);
    const uint16_t posCount = cursor.ReadU16(pos);
    m_partsOfSpeech.resize(posCount);
    std::u16string level;
    for (PartOfSpeech& pos6 : m_partsOfSpeech) {
        for (QString& interned : pos6) {
            cursor.ReadUtf16(pos, level);
            interned = Interned(level);
        }
    }
    const auto left = cursor.Read<int16_t>(pos);
    const auto right = cursor.Read<int16_t>(pos);
    // A negative size would turn into a huge unsigned factor in the multiplication below.
    if (left < 0 || right < 0) throw InvalidData(QStringLiteral("'%1' has a negative matrix size.").arg(m_path));
    m_leftSize = left;
    m_rightSize = right;
    m_matrix = pos;
    pos += uint64_t(left) * uint64_t(right) * 2;
    // Asks for zero bytes, which tests just that the skipped matrix ends inside the file.
    // ConnectionCost reads its cells unchecked and relies on this.
    cursor.Need(pos, 0);
}

// Expects `pos` at the first byte after the matrix. The reads of the next size field also prove
// that the trie and the word id table fit; the parameter and offset tables, 6 and 4 bytes a word,
// are covered by the closing Need.
void SudachiDictionary::LocateLexicon(uint64_t& pos) {
    const Cursor cursor(m_data, m_length, m_path);
    m_trieUnits = cursor.ReadU32(pos);
    m_trie = pos;
    pos += m_trieUnits * 4;
    m_wordIdTableSize = cursor.ReadU32(pos);
    m_wordIdTable = pos;
    pos += m_wordIdTableSize;
    m_wordCount = cursor.ReadU32(pos);
    m_wordParameters = pos;
    pos += uint64_t(m_wordCount) * 6;
    m_wordInfoOffsets = pos;
    pos += uint64_t(m_wordCount) * 4;
    cursor.Need(pos, 0);
    // Lookup begins by reading unit 0, so a trie without units could not serve a single search.
    if (m_trieUnits == 0) throw InvalidData(QStringLiteral("'%1' has an empty word index.").arg(m_path));
}

void SudachiDictionary::ThrowDamaged(const QString& what) const {
    throw InvalidData(QStringLiteral("'%1' is damaged: %2.").arg(m_path, what));
}

void SudachiDictionary::ThrowBadConnection(uint16_t previousRightId, uint16_t nextLeftId) const {
    ThrowDamaged(QStringLiteral("connection ids %1/%2 lie outside the %3x%4 matrix")
                     .arg(previousRightId)
                     .arg(nextLeftId)
                     .arg(m_leftSize)
                     .arg(m_rightSize));
}

void SudachiDictionary::ThrowBadTrieIndex() const { ThrowDamaged(QStringLiteral("the word index points outside itself")); }

void SudachiDictionary::ThrowBadWordId(uint32_t wordId) const {
    ThrowDamaged(QStringLiteral("word id %1 does not exist").arg(wordId));
}

void SudachiDictionary::Lookup(const char* bytes, int count, int start,
                               std::vector<std::pair<uint32_t, int32_t>>& out) const {
    // darts-clone common-prefix search
    auto offsetOf = [](uint32_t unit) -> uint64_t { return uint64_t(unit >> 10) << ((unit & 0x200) >> 6); };
    // A unit's offset is its bits from 10 up, shifted left by 8 more when bit 9 is set: 0x400
    // gives 1, 0x600 gives 256. Offsets are combined with XOR, not added.
    uint64_t node = offsetOf(TrieUnit(0));
    for (int pos = start; pos < count; ++pos) {
        const auto byte = static_cast<uint8_t>(bytes[pos]);
        node ^= byte;
        const uint32_t unit = TrieUnit(node);
        // The low byte is the unit's label. Bit 31 marks a value unit and stays in the mask, so a
        // zero byte in the text cannot match one. A mismatch ends the search and keeps what was
        // found.
        if ((unit & 0x800000FF) != byte) return;
        node ^= offsetOf(unit);
        // Bit 8 says that a headword ends here; its value unit then sits at the children's base
        // itself, and holds the position of a word id list.
        if (!(unit & 0x100)) continue;
        const uint64_t list = TrieUnit(node) & 0x7FFFFFFF;
        if (list >= m_wordIdTableSize) ThrowDamaged(QStringLiteral("a word list lies outside its table"));
        const uint8_t n = m_data[m_wordIdTable + list];
        // The list is one count byte and n four-byte ids, so three ids need 13 bytes. The count
        // can be read only after the check above.
        if (list + 1 + uint64_t(n) * 4 > m_wordIdTableSize) ThrowDamaged(QStringLiteral("a word list runs past its table"));
        for (uint8_t k = 0; k < n; ++k) {
            const auto wordId = ReadAt<uint32_t>(m_wordIdTable + list + 1 + uint64_t(k) * 4);
            if (wordId >= m_wordCount) ThrowBadWordId(wordId);
            out.emplace_back(wordId, pos + 1);
        }
    }
}

// The id is checked but the offset it yields is not; it counts from the start of the file, and the
// caller's Cursor tests it at the first read.
uint64_t SudachiDictionary::WordInfoOffset(uint32_t wordId) const {
    if (wordId >= m_wordCount) ThrowBadWordId(wordId);
    return ReadAt<uint32_t>(m_wordInfoOffsets + uint64_t(wordId) * 4);
}

// The surface is the record's first field, so one string is enough. Because this does not follow
// dictionary forms further, two words that name each other cause no recursion.
QString SudachiDictionary::ReadSurfaceOnly(uint32_t wordId) const {
    const Cursor cursor(m_data, m_length, m_path, wordId);
    uint64_t pos = WordInfoOffset(wordId);
    return cursor.ReadUtf16String(pos);
}

// Fields have no index of their own: each read moves `pos` to the next, so the order below is the
// file's layout and must not change.
WordInfo SudachiDictionary::GetWordInfo(uint32_t wordId, bool withSplits) const {
    const Cursor cursor(m_data, m_length, m_path, wordId);
    uint64_t pos = WordInfoOffset(wordId);
    WordInfo info;
    info.Surface = cursor.ReadUtf16String(pos);
    info.HeadWordByteLength = cursor.ReadStringLength(pos);
    info.PosId = cursor.ReadU16(pos);
    info.RawNormalizedForm = cursor.ReadUtf16String(pos);
    info.DictionaryFormWordId = cursor.Read<int32_t>(pos);
    info.RawReading = cursor.ReadUtf16String(pos);
    // The split lists come last of the fields read here, so skipping them leaves no later field
    // misplaced.
    if (withSplits) {
        info.AUnitSplit = cursor.ReadU32Array(pos);
        info.BUnitSplit = cursor.ReadU32Array(pos);
    }
    const int32_t dictionaryForm = info.DictionaryFormWordId;
    // A negative id or the word's own leaves RawDictionaryForm unset. Any other id is checked by
    // WordInfoOffset, and errors then name that word, not this one.
    if (dictionaryForm >= 0 && uint32_t(dictionaryForm) != wordId) info.RawDictionaryForm = ReadSurfaceOnly(dictionaryForm);
    return info;
}

const PartOfSpeech& SudachiDictionary::GetPartOfSpeech(uint32_t posId) const {
    if (posId >= m_partsOfSpeech.size()) ThrowDamaged(QStringLiteral("part of speech %1 does not exist").arg(posId));
    return m_partsOfSpeech[posId];
}

int SudachiDictionary::FindPosId(const PartOfSpeech& pos) const {
    for (size_t i = 0; i < m_partsOfSpeech.size(); ++i) {
        if (m_partsOfSpeech[i] == pos) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
