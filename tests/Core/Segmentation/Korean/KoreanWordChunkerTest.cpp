// Grouping Kiwi morphemes into words (gaps, attachment rules, prefixes) and what each word says:
// kind, dictionary form, lookup candidates and grammar.

#include "Core/Segmentation/Korean/KoreanWordChunker.h"
#include "KoreanTestSupport.h"

#include <gtest/gtest.h>

using Lexiwand::Core::Segmentation::Korean::KiwiMorpheme;
using Lexiwand::Core::Segmentation::Korean::KoreanWord;
using Lexiwand::Core::Segmentation::Korean::KoreanWordChunker;
using Lexiwand::Core::Segmentation::Korean::KoreanWordKind;
using Lexiwand::OCR::Models::GrammarFeature;
using Lexiwand::OCR::Models::GrammarFeatureName;

namespace {

// Position and length count UTF-16 units of the text, not of the form. The two can differ: in 갔
// the morphemes 가 and 았 share the range [0,1), and ㅂ니다 after 학생이 starts inside the syllable 입.
KiwiMorpheme M(const char* form, const char* tag, int position, int length) {
    return {QString::fromUtf8(form), QString::fromLatin1(tag), position, length};
}

QString KindName(KoreanWordKind kind) {
    // Indexed by the value of the enum, so the names must stand in its order. A new kind needs a
    // name here, or the lookup runs past the end of the array.
    static const char* const kNames[] = {"Content", "Function", "Number", "Symbol"};
    return QString::fromLatin1(kNames[static_cast<int>(kind)]);
}

// "공부했어요[0,5):Content:공부하다|공부:Past,Polite" per word, joined by " / ".
QString Golden(const QString& text, const std::vector<KiwiMorpheme>& morphemes) {
    QStringList words;
    for (const KoreanWord& w : KoreanWordChunker::Chunk(text, morphemes)) {
        QStringList grammar;
        for (GrammarFeature feature : w.Grammar) grammar << QString::fromLatin1(GrammarFeatureName(feature));
        // Checked for every word of every case: the dictionary form is the first lookup candidate.
        // With no candidates, value(0) gives an empty string.
        EXPECT_EQ(w.DictionaryForm, w.LookupCandidates.value(0)) << qPrintable(w.Surface);
        // A word without grammar still ends in a colon, as in "학교에[0,3):Content:학교:".
        words << QStringLiteral("%1[%2,%3):%4:%5:%6")
                     .arg(w.Surface)
                     .arg(w.Begin)
                     .arg(w.End)
                     .arg(KindName(w.Kind), w.LookupCandidates.join(u'|'), grammar.join(u','));
    }
    return words.join(QStringLiteral(" / "));
}

// One row of a table: the text, the morphemes Kiwi would give for it and the expected result in
// the format of Golden. The chunker gets the morphemes directly, so no library is needed.
struct Case {
    const char* name;
    const char* text;
    std::vector<KiwiMorpheme> morphemes;
    const char* golden;
};

// A row that differs does not stop the others; the trace names the row that failed.
void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Golden(QString::fromUtf8(c.text), c.morphemes), QString::fromUtf8(c.golden));
    }
}

}  // namespace

TEST(KoreanWordChunkerTest, GroupsMorphemesIntoWords) {
    // A morpheme can join a word only if it starts where the word ends or earlier. In 학교에 the
    // particle starts at 2, where 학교 ends, and joins; in "학교 에" it starts at 3 and becomes a
    // function word of its own. Touching is not enough: 권 starts right after 책 but is a separate
    // word, because the tags decide too. A verb that starts inside its noun, as in the row with 나
    // at [0,2), does not join either. Where a noun and a verb form one word, the candidates list
    // the whole verb first and then the noun, as in 빛나다|빛.
    Check({
        {"a noun takes its particle", "학교에", {M("학교", "NNG", 0, 2), M("에", "JKB", 2, 1)}, "학교에[0,3):Content:학교:"},
        {"a gap splits words even when the tags would attach", "학교 에", {M("학교", "NNG", 0, 2), M("에", "JKB", 3, 1)},
         "학교[0,2):Content:학교: / 에[3,4):Function:에:"},
        {"a bound noun after a number is one number word", "3개", {M("3", "SN", 0, 1), M("개", "NNB", 1, 1)}, "3개[0,2):Number:3개:"},
        {"a bound noun after a common noun starts a word", "책권", {M("책", "NNG", 0, 1), M("권", "NNB", 1, 1)},
         "책[0,1):Content:책: / 권[1,2):Content:권:"},
        {"punctuation stands alone; foreign letters are no symbols", "TV를 봐.",
         {M("TV", "SL", 0, 2), M("를", "JKO", 2, 1), M("보", "VV", 4, 1), M("아", "EF", 4, 1), M(".", "SF", 5, 1)},
         "TV를[0,3):Content:TV: / 봐[4,5):Content:보다: / .[5,6):Symbol:.:"},
        {"a verb directly after a noun joins", "빛나다", {M("빛", "NNG", 0, 1), M("나", "VV", 1, 1), M("다", "EF", 2, 1)},
         "빛나다[0,3):Content:빛나다|빛:"},
        {"a verb overlapping its noun does not", "빛나", {M("빛", "NNG", 0, 1), M("나", "VV", 0, 2)},
         "빛[0,1):Content:빛: / 빛나[0,2):Content:나다:"},
        {"an adverb followed directly by a verb joins", "잘하다", {M("잘", "MAG", 0, 1), M("하", "VV", 1, 1), M("다", "EF", 2, 1)},
         "잘하다[0,3):Content:잘하다|잘:"},
        {"an auxiliary joins after a connective ending", "먹고있어요",
         {M("먹", "VV", 0, 1), M("고", "EC", 1, 1), M("있", "VX", 2, 1), M("어요", "EF", 3, 2)},
         "먹고있어요[0,5):Content:먹다:Polite,Progressive"},
        {"an auxiliary right after a verb starts a word", "먹있다", {M("먹", "VV", 0, 1), M("있", "VX", 1, 1), M("다", "EF", 2, 1)},
         "먹[0,1):Content:먹다: / 있다[1,3):Content:있다:"},
        {"a prefix at the end of the text is a content word", "맨", {M("맨", "XPN", 0, 1)}, "맨[0,1):Content:맨:"},
        {"a prefix takes whatever follows it", "왕.", {M("왕", "XPN", 0, 1), M(".", "SF", 1, 1)}, "왕.[0,2):Content:왕.:"},
        {"a noun-deriving suffix gives the plural and the bare noun", "학생들이",
         {M("학생", "NNG", 0, 2), M("들", "XSN", 2, 1), M("이", "JKS", 3, 1)}, "학생들이[0,4):Content:학생들|학생:"},
        {"a sub-tag counts as its tag", "걸어", {M("걷", "VV-I", 0, 1), M("어", "EC", 1, 1)}, "걸어[0,2):Content:걷다:"},
    });
}

TEST(KoreanWordChunkerTest, DictionaryFormsAndGrammarOfEndings) {
    // Dictionary forms are built from the morphemes, not cut from the surface: 공부 and 하 with 다
    // give 공부하다, although the text has 했. The bare noun follows as a second candidate. Each
    // feature is listed once, so 았 and 었 together give one Past. The order of the features is not
    // always that of the morphemes: 먹고있어요 in the test above gives Polite before Progressive,
    // although the auxiliary stands before the ending.
    Check({
        {"a noun, a verb-deriving suffix and endings", "공부했어요",
         {M("공부", "NNG", 0, 2), M("하", "XSV", 2, 1), M("었", "EP", 2, 1), M("어요", "EF", 3, 2)},
         "공부했어요[0,5):Content:공부하다|공부:Past,Polite"},
        {"two past endings give one Past", "갔었어요", {M("가", "VV", 0, 1), M("았", "EP", 0, 1), M("었", "EP", 1, 1), M("어요", "EF", 2, 2)},
         "갔었어요[0,4):Content:가다:Past,Polite"},
        {"세요 is a request, not merely polite", "주세요", {M("주", "VV", 0, 1), M("세요", "EF", 1, 2)}, "주세요[0,3):Content:주다:Request"},
        {"honorific, volitional, formal polite", "가시겠습니까",
         {M("가", "VV", 0, 1), M("시", "EP", 1, 1), M("겠", "EP", 2, 1), M("습니까", "EF", 3, 3)},
         "가시겠습니까[0,6):Content:가다:Honorific,Volitional,Polite"},
        {"negative auxiliary and conditional ending", "먹지않으면",
         {M("먹", "VV", 0, 1), M("지", "EC", 1, 1), M("않", "VX", 2, 1), M("으면", "EC", 3, 2)},
         "먹지않으면[0,5):Content:먹다:Negative,Conditional"},
        {"a copula after a noun gives the noun alone", "학생입니다", {M("학생", "NNG", 0, 2), M("이", "VCP", 2, 1), M("ㅂ니다", "EF", 2, 3)},
         "학생입니다[0,5):Content:학생:Copula,Polite"},
        {"a copula as the first morpheme gives its own form with 다", "이다", {M("이", "VCP", 0, 1), M("다", "EF", 1, 1)},
         "이다[0,2):Content:이다:"},
        {"an empty stem form falls back to the surface", "학교에", {M("", "NNG", 0, 2), M("에", "JKB", 2, 1)}, "학교에[0,3):Content:학교에:"},
        {"function words keep their surface and no grammar", "었어요", {M("었", "EP", 0, 1), M("어요", "EF", 1, 2)},
         "었어요[0,3):Function:었어요:"},
    });
}

TEST(KoreanWordChunkerTest, TagTests) {
    struct TagCase {
        const char* tag;
        const char* asked;
        bool expected;
    };
    // A tag matches if it equals the one asked for or continues it with a hyphen. VV-R is
    // therefore a VV, but VVX is not, although it begins with the same letters.
    for (const TagCase& c : {TagCase{"VV", "VV", true}, TagCase{"VV-R", "VV", true}, TagCase{"VVX", "VV", false}, TagCase{"V", "VV", false},
                             TagCase{"XSN-1", "XSN", true}}) {
        SCOPED_TRACE(std::string(c.tag) + " is " + c.asked);
        EXPECT_EQ(KoreanWordChunker::Is(M("x", c.tag, 0, 1), QString::fromLatin1(c.asked)), c.expected);
    }
    EXPECT_TRUE(KoreanWordChunker::IsSymbol(M(".", "SF", 0, 1)));
    // Letters, Chinese characters and numbers have tags beginning with S like punctuation, so the
    // first letter alone does not make a symbol. SN-x shows that the exception holds for sub-tags
    // too.
    for (const char* notSymbol : {"SL", "SH", "SN", "SN-x", "NNG"}) EXPECT_FALSE(KoreanWordChunker::IsSymbol(M("x", notSymbol, 0, 1))) << notSymbol;
}

TEST(KoreanWordChunkerTest, WordsBecomeKoreanAnalyses) {
    const QString text = QStringLiteral("갔다.");
    // 가 and 았 share [0,1) and 다 ends at 2, which gives 갔다 as one word; the full stop at [2,3) is
    // the second.
    const auto words = KoreanWordChunker::Chunk(text, {M("가", "VV", 0, 1), M("았", "EP", 0, 1), M("다", "EF", 1, 1), M(".", "SF", 2, 1)});
    // Stops the test on another count, as both words are indexed below.
    ASSERT_EQ(words.size(), 2u);
    const auto verb = words[0].ToAnalysis();
    EXPECT_EQ(verb.ToString(), QStringLiteral("WordAnalysis { Language = ko, Surface = 갔다, Reading = , DictionaryForm = 가다, "
                                              "DictionaryFormReading = , LookupCandidates = [가다], Grammar = [Past], "
                                              "IsLookupWorthy = True, IsConjugated = True }"));
    // Needs its own check, because the text above shows a null and an empty reading alike.
    EXPECT_FALSE(verb.Reading.isNull()) << "an empty reading, not a missing one";
    const auto symbol = words[1].ToAnalysis();
    EXPECT_FALSE(symbol.IsLookupWorthy);
}
