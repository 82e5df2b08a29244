#pragma once
// The word-frequency dictionary of the Chinese segmenter ("dict.txt"): every accepted word in
// ordinal UTF-16 order with its frequency, searched by binary search on spans of the input. No
// substring is made per lookup and no table of prefixes is built. Immutable once loaded; const
// members are safe on any thread.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Lexiwand::Core::Segmentation::Chinese {

class ChineseWordDictionary {
public:
    struct Match {
        bool Found = false;     // the span is a dictionary word
        int32_t Frequency = 0;  // its frequency when found, else 0
        bool IsPrefix = false;  // some dictionary word begins with the span (or is the span)
        bool operator==(const Match&) const = default;
    };

    // The words that begin with one prefix: indices [Begin, End) of the sorted words and the
    // prefix length. Start from Everything() and Extend it one code unit at a time.
    struct PrefixRange {
        uint32_t Begin = 0;
        uint32_t End = 0;
        uint32_t Depth = 0;
    };

    // Reads "dict.txt": per line the word before the first space and a signed 32-bit frequency
    // after it (white space around and a sign allowed; anything after a second space ignored);
    // lines without a space, or starting with one, are skipped; duplicates stay entries and all
    // count toward the total. Throws FileNotFound/IoError for the file and FormatError naming the
    // line for a frequency that is not a 32-bit integer; InvalidData when the total is not positive
    // (no route could be scored).
    static ChineseWordDictionary Load(const QString& path);

    // Binary search for `span`. When a word occurs more than once its last line's frequency counts,
    // as in jieba.
    Match Find(QStringView span) const;

    PrefixRange Everything() const { return {0, static_cast<uint32_t>(Count()), 0}; }
    // Narrows `range` to the words whose next code unit is `unit`, and answers Find for the longer
    // prefix (the same answer Find gives for it).
    Match Extend(PrefixRange& range, char16_t unit) const;

    qsizetype Count() const { return static_cast<qsizetype>(m_frequencies.size()); }
    int64_t TotalFrequency() const { return m_total; }
    std::u16string_view Word(qsizetype index) const { return {m_units.data() + m_offsets[index], m_lengths[index]}; }
    int32_t Frequency(qsizetype index) const { return m_frequencies[index]; }

private:
    uint32_t Length(uint32_t index) const { return m_lengths[index]; }
    char16_t Unit(uint32_t index, uint32_t depth) const { return m_units[m_offsets[index] + depth]; }

    std::vector<char16_t> m_units;       // the words in file order, one after another
    std::vector<uint32_t> m_offsets;     // the i-th word in sorted order begins at m_units[m_offsets[i]]
    std::vector<uint32_t> m_lengths;     // and has m_lengths[i] units
    std::vector<int32_t> m_frequencies;  // of the i-th word
    std::vector<uint32_t> m_firstUnit;   // 65,537 entries: first word whose first unit is >= c
    int64_t m_total = 0;
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
