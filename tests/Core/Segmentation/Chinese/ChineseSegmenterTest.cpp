// The Chinese segmenter's rules on a small model built to expose them: the blocks and what lies
// between them, the dictionary route and its ties, the buffer of single steps, the Markov model and
// its ties, and readings.

#include "ChineseTestModel.h"
#include "Core/Segmentation/Chinese/ChineseSegmenter.h"
#include "Platform/Exceptions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Lexiwand::Testing::Chinese;
using Lexiwand::Core::Segmentation::Chinese::ChineseHmm;
using Lexiwand::Core::Segmentation::Chinese::ChineseSegmenter;
using Lexiwand::Core::Segmentation::Chinese::Token;

namespace {

// The model is loaded once and shared by all tests of the suite, so a test must not alter the
// segmenter or the folder. A test that needs other model data has to load its own.
class ChineseSegmenterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new QTemporaryDir;
        WriteModel(s_folder->path());
        // Load returns an owning pointer; release() hands the object to the static member, and
        // TearDownTestSuite deletes it.
        s_segmenter = ChineseSegmenter::Load(s_folder->path()).release();
    }
    static void TearDownTestSuite() {
        // The segmenter goes first, while its files still exist: deleting the QTemporaryDir
        // removes the folder from disk.
        delete s_segmenter;
        delete s_folder;
    }
    static QString Cut(const QString& text) { return Golden(text, s_segmenter->Segment(text)); }

    static inline QTemporaryDir* s_folder = nullptr;
    static inline ChineseSegmenter* s_segmenter = nullptr;
};

TEST_F(ChineseSegmenterTest, CutsTextAsTheRulesSay) {
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // The frequencies total 5, so 甲, 乙 and 甲乙 each score log(5/5) = 0 and the route ties. 庚辛
    // scores log(1/5), far below the two log(1000/5) of its characters, and is cut. For 丁丁丁 the
    // state paths M,M,E and E,B,E both total 0; preferring M to B before the final E keeps the
    // three together. For 七七 a final E would give one word, but S wins the tie and gives two. A
    // lone surrogate takes one unit, a character outside the BMP two.
    const Case cases[] = {
        {"empty text", QString(), QString()},
        {"punctuation only", QStringLiteral("，。"), QStringLiteral("，[0,1)/。[1,2)")},
        {"CR LF pair", QStringLiteral("\r\n"), QStringLiteral("\r\n[0,2)")},
        {"one space", QStringLiteral(" "), QStringLiteral(" [0,1)")},
        {"line breaks between words", QStringLiteral("甲\r\r\n乙\n"), QStringLiteral("甲[0,1)/\r[1,2)/\r\n[2,4)/乙[4,5)/\n[5,6)")},
        {"white space and symbols", QStringLiteral("甲\t\u3000「𠀀」"), QStringLiteral("甲[0,1)/\t[1,2)/\u3000[2,3)/「[3,4)/𠀀[4,6)/」[6,7)")},
        {"a lone surrogate", QStringLiteral("甲") + QChar(0xD840) + QStringLiteral("乙"), QStringLiteral("甲[0,1)/") + QChar(0xD840) + QStringLiteral("[1,2)/乙[2,3)")},
        {"outside the BMP between words", QStringLiteral("戊己𠀀戊己"), QStringLiteral("戊己[0,2)/𠀀[2,4)/戊己[4,6)")},
        {"a word none of whose parts is one", QStringLiteral("戊己"), QStringLiteral("戊己[0,2)")},
        {"one unknown character", QStringLiteral("九"), QStringLiteral("九[0,1)")},
        {"a word the route leaves as single steps", QStringLiteral("庚辛"), QStringLiteral("庚[0,1)/辛[1,2)")},
        {"a non-positive word is still a prefix", QStringLiteral("丙丁"), QStringLiteral("丙丁[0,2)")},
        {"equal route scores take the longer word", QStringLiteral("甲乙"), QStringLiteral("甲乙[0,2)")},
        {"a number with a fraction and percent", QStringLiteral("3.14%"), QStringLiteral("3.14%[0,5)")},
        {"alphanumeric runs and what is between", QStringLiteral("ab+cd"), QStringLiteral("ab[0,2)/+[2,3)/cd[3,5)")},
        {"a fraction needs a digit", QStringLiteral("v2.x"), QStringLiteral("v2[0,2)/.[2,3)/x[3,4)")},
        {"symbols only", QStringLiteral("..-_"), QStringLiteral("..-_[0,4)")},
        {"Latin, digits and Han in one block", QStringLiteral("甲乙AB12丁丁丁"), QStringLiteral("甲乙[0,2)/AB12[2,6)/丁丁丁[6,9)")},
        {"equal Markov scores take the greater letter", QStringLiteral("丁丁丁"), QStringLiteral("丁丁丁[0,3)")},
        {"equal final scores end in S", QStringLiteral("七七"), QStringLiteral("七[0,1)/七[1,2)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cut(c.text), c.expected);
    }
}

TEST_F(ChineseSegmenterTest, TokensCoverTheTextInOrder) {
    // The sample mixes Han words, Latin, a number, CR LF, a surrogate pair and a Unicode line
    // separator, so that a gap or overlap at any change between these kinds would show.
    const QString text = QStringLiteral("甲乙 ab+cd\r\n3.14%庚辛，丁丁丁𠀀七七\u2028x");
    const auto tokens = s_segmenter->Segment(text);
    int32_t offset = 0;
    for (const Token& token : tokens) {
        EXPECT_EQ(token.Begin, offset) << qPrintable(token.ToString());
        EXPECT_GT(token.End, token.Begin);
        // The next token is measured from this one's real end, so a single gap does not make all
        // later tokens fail too.
        offset = token.End;
    }
    // The loop cannot notice text missing after the last token; this check does, and it also fails
    // when no tokens come back.
    EXPECT_EQ(offset, text.size());
}

TEST_F(ChineseSegmenterTest, AMarkovModelWithoutAPathFailsTheText) {
    // Every state emits 八 with NaN, so no state can follow another.
    EXPECT_THROW(s_segmenter->Segment(QStringLiteral("八八")), Lexiwand::Platform::InvalidData);
    // The same segmenter still works after the exception, and a single unit involves no transition
    // between states.
    EXPECT_EQ(Cut(QStringLiteral("八")), QStringLiteral("八[0,1)")) << "one unit needs no path";
}

TEST_F(ChineseSegmenterTest, ReadsWordsOrTheirCharacters) {
    struct Case {
        const char* name;
        QString word;
        std::optional<QString> expected;
    };
    // The whole word is looked up first, then its characters, and one unknown character voids the
    // entire reading: 甲丁乙 gives nothing although 甲 and 乙 are known. An absent reading is nullopt,
    // not an empty string. Readings keep the table's tone numbers here; the service is what shows
    // them as tone marks.
    const Case cases[] = {
        {"a word of the table", QStringLiteral("甲乙"), QStringLiteral("jia3 yi3")},
        {"a character of the table", QStringLiteral("戊"), QStringLiteral("wu4")},
        {"a missing character", QStringLiteral("丁"), std::nullopt},
        {"a missing word of known characters", QStringLiteral("戊己"), QStringLiteral("wu4 ji3")},
        {"a missing word with a character outside the BMP", QStringLiteral("甲𠀀"), QStringLiteral("jia3 qiu1")},
        {"a missing word with one unknown character", QStringLiteral("甲丁乙"), std::nullopt},
        {"a missing word starting with a table word", QStringLiteral("甲乙戊"), QStringLiteral("jia3 yi3 wu4")},
        {"a missing word ending with a table word", QStringLiteral("戊甲乙"), QStringLiteral("wu4 jia3 yi3")},
        {"the empty word", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s_segmenter->Pinyin(c.word), c.expected);
    }
}

TEST(ChineseHmmTest, LettersAndStatesMapBothWays) {
    EXPECT_EQ(ChineseHmm::State(u'B'), 0);
    EXPECT_EQ(ChineseHmm::State(u'M'), 1);
    EXPECT_EQ(ChineseHmm::State(u'E'), 2);
    EXPECT_EQ(ChineseHmm::State(u'S'), 3);
    // A letter outside B, M, E and S is taken as S instead of being refused.
    EXPECT_EQ(ChineseHmm::State(u'x'), 3);
    EXPECT_EQ(QString(ChineseHmm::Letter(0)) + ChineseHmm::Letter(1) + ChineseHmm::Letter(2) + ChineseHmm::Letter(3),
              QStringLiteral("BMES"));
    // An index outside the four states gives the null character.
    EXPECT_EQ(ChineseHmm::Letter(-1), QChar(0));
}

TEST(TokenTest, HasTheRecordTextForm) {
    // The parentheses around Token{0, 2} are required: the preprocessor would otherwise split the
    // macro's arguments at the comma inside the braces.
    EXPECT_EQ((Token{0, 2}).ToString(), QStringLiteral("Token { Begin = 0, End = 2 }"));
    EXPECT_EQ((Token{1, 2}), (Token{1, 2}));
    // The two tokens share their start, so the comparison has to take End into account.
    EXPECT_NE((Token{1, 2}), (Token{1, 3}));
}

}  // namespace
