/*
 * Loads the word list into flat arrays and answers lookups by binary search. Load collects the
 * words in one buffer of UTF-16 units, sorts a permutation of them, writes offsets, lengths and
 * frequencies in sorted order, and indexes the words by first unit. Find searches the whole list
 * for a complete span, while Extend narrows a range one unit at a time. Both rely on the ordinal
 * order and on copies of a word carrying the same frequency.
 */
#include "Core/Segmentation/Chinese/ChineseWordDictionary.h"

#include "Core/Segmentation/Chinese/ModelNumbers.h"
#include "Core/Segmentation/Chinese/ModelTextFile.h"
#include "Platform/Exceptions.h"

#include <algorithm>

namespace Lexiwand::Core::Segmentation::Chinese {

namespace {
struct Entry {
    uint32_t Offset;  // of the word in the decoded units
    uint32_t Length;
    int32_t Frequency;
};

std::u16string_view View(QStringView text) { return {text.utf16(), static_cast<size_t>(text.size())}; }
}  // namespace

ChineseWordDictionary ChineseWordDictionary::Load(const QString& path) {
    ModelTextFile file(path);
    ChineseWordDictionary dictionary;
    // Only the words are decoded, in file order; the sorted order is a permutation over them. The
    // capacity is an upper bound that stays mostly untouched.
    dictionary.m_units.reserve(file.Size());
    std::vector<char16_t> decoded;
    std::vector<Entry> entries;
    entries.reserve(600000);
    // Summed in 64 bits, because adding two large 32-bit frequencies can already overflow 32 bits.
    int64_t total = 0;
    QByteArrayView line;
    while (file.NextLine(line)) {
        const qsizetype space = line.indexOf(' ');
        // Covers both no space (-1) and an empty word (0). No empty word gets in, which the reads
        // of Unit(index, 0) below depend on.
        if (space <= 0) continue;
        QByteArrayView field = line.sliced(space + 1);
        const qsizetype next = field.indexOf(' ');
        // For a line "word 12 n" the field is first "12 n" and is cut here to "12".
        if (next >= 0) field = field.first(next);
        const auto frequency = ModelNumbers::ParseInt32(field);
        if (!frequency)
            throw Platform::FormatError(QStringLiteral("'%1' line %2: the frequency '%3' is not a 32-bit integer.")
                                            .arg(path)
                                            .arg(file.LineNumber())
                                            .arg(file.Decode(field)));
        decoded.resize(space);
        char16_t* const decodedEnd = file.Decode(line.first(space), decoded.data());
        // The offset is taken before the units are appended, so it points at the word's first
        // unit.
        entries.push_back({static_cast<uint32_t>(dictionary.m_units.size()), static_cast<uint32_t>(decodedEnd - decoded.data()),
                           *frequency});
        dictionary.m_units.insert(dictionary.m_units.end(), decoded.data(), decodedEnd);
        total += *frequency;
    }
    if (total <= 0)
        throw Platform::InvalidData(QStringLiteral("'%1' holds no words with a positive total frequency.").arg(path));
    dictionary.m_total = total;

    // This pointer is used by the sort and the grouping below, so m_units must not grow from here
    // on.
    const char16_t* const text = dictionary.m_units.data();
    const auto word = [text](const Entry& e) { return std::u16string_view(text + e.Offset, e.Length); };
    std::vector<uint32_t> order(entries.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable: copies of a word keep their file order, so that the last one can be found.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return word(entries[a]) < word(entries[b]); });

    dictionary.m_offsets.reserve(order.size());
    dictionary.m_lengths.reserve(order.size());
    dictionary.m_frequencies.reserve(order.size());
    // Each pass handles one run of equal words, from i to last, and gives every copy the frequency
    // of the last one. A word listed with 5 and then 8 is stored twice with 8, so a search that
    // lands on the first copy returns 8, while the total still includes 13.
    for (size_t i = 0; i < order.size();) {
        size_t last = i;
        while (last + 1 < order.size() && word(entries[order[last + 1]]) == word(entries[order[i]])) ++last;
        for (size_t copy = i; copy <= last; ++copy) {
            dictionary.m_offsets.push_back(entries[order[copy]].Offset);
            dictionary.m_lengths.push_back(entries[order[copy]].Length);
            dictionary.m_frequencies.push_back(entries[order[last]].Frequency);
        }
        i = last + 1;
    }

    // One entry more than there are code units, so that m_firstUnit[unit + 1] exists even for
    // 0xFFFF. If the sorted words begin with 0x4E00, 0x4E00 and 0x4E8C, entry 0x4E00 is 0 and
    // entry 0x4E01 is 2, which gives Extend the range [0, 2).
    dictionary.m_firstUnit.assign(0x10001, 0);
    uint32_t index = 0;
    const auto count = static_cast<uint32_t>(dictionary.m_frequencies.size());
    for (uint32_t unit = 0; unit <= 0x10000; ++unit) {
        while (index < count && dictionary.Unit(index, 0) < unit) ++index;
        dictionary.m_firstUnit[unit] = index;
    }
    return dictionary;
}

ChineseWordDictionary::Match ChineseWordDictionary::Find(QStringView span) const {
    const std::u16string_view key = View(span);
    // After the loop, low is the first word not less than the key. Words beginning with the key
    // follow each other, the key itself first, so this one word settles both answers. An empty
    // span is a prefix of the first word but is not found.
    size_t low = 0, high = m_frequencies.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (Word(mid) < key) low = mid + 1;
        else high = mid;
    }
    Match match;
    if (low < m_frequencies.size() && Word(low).substr(0, key.size()) == key) {
        match.IsPrefix = true;
        if (Word(low).size() == key.size()) {
            match.Found = true;
            match.Frequency = m_frequencies[low];
        }
    }
    return match;
}

ChineseWordDictionary::Match ChineseWordDictionary::Extend(PrefixRange& range, char16_t unit) const {
    uint32_t low = range.Begin, high = range.End;
    const uint32_t depth = range.Depth;
    // The first step takes its range from the index and ignores Begin and End, so a range of depth
    // 0 must stand for the whole dictionary.
    if (depth == 0) {
        low = m_firstUnit[unit];
        high = m_firstUnit[unit + 1u];
    } else {
        // The prefix itself (and its copies) sorts before every longer word that begins with it.
        while (low < high && Length(low) == depth) ++low;
        // Every word left is longer than depth, so Unit(mid, depth) stays inside the word. The
        // first search finds where the next unit reaches `unit`, the second where it passes it:
        // with next units B, C, C, D and the unit C, the range shrinks to the two in the middle.
        uint32_t first = low, last = high;
        while (first < last) {
            const uint32_t mid = first + (last - first) / 2;
            if (Unit(mid, depth) < unit) first = mid + 1;
            else last = mid;
        }
        low = first;
        last = high;
        while (first < last) {
            const uint32_t mid = first + (last - first) / 2;
            if (Unit(mid, depth) <= unit) first = mid + 1;
            else last = mid;
        }
        high = first;
    }
    // An empty range stays empty in later calls, so extending past a dead end is harmless and
    // simply gives no match.
    range = {low, high, depth + 1};
    Match match;
    match.IsPrefix = low < high;
    // The shortest word sorts first, so if the longer prefix is itself a word, it is the one at
    // low.
    if (match.IsPrefix && Length(low) == depth + 1) {
        match.Found = true;
        match.Frequency = m_frequencies[low];
    }
    return match;
}

}  // namespace Lexiwand::Core::Segmentation::Chinese
