// char.def parsing and the normalization of input text, with the three offset systems (normalized
// index, UTF-8 byte, source UTF-16) kept consistent.

#include "Core/Segmentation/Japanese/Sudachi/CharacterCategory.h"
#include "Core/Segmentation/Japanese/Sudachi/SudachiNormalizer.h"
#include "JapaneseTestData.h"
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Testing::Japanese;
using Lexiwand::Platform::MessageOf;

namespace {

// Built from the shipped definition files on first use and then shared by the tests through a
// const reference, which saves parsing the files again for each sample.
const SudachiNormalizer& ShippedNormalizer() {
    static const SudachiNormalizer normalizer(CharacterCategory::Parse(ReadText(AssetDefinition(QStringLiteral("char.def")))),
                                              ReadText(AssetDefinition(QStringLiteral("rewrite.def"))));
    return normalizer;
}

QString FromRunes(const std::vector<int32_t>& runes) {
    QString text;
    // A code point above U+FFFF becomes a surrogate pair, so the text may be longer than the
    // vector.
    for (int32_t rune : runes) text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&rune), 1);
    return text;
}

// "abc 0,1,2,3": the normalized text, then the source UTF-16 offset of every normalized position.
QString Golden(const InputText& input) {
    QStringList offsets;
    // The loop includes Size() itself, because the end of the text has an offset too: "abc" lists
    // four offsets, and empty text still gives " 0".
    for (int32_t i = 0; i <= input.Size(); ++i) offsets << QString::number(input.SourceOffsetOf(i));
    return FromRunes(input.CodePoints) + u' ' + offsets.join(u',');
}

// Every position agrees across the three offset systems.
void ExpectConsistent(const InputText& input) {
    const int32_t n = input.Size();
    // The per-position arrays have one extra entry for the end, and ByteToIndex has one entry per
    // byte plus the end. For 𠮷野 that is three ByteOffsets (0, 4, 7) and eight ByteToIndex entries.
    // These checks stop the helper before the loop could index past a short array.
    ASSERT_EQ(input.ByteOffsets.size(), size_t(n) + 1);
    ASSERT_EQ(input.ToSource.size(), size_t(n) + 1);
    ASSERT_EQ(input.ByteToIndex.size(), input.Bytes.size() + 1);
    EXPECT_EQ(QString::fromUtf8(input.Bytes.data(), input.Bytes.size()), FromRunes(input.CodePoints));
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(input.ByteToIndex[input.ByteOffsets[i]], i);
        EXPECT_EQ(input.NormalizedSlice(i, i + 1), FromRunes({input.CodePoints[i]}));
        // Equal neighbours are allowed, since one source character can expand into several: ㍿
        // yields the offsets 0,1,1,1,1.
        EXPECT_LE(input.ToSource[i], input.ToSource[i + 1]) << "source positions never go back";
    }
    EXPECT_EQ(input.ByteToIndex.back(), n);
    EXPECT_EQ(input.SourceOffsets.back(), input.SourceText.size());
    // ToSource holds indexes into SourceOffsets, not UTF-16 offsets. For 𠮷野 the SourceOffsets are
    // 0, 2, 3, so the last ToSource entry is 2 and leads to the text length 3.
    EXPECT_EQ(input.ToSource.back(), int32_t(input.SourceOffsets.size()) - 1);
}

}  // namespace

TEST(CharacterCategoryTest, RangesCombineAndDefinitionsAreRead) {
    // Both ends of a range belong to it, and overlapping ranges add up: 0x55 lies in both and gets
    // all three categories, 0x60 only those of the second. ALPHA after the # must not count, or
    // 0x60 would carry it as well. Indentation, blank lines and a CR before the line end are
    // accepted.
    const CharacterCategory categories = CharacterCategory::Parse(QStringLiteral(
        "# comment\n"
        "DEFAULT 0 1 0  # trailing comment\n"
        "KANJI   0 0 2\n"
        "KANJI   1 1 3\n"
        "\n"
        "0x0041..0x005A ALPHA\n"
        "0x0050..0x0060 SYMBOL NUMERIC # comment ALPHA\n"
        "  0x4E00  KANJI\r\n"));
    EXPECT_EQ(categories.GetCategoryTypes(0x41), Categories::Alpha);
    EXPECT_EQ(categories.GetCategoryTypes(0x55), Categories::Alpha | Categories::Symbol | Categories::Numeric);
    EXPECT_EQ(categories.GetCategoryTypes(0x60), Categories::Symbol | Categories::Numeric);
    EXPECT_EQ(categories.GetCategoryTypes(0x61), Categories::Default) << "past the ranges";
    EXPECT_EQ(categories.GetCategoryTypes(0x20), Categories::Default) << "below the ranges";
    EXPECT_EQ(categories.GetCategoryTypes(0x4E00), Categories::Kanji);
    EXPECT_EQ(categories.GetCategoryTypes(0x20000), Categories::Default);
    EXPECT_EQ(categories.CategoryInfos().at(Categories::Kanji), (CategoryInfo{Categories::Kanji, true, true, 3}))
        << "a later line replaces an earlier one";
    // The 0x prefix is optional, surrounding spaces are ignored, and digits may be lower case.
    EXPECT_EQ(CharacterCategory::ParseHex(u" 0x3041 "), 0x3041);
    EXPECT_EQ(CharacterCategory::ParseHex(u"ff"), 0xFF);
}

TEST(CharacterCategoryTest, BadLinesFailWithTheirText) {
    struct Case {
        const char* name;
        QString text;
        QString message;
    };
    // Messages quote the line without its indentation, as the short definition shows. Category
    // names are case-sensitive, so "kanji" is unknown.
    const Case cases[] = {
        {"unknown range category", QStringLiteral("0x0041 ALPHA LATIN\n"),
         QStringLiteral("char.def: unknown category 'LATIN' in '0x0041 ALPHA LATIN'.")},
        {"short definition", QStringLiteral("  KANJI 0 0\n"), QStringLiteral("char.def: cannot read the category line 'KANJI 0 0'.")},
        {"unknown definition", QStringLiteral("kanji 0 0 2\n"), QStringLiteral("char.def: cannot read the category line 'kanji 0 0 2'.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CharacterCategory::Parse(c.text);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const Lexiwand::Platform::InvalidData& e) {
            EXPECT_EQ(MessageOf(e), c.message);
        }
    }
    // A number that cannot be read raises FormatError, where an unknown name or a short line
    // raises InvalidData.
    EXPECT_THROW(CharacterCategory::Parse(QStringLiteral("0xZZ ALPHA\n")), Lexiwand::Platform::FormatError);
    EXPECT_THROW(CharacterCategory::Parse(QStringLiteral("KANJI 0 0 x\n")), Lexiwand::Platform::FormatError);
}

TEST(InputTextTest, NormalizationKeepsEveryPositionInTheSourceText) {
    struct Case {
        const char* name;
        QString text;
        QString golden;
    };
    // Offsets are those of the source text, so dropped text shows as a jump. In すごーーーい the kept
    // mark stands at 2 and い at 5. In 漢字(かんじ)を the five units from 2 to 6 vanish, so を maps to 7
    // and the end to 8. ｶﾞ is two source units behind one character, hence 0,2. An unpaired
    // surrogate is replaced by U+FFFD and keeps its single position.
    const Case cases[] = {
        {"full-width capitals become lower-case ASCII", QStringLiteral("ＡＢＣ"), QStringLiteral("abc 0,1,2,3")},
        {"a run of prolonged-sound marks becomes one", QStringLiteral("すごーーーい"), QStringLiteral("すごーい 0,1,2,5,6")},
        {"a full-width hyphen joins the run first", QStringLiteral("ー－ー"), QStringLiteral("ー 0,3")},
        {"a single hyphen stays", QStringLiteral("a-b"), QStringLiteral("a-b 0,1,2,3")},
        {"a kana reading after kanji is dropped", QStringLiteral("漢字(かんじ)を"), QStringLiteral("漢字を 0,1,7,8")},
        {"full-width brackets too", QStringLiteral("漢字（カンジ）"), QStringLiteral("漢字 0,1,7")},
        {"five kana are kept", QStringLiteral("字(かんじです)"), QStringLiteral("字(かんじです) 0,1,2,3,4,5,6,7,8")},
        {"a non-kana inside is kept", QStringLiteral("字(かx)"), QStringLiteral("字(かx) 0,1,2,3,4,5")},
        {"a reading after kana is kept", QStringLiteral("かな(かな)"), QStringLiteral("かな(かな) 0,1,2,3,4,5,6")},
        {"a supplementary-plane character is one code point", QStringLiteral("𠮷野"), QStringLiteral("𠮷野 0,2,3")},
        {"an ignored character is lower-cased but not NFKC'd", QStringLiteral("Ⅲ"), QStringLiteral("ⅲ 0,1")},
        {"an NFKC expansion points past its first code point", QStringLiteral("㍿"), QStringLiteral("株式会社 0,1,1,1,1")},
        {"a rewrite.def replacement", QStringLiteral("ｶﾞ"), QStringLiteral("ガ 0,2")},
        {"an unpaired surrogate", QString(QChar(0xD800)) + u'a', QStringLiteral("\uFFFDa 0,1,2")},
        {"empty", QString(), QStringLiteral(" 0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InputText input = ShippedNormalizer().Build(c.text);
        EXPECT_EQ(Golden(input), c.golden);
        ExpectConsistent(input);
    }
    const InputText supplementary = ShippedNormalizer().Build(QStringLiteral("𠮷野"));
    // 𠮷 takes four UTF-8 bytes but two UTF-16 units, 野 three bytes and one unit, so the byte and
    // source offsets part after the first character.
    EXPECT_EQ(supplementary.ByteOffsets, (std::vector<int32_t>{0, 4, 7}));
    EXPECT_EQ(supplementary.SourceOffsets, (std::vector<int32_t>{0, 2, 3}));
}

TEST(InputTextTest, WordStartsRunsAndCategoriesOfRanges) {
    const auto canBegin = [](const QString& text) {
        const InputText input = ShippedNormalizer().Build(text);
        // Copied into a vector<bool> so that it can be compared directly with the expected lists.
        return std::vector<bool>(input.CanBegin.begin(), input.CanBegin.end());
    };
    EXPECT_EQ(canBegin(QStringLiteral("abc東")), (std::vector<bool>{true, false, false, true})) << "no start inside a Latin run";
    EXPECT_EQ(canBegin(QStringLiteral("aαб")), (std::vector<bool>{true, true, true})) << "Greek and Cyrillic share no bit with Latin";
    EXPECT_EQ(canBegin(QStringLiteral("アァイ")), (std::vector<bool>{true, false, true})) << "NOOOVBOW";
    EXPECT_EQ(canBegin(QStringLiteral("ア\u200Dイウ")), (std::vector<bool>{true, false, false, true})) << "NOOOVBOW2 blocks the next one too";

    const InputText input = ShippedNormalizer().Build(QStringLiteral("abc東京かな"));
    // Counts the characters from a position to the end of its run of shared categories: abc gives
    // 3,2,1, then 東京 and かな give 2,1 each.
    EXPECT_EQ(input.Continuity, (std::vector<int32_t>{3, 2, 1, 2, 1, 2, 1}));
    EXPECT_EQ(input.CategoryOfRange(0, 3), Categories::Alpha);
    // The result is what all characters of the range have in common. Positions 2 and 3 are c and
    // 東, which share nothing, and an empty range gives 0 as well.
    EXPECT_EQ(input.CategoryOfRange(2, 4), 0u);
    EXPECT_EQ(input.CategoryOfRange(3, 3), 0u);
    // The length runs to the next position where a word may begin. No word starts at b or c, so it
    // is 3 from the a; from the last character it ends with the text.
    EXPECT_EQ(input.WordCandidateLength(0), 3);
    EXPECT_EQ(input.WordCandidateLength(6), 1);
    EXPECT_EQ(input.NormalizedSlice(3, 5), QStringLiteral("東京"));
    EXPECT_EQ(ShippedNormalizer().Build(QStringLiteral("ア\u0301")).CategoryOfRange(0, 2), Categories::Katakana)
        << "NOOOVBOW never shows in a range's categories";
}
