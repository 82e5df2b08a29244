#pragma once
// The sorted index of UTF-8 headwords that every reader answers exact lookups with. Headwords are
// compared code point by code point after simple (one-to-one, culture-independent) lower-casing;
// there is no prefix or fuzzy search. A reader adds its headwords in file order with Builder,
// keeps its own per-id arrays indexed by the id Add returned, and turns the ids Find returns back
// into entries.
//
// Immutable once built: Find and WordBytes may be called from any number of threads at once.

#include "Core/Dictionaries/Engine/CacheArray.h"

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class HeadwordIndex {
public:
    class Builder {
    public:
        Builder();
        // Copies the headword (possibly empty, not necessarily valid UTF-8) and returns its id: the
        // 0-based insertion number. Throws InvalidData when the index would exceed 2 GiB of text
        // or 2^31 - 2 headwords.
        int32_t Add(std::span<const char> utf8);
        int32_t Count() const { return static_cast<int32_t>(m_starts.size() - 1); }
        // Room for `headwords` more headwords of `bytes` more bytes, so a reader that knows its
        // sizes builds without regrowing.
        void Reserve(size_t headwords, size_t bytes);
        // Sorts and returns the index; the builder is empty afterwards.
        HeadwordIndex Build();

    private:
        std::vector<char> m_bytes;
        std::vector<int32_t> m_starts;
    };

    // An index with no headwords.
    HeadwordIndex();

    // Number of headwords; readers report it as the dictionary's word count.
    int32_t Count() const { return static_cast<int32_t>(m_order.size()); }

    // Every id whose headword equals `word` under CompareFolded, ascending (file order). Empty
    // when nothing matches; never fails. A lone surrogate in `word` counts as U+FFFD.
    std::vector<int32_t> Find(QStringView word) const;
    // The same for a key already encoded as UTF-8.
    std::vector<int32_t> FindUtf8(std::span<const char> key) const;

    // The stored bytes of headword `id`. Throws ArgumentError for an id outside 0 .. Count()-1.
    std::span<const char> WordBytes(int32_t id) const;
    // The stored headword decoded from UTF-8 (ill-formed bytes as U+FFFD).
    QString Word(int32_t id) const;

    // The binary form: count, byte length, bytes, starts[0..count], order; little-endian 32-bit
    // integers, no header. Throws IoError when the device refuses the bytes.
    void WriteTo(QIODevice& device) const;
    // Reads what WriteTo wrote. Throws InvalidData "Headword index has a negative length.",
    // EndOfStream "Headword index ends before its arrays do." or "Headword index ends inside its
    // word buffer.", and InvalidData "Headword index is inconsistent." when the arrays do not form
    // a valid index (starts out of order or out of range, order not a permutation), so a damaged
    // cache is caught at load and can be rebuilt. The sort order itself is trusted (checking it
    // costs as much as sorting): an index out of order misses words but stays memory-safe.
    // Allocation is bounded by the bytes the device actually holds. From a MappedFileDevice the
    // arrays are viewed in place (the index keeps the mapping alive), after the same checks.
    static HeadwordIndex ReadFrom(QIODevice& device);

    // Folded comparison of two UTF-8 runs: negative, zero or positive. Ill-formed sequences count
    // as U+FFFD, one per maximal invalid subpart. When one run is exhausted the result is the
    // difference of the bytes left.
    static int CompareFolded(std::span<const char> a, std::span<const char> b);

private:
    HeadwordIndex(std::shared_ptr<const void> wordsOwner, std::span<const char> words, CacheArray<int32_t> starts,
                  CacheArray<int32_t> order);
    void Validate() const;
    std::span<const char> Bytes(int32_t id) const {
        const int32_t start = m_starts[static_cast<size_t>(id)];
        return m_words.subspan(static_cast<size_t>(start), static_cast<size_t>(m_starts[static_cast<size_t>(id) + 1] - start));
    }

    std::shared_ptr<const void> m_wordsOwner;  // keeps m_words valid (built bytes or a mapped cache)
    std::span<const char> m_words;
    CacheArray<int32_t> m_starts;  // Count() + 1 elements
    CacheArray<int32_t> m_order;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
