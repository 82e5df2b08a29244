/*
 * Checks how a headword index folds, sorts, finds, stores and reloads its words. Most tests build
 * an index from a word list, where a word's id is its position in the list, and then compare the
 * ids that Find returns or the sort order that OrderOf extracts. The stored form is a count and a
 * byte length, the headword bytes, count + 1 start offsets and the ids in sort order, with 32-bit
 * numbers throughout. OrderOf, the size checks and the hand-made streams all depend on that
 * layout, so a change to it has to be made in each of them.
 */
#include "Core/Dictionaries/Engine/HeadwordIndex.h"
#include "Core/Dictionaries/Engine/MappedFileDevice.h"

#include "Platform/Exceptions.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using Lexiwand::Platform::EndOfStream;
using Lexiwand::Platform::InvalidData;

// Ids follow the order of the Add calls from 0, and a repeated word gets an id of its own.
HeadwordIndex Build(const std::vector<std::string>& words) {
    HeadwordIndex::Builder builder;
    for (const auto& w : words) builder.Add(w);
    return builder.Build();
}

// Lets an id list be written inside a test macro: the preprocessor splits arguments at commas
// within bare braces, but not within the parentheses of a call.
std::vector<int32_t> Ids(std::initializer_list<int32_t> ids) { return ids; }

// The index order as "word#id" items, so a failing case shows the whole order.
std::string OrderOf(const HeadwordIndex& index) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    index.WriteTo(buffer);
    std::string out;
    const int32_t n = index.Count();
    // The order is the last array of the stream, four bytes per id, so it is found by counting
    // back from the end.
    const char* order = bytes.constData() + bytes.size() - 4 * n;
    for (int32_t i = 0; i < n; ++i) {
        int32_t id;
        // Headword bytes are not padded, so the ids can lie at unaligned addresses and are copied
        // out instead of read through a pointer. With 4 words of 14 bytes in all, the order starts
        // at 8 + 14 + 20 = 42.
        std::memcpy(&id, order + 4 * i, 4);
        const auto w = index.WordBytes(id);
        out += std::string(w.begin(), w.end()) + "#" + std::to_string(id) + " ";
    }
    return out;
}

// Calls `read` with the bytes in a buffer and again in a mapped file, the two ways a cache is read.
void ForEachDevice(const QByteArray& bytes, const std::function<void(QIODevice&)>& read) {
    {
        // QBuffer needs a non-const array to work on. The inner scope also ends the "read" trace
        // before the mapped run begins.
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        SCOPED_TRACE("read");
        read(buffer);
    }
    // Declared before the file and the mapping, so it is destroyed after them and the folder is
    // removed only once the mapping is released.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("index")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the written bytes, so that the mapping sees the whole file.
    file.close();
    const auto mapped = MappedFileDevice::Open(file.fileName());
    ASSERT_TRUE(mapped);
    SCOPED_TRACE("mapped");
    read(*mapped);
}

TEST(HeadwordIndexTest, FindsEveryHeadwordEqualUnderSimpleLowerCasing) {
    // Folding maps one character to one character. "SS" therefore becomes "ss" and finds id 9 but
    // not the sharp s at id 8, and the only headword matching "i" is the dotted capital at id 11.
    const HeadwordIndex index = Build({"Apple", "apple", "APPLE", "ab", "abc", "É", "é", "e", "ß", "ss", "", "İ"});
    struct Case {
        const char* name;
        QString word;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"case folds, ids ascending", QStringLiteral("aPpLe"), Ids({0, 1, 2})},
        {"no prefix match", QStringLiteral("a"), {}},
        {"ab is not abc", QStringLiteral("ab"), Ids({3})},
        {"accented capitals fold", QStringLiteral("é"), Ids({5, 6})},
        {"no diacritic folding", QStringLiteral("e"), Ids({7})},
        {"no multi-character folding", QStringLiteral("SS"), Ids({9})},
        {"sharp s only itself", QStringLiteral("ß"), Ids({8})},
        {"empty word finds the empty headword", QString(), Ids({10})},
        {"dotted capital I folds to i", QStringLiteral("i"), Ids({11})},
        {"unknown word", QStringLiteral("pear"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(index.Find(c.word), c.expected);
    }
}

TEST(HeadwordIndexTest, SortsByFoldedCodePointsThenById) {
    // Ties keep file order; a folded prefix sorts first; the empty headword comes first of all.
    const HeadwordIndex index = Build({"b", "B", "abc", "ab", "", "Ab", "\xC3\xA9", "z"});
    // The leading "#4" is the empty headword, with nothing before its id. The accented e comes
    // after z because U+00E9 is greater than U+007A; no language's alphabet is applied.
    EXPECT_EQ(OrderOf(index), "#4 ab#3 Ab#5 abc#2 b#0 B#1 z#7 \xC3\xA9#6 ");
}

TEST(HeadwordIndexTest, IllFormedUtf8ComparesAsReplacementCharacters) {
    // "\xE2\x82" is one maximal invalid subpart (one U+FFFD); "\xFF\xFE" is two.
    const HeadwordIndex index = Build({"a\xE2\x82z", "a\xFF\xFEz", "a\xEF\xBF\xBDz", "\x80"});
    // Id 0 has a cut three-byte sequence and id 2 a correctly encoded U+FFFD; both fold to the
    // same code points, so both are found.
    EXPECT_EQ(index.Find(QStringLiteral("a\uFFFDz")), Ids({0, 2}));
    EXPECT_EQ(index.Find(QStringLiteral("a\uFFFD\uFFFDz")), Ids({1}));
    EXPECT_EQ(index.Find(QStringLiteral("\uFFFD")), Ids({3}));
    // A lone surrogate in the word counts as U+FFFD too.
    EXPECT_EQ(index.Find(QString(QChar(0xD800))), Ids({3}));
    EXPECT_EQ(index.Word(0), QStringLiteral("a\uFFFDz"));

    const struct {
        const char* a;
        const char* b;
        int sign;
    } compares[] = {
        {"abc", "ABC", 0}, {"ab", "abc", -1}, {"b", "a", 1}, {"\xC3\x89", "\xC3\xA9", 0}, {"\xE2\x82", "\xEF\xBF\xBD", 0},
        {"\xF0\x9F\x98\x80", "\xEF\xBF\xBF", 1},
    };
    for (const auto& c : compares) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // Only the sign of the result is compared. The last pair is ordered by code point: U+1F600
        // is above U+FFFF, whereas comparing UTF-16 units would put its lead surrogate 0xD83D
        // first.
        const int r = HeadwordIndex::CompareFolded(std::string_view(c.a), std::string_view(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

TEST(HeadwordIndexTest, SerialisesAndReadsBackWithoutSorting) {
    const HeadwordIndex empty = Build({});
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        empty.WriteTo(buffer);
    }
    // Even an empty index stores one start offset: 8 bytes of lengths plus 4 for that offset.
    EXPECT_EQ(bytes, QByteArray(12, '\0'));

    const HeadwordIndex index = Build({"Dog", "cat", "dog", "émeu"});
    bytes.clear();
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        index.WriteTo(buffer);
    }
    // The headwords take 3 + 3 + 3 + 5 = 14 bytes, as the accented letter needs two in UTF-8. Five
    // starts bound the four words, followed by four ids.
    EXPECT_EQ(bytes.size(), 8 + 14 + 5 * 4 + 4 * 4);
    // Followed by another field, so that a mapped index is seen to stop at its own end.
    ForEachDevice(bytes + "tail", [&](QIODevice& in) {
        const HeadwordIndex read = HeadwordIndex::ReadFrom(in);
        // ReadFrom must leave the device right behind the order array, or the next field would be
        // read from the wrong place.
        EXPECT_EQ(in.read(4), "tail");
        EXPECT_EQ(read.Count(), 4);
        EXPECT_EQ(read.Find(QStringLiteral("DOG")), Ids({0, 2}));
        EXPECT_EQ(read.Find(QStringLiteral("ÉMEU")), Ids({3}));
        EXPECT_EQ(OrderOf(read), OrderOf(index));
    });
}

// The ids of `words` sorted by a plain comparison sort: folded headword, then id.
std::string ComparisonSortOrder(const std::vector<std::string>& words) {
    std::vector<int32_t> ids(words.size());
    std::iota(ids.begin(), ids.end(), 0);
    std::sort(ids.begin(), ids.end(), [&](int32_t a, int32_t b) {
        const int c = HeadwordIndex::CompareFolded(words[size_t(a)], words[size_t(b)]);
        // Breaking ties by id leaves no two elements equal, so the unstable std::sort can produce
        // only one order. The output has the same format as OrderOf, which lets the two strings be
        // compared.
        return c != 0 ? c < 0 : a < b;
    });
    std::string out;
    for (int32_t id : ids) out += words[size_t(id)] + "#" + std::to_string(id) + " ";
    return out;
}

TEST(HeadwordIndexTest, BuildOrdersAsAComparisonSort) {
    // Pieces that share long prefixes, differ only in case, in bytes past the eighth, in NUL
    // bytes, in ill-formed UTF-8 and in three-byte scripts, so every radix pass and every tie run
    // is exercised.
    const std::vector<std::string> pieces = {"a", "A", "b", "z", "\xC3\xA9", "\xC3\x89", "\xC3\x9F", "\xC4\xB0", "i", "\xFF",
                                             "\xE2\x82", std::string(1, '\0'), "\xE6\x97\xA5", "\xE6\x9C\xAC", "\xF0\x9F\x98\x80"};
    std::vector<std::string> words;
    // A fixed seed gives the same words on every run, so a failure can be repeated.
    uint32_t state = 12345;
    // The low bits of such a generator repeat after short periods, so the lowest eight are dropped
    // before the modulo is taken.
    const auto next = [&] { return state = state * 1664525u + 1013904223u, state >> 8; };
    for (int i = 0; i < 150000; ++i) {  // enough to sort on more than one thread
        std::string word = i % 3 == 0 ? "abcdefgh" : "";  // a shared eight-byte prefix
        // Zero pieces are possible, which leaves an empty word or the bare prefix and so yields
        // many exact duplicates for the tie handling.
        for (uint32_t n = next() % 12; n > 0; --n) word += pieces[next() % pieces.size()];
        words.push_back(word);
    }
    EXPECT_EQ(OrderOf(Build(words)), ComparisonSortOrder(words));
}

// Writes the numbers in the machine's own byte order, the same one OrderOf assumes when it copies
// ids out.
QByteArray Int32s(std::initializer_list<int32_t> values) {
    QByteArray out;
    for (int32_t v : values) out.append(reinterpret_cast<const char*>(&v), 4);
    return out;
}

TEST(HeadwordIndexTest, ReadFromRejectsDamagedStreams) {
    struct Case {
        const char* name;
        QByteArray stream;
        const char* message;  // empty: InvalidData "inconsistent"
    };
    // Each stream breaks one rule of the layout. Two words need three starts, so the stream with
    // only two ends early, while the order 0, 0 is complete but names one id twice. Four times the
    // huge count no longer fits in 32 bits, yet it must still be reported as missing data.
    const Case cases[] = {
        {"negative count", Int32s({-1, 0}), "Headword index has a negative length."},
        {"negative byte length", Int32s({0, -5}), "Headword index has a negative length."},
        {"cut inside the starts", Int32s({2, 2}) + "ab" + Int32s({0, 1}), "Headword index ends before its arrays do."},
        {"huge lengths, little data", Int32s({0x7FFFFFF0, 0x7FFFFFF0}) + "abc", "Headword index ends before its arrays do."},
        {"starts decrease", Int32s({2, 2}) + "ab" + Int32s({0, 2, 1, 0, 1}), nullptr},
        {"start beyond the bytes", Int32s({1, 1}) + "a" + Int32s({0, 9, 0}), nullptr},
        {"order not a permutation", Int32s({2, 2}) + "ab" + Int32s({0, 1, 2, 0, 0}), nullptr},
        {"order out of range", Int32s({1, 1}) + "a" + Int32s({0, 1, 7}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForEachDevice(c.stream, [&](QIODevice& in) {
            try {
                HeadwordIndex::ReadFrom(in);
                ADD_FAILURE() << "no failure";
            } catch (const InvalidData& e) {
                EXPECT_EQ(e.Message(), c.message ? QString::fromLatin1(c.message) : QStringLiteral("Headword index is inconsistent."));
            } catch (const EndOfStream& e) {
                // Inconsistent content has to arrive as InvalidData, so a case without a message
                // fails here. Stopping at this point also keeps the null pointer out of the next
                // line.
                ASSERT_NE(c.message, nullptr);
                EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
            }
        });
    }
}

TEST(HeadwordIndexTest, ReadFromTrustsTheSortOrderButStaysInBounds) {
    // "ba", "a" in id order, stored as if "ba" sorted first: loads, and lookups only miss.
    QByteArray bytes = Int32s({2, 3}) + "baa" + Int32s({0, 2, 3, 0, 1});
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    const HeadwordIndex index = HeadwordIndex::ReadFrom(in);
    EXPECT_EQ(index.Count(), 2);
    for (const char* word : {"a", "ba", "b", "", "zz"}) EXPECT_LE(index.Find(QString::fromLatin1(word)).size(), 1u) << word;
}

TEST(HeadwordIndexTest, WordBytesRejectsIdsOutsideTheIndex) {
    const HeadwordIndex index = Build({"one"});
    // Valid ids run from 0 to Count() - 1, so with one word the first rejected id is 1.
    EXPECT_THROW(index.WordBytes(1), Lexiwand::Platform::ArgumentError);
    EXPECT_THROW(index.WordBytes(-1), Lexiwand::Platform::ArgumentError);
}
}  // namespace
