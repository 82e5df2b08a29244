#pragma once
// A Sudachi system dictionary ("system.dic", format version 1 or 2), read in place through a
// read-only memory mapping. Only the part-of-speech table is decoded at opening; lookups and word
// records are decoded on demand. The file is outside input: every read is bounds-checked and a
// table entry that points outside its table or the file fails with InvalidData, never reads past
// the mapping.
//
// Immutable after construction: const members are safe on any thread. The mapping lives as long as
// the object; moving or destroying it unmaps.

#include "Core/Segmentation/Japanese/Sudachi/PartOfSpeech.h"
#include "Core/Segmentation/Japanese/Sudachi/WordInfo.h"

#include <QFile>
#include <QString>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

struct WordParameters {
    uint16_t LeftId = 0;
    uint16_t RightId = 0;
    int16_t Cost = 0;
};

static_assert(std::endian::native == std::endian::little, "the dictionary is read as little-endian memory");

class SudachiDictionary {
public:
    static constexpr uint64_t kSystemDictionaryV1 = 0x7366D3F18BD111E7ULL;
    static constexpr uint64_t kSystemDictionaryV2 = 0xCE9F011A92394434ULL;

    // Maps and checks the file. Throws FileNotFound / IoError when it cannot be opened or mapped,
    // InvalidData "'<path>' is not a Sudachi system dictionary." for another version and
    // "'<path>' is truncated." when the tables do not fit in the file.
    explicit SudachiDictionary(const QString& path);
    ~SudachiDictionary();
    SudachiDictionary(const SudachiDictionary&) = delete;
    SudachiDictionary& operator=(const SudachiDictionary&) = delete;

    const QString& Path() const { return m_path; }
    // Distinct for every dictionary object of the process, never reused (unlike its address).
    uint64_t InstanceId() const { return m_instanceId; }
    uint64_t Version() const { return m_version; }
    const QString& Description() const { return m_description; }
    int64_t FileLength() const { return m_length; }

    // Appends (word id, end byte position) for every word whose UTF-8 headword is a prefix of
    // bytes[start, count): shorter headwords first, one length in word-id-list order. `out` is not
    // cleared. Nothing found appends nothing.
    void Lookup(const char* bytes, int count, int start, std::vector<std::pair<uint32_t, int32_t>>& out) const;
    // The record of `wordId`; with the dictionary form's surface when that is another word. The
    // split lists are left empty unless `withSplits` (the tokenizer, in its longest mode, has no use
    // for them and is spared their allocation).
    WordInfo GetWordInfo(uint32_t wordId, bool withSplits = true) const;
    WordParameters GetWordParameters(uint32_t wordId) const {
        if (wordId >= m_wordCount) ThrowBadWordId(wordId);
        const uint64_t at = m_wordParameters + uint64_t(wordId) * 6;
        return {ReadAt<uint16_t>(at), ReadAt<uint16_t>(at + 2), ReadAt<int16_t>(at + 4)};
    }
    uint32_t WordCount() const { return m_wordCount; }

    // The six levels of part of speech `posId`; InvalidData when there is no such entry.
    const PartOfSpeech& GetPartOfSpeech(uint32_t posId) const;
    int PartOfSpeechCount() const { return static_cast<int>(m_partsOfSpeech.size()); }
    // Index of the first entry equal to `pos` (ordinal), or -1.
    int FindPosId(const PartOfSpeech& pos) const;

    int LeftIdSize() const { return m_leftSize; }
    int RightIdSize() const { return m_rightSize; }
    // The matrix cost between a node whose right id is `previousRightId` and a following node whose
    // left id is `nextLeftId`. InvalidData when either id lies outside the matrix.
    int16_t ConnectionCost(uint16_t previousRightId, uint16_t nextLeftId) const {
        if (previousRightId >= m_leftSize || nextLeftId >= m_rightSize) ThrowBadConnection(previousRightId, nextLeftId);
        return ReadAt<int16_t>(m_matrix + (static_cast<uint64_t>(nextLeftId) * m_leftSize + previousRightId) * 2);
    }

private:
    // Unchecked read of a little-endian value; callers have checked the bounds.
    template <typename T>
    T ReadAt(uint64_t offset) const {
        T value;
        std::memcpy(&value, m_data + offset, sizeof value);
        return value;
    }
    [[noreturn]] void ThrowBadConnection(uint16_t previousRightId, uint16_t nextLeftId) const;
    [[noreturn]] void ThrowDamaged(const QString& what) const;
    void ReadHeaderAndGrammar(uint64_t& pos);
    void LocateLexicon(uint64_t& pos);
    uint32_t TrieUnit(uint64_t index) const {
        if (index >= m_trieUnits) ThrowBadTrieIndex();
        return ReadAt<uint32_t>(m_trie + index * 4);
    }
    [[noreturn]] void ThrowBadTrieIndex() const;
    [[noreturn]] void ThrowBadWordId(uint32_t wordId) const;
    QString ReadSurfaceOnly(uint32_t wordId) const;
    uint64_t WordInfoOffset(uint32_t wordId) const;

    QString m_path;
    uint64_t m_instanceId;
    std::unique_ptr<QFile> m_file;
    const uint8_t* m_data = nullptr;
    int64_t m_length = 0;
    uint64_t m_version = 0;
    QString m_description;
    std::vector<PartOfSpeech> m_partsOfSpeech;
    int m_leftSize = 0;
    int m_rightSize = 0;
    uint64_t m_matrix = 0;
    uint64_t m_trie = 0;
    uint64_t m_trieUnits = 0;
    uint64_t m_wordIdTable = 0;
    uint64_t m_wordIdTableSize = 0;
    uint64_t m_wordParameters = 0;
    uint32_t m_wordCount = 0;
    uint64_t m_wordInfoOffsets = 0;
};

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
