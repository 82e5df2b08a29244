#pragma once
// One file of the MDict container, version 2: a dictionary (".mdx", records are article texts) or
// a resource file (".mdd", records are media files keyed by their "\"-separated paths). Opening
// reads the header attributes and every key block into a HeadwordIndex and keeps the tables that
// locate each record; records are read on demand, the last few expanded record blocks cached.
//
// Every size and count read from the file is checked against the bytes the file really holds and
// capped before anything is allocated: each block expands within the deflate limit, all key
// blocks together to at most 16 times their stored size (which bounds the key count too).
// So a damaged or hostile file ends in an error rather than gigabytes. Record() may be called
// from any number of threads (positional reads; the block cache has its own lock).

#include "Core/Dictionaries/Engine/DecodedBlockCache.h"
#include "Core/Dictionaries/Engine/HeadwordIndex.h"
#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Core/Dictionaries/Engine/ScanProgress.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class MdictFile {
public:
    // How the file's texts are encoded: keys always, and the records of an ".mdx".
    enum class Encoding { Utf8, Utf16, Legacy };

    // The most a block may expand to: a deflate stream cannot expand more than 1032-fold, and no
    // real block comes near 256 MiB.
    static constexpr int64_t kMaxBlockLength = int64_t(256) << 20;

    // Opens and indexes `path`. Throws NotSupported for another version, a registration-key
    // encryption or a block packing other than stored and zlib; InvalidData, EndOfStream for
    // damaged tables; the file's own open and read errors.
    MdictFile(const QString& path, const ProgressCallback& progress);
    MdictFile(const MdictFile&) = delete;
    MdictFile& operator=(const MdictFile&) = delete;

    // Header attributes, values HTML-decoded; a later attribute replaces an earlier one.
    const QHash<QString, QString>& Header() const { return m_header; }
    // Every key, id = entry number in file order, as UTF-8.
    const HeadwordIndex& Keys() const { return m_keys; }
    Encoding TextEncoding() const { return m_encoding; }

    // Where the record of key `id` lies in the expanded records: [start, end), from its offset to
    // the next key's, clipped to its block; nothing when it cannot be located or is empty. A
    // hostile file may give keys overlapping ranges.
    struct Range {
        int64_t start;
        int64_t end;
    };
    std::optional<Range> RecordRange(int32_t id) const;
    // The bytes of RecordRange(id); empty when it cannot be located. Throws NotSupported for a
    // block packed otherwise, InvalidData for a damaged block or a record above
    // DictionaryDataFile::kMaxEntryLength.
    QByteArray Record(int32_t id) const;
    // Record bytes as text in the file's encoding (legacy Chinese code pages through ICU).
    QString DecodeText(QByteArrayView bytes) const;

    // Unpacks a stored block (method byte, 3 unused bytes, checksum, payload) to `expandedSize`
    // bytes. `what` names the file in messages.
    static QByteArray Expand(std::span<const char> block, int64_t expandedSize, const QString& what);
    // Unscrambles a key-block table of a file marked "Encrypted" 2, in place.
    static void Unscramble(std::span<char> block);

private:
    struct KeyBlock {
        int64_t storedSize;
        int64_t expandedSize;
    };
    void ReadHeader();
    void ReadKeys(const ProgressCallback& progress);
    std::vector<KeyBlock> ReadKeyBlockSizes(QByteArray table, int64_t expandedSize, int64_t blockCount) const;
    void ReadContentsIndex();
    int64_t ReadCount(int64_t at, int64_t limit, const char* what) const;
    QByteArray ReadExactly(int64_t at, int64_t count) const;
    QByteArray Block(size_t index) const;

    RandomAccessFile m_file;
    QString m_name;
    QHash<QString, QString> m_header;
    Encoding m_encoding = Encoding::Utf8;
    QByteArray m_legacyCodePage;  // ICU converter name when Legacy
    bool m_isResourceFile = false;
    int64_t m_position = 0;
    HeadwordIndex m_keys;
    std::vector<int64_t> m_recordOffsets;  // one per key, then the total expanded size
    std::vector<int64_t> m_blockStarts;    // expanded start of each record block, then the total
    std::vector<int64_t> m_blockPositions;
    std::vector<int64_t> m_blockStoredSizes;

    mutable DecodedBlockCache<QByteArray> m_blocks;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
