// Path rewriting: numerals joined with their value, katakana pieces joined into one noun.

#include "Core/Segmentation/Japanese/Sudachi/NumericParser.h"
#include "Core/Segmentation/Japanese/Sudachi/PathRewriter.h"
#include "JapaneseTestData.h"

#include <gtest/gtest.h>

using namespace Lexiwand::Testing::Japanese;

namespace {

// "1,234=1234/円": each morpheme's surface, with "=normalized form" where that differs.
QString Numerals(const QString& text) {
    QStringList parts;
    // A surface that already equals its normalized form is printed alone, so "3.14" shows no "="
    // while "1.5万" becomes "1.5万=15000".
    for (const Morpheme& m : RealTokenizer().Tokenize(text))
        parts << (m.NormalizedForm == m.Surface ? m.Surface : m.Surface + u'=' + m.NormalizedForm);
    return parts.join(u'/');
}

// The value the parser reads from `text`, or "!point"/"!comma"/"!" when it refuses it.
QString Parse(const QString& text) {
    NumericParser parser;
    parser.Clear();
    // Asks for the error state at the moment it is called, so it serves both a character refused
    // midway and a text refused only at its end. A refusal that blames neither a point nor a
    // comma, as for "万" or "1a", gives the plain "!".
    const auto refusal = [&] {
        switch (parser.ErrorState()) {
            case NumericParser::Error::Point: return QStringLiteral("!point");
            case NumericParser::Error::Comma: return QStringLiteral("!comma");
            default: return QStringLiteral("!");
        }
    };
    // Feeding stops at the first refused character, so the error state read is the one that
    // character left behind.
    for (QChar c : text) {
        if (!parser.Append(c)) return refusal();
    }
    // Done() has to run before Value(): it judges the numeral as a whole once every character has
    // been accepted, and the value is read only when it agrees.
    return parser.Done() ? parser.Value() : refusal();
}

}  // namespace

TEST(NumericParserTest, ReadsDigitsUnitsCommasAndPoints) {
    struct Case {
        const char* name;
        QString text, value;
    };
    // Units multiply what stands before them and the products add up: 三億五千万 is 3 × 100000000 + 5 ×
    // 1000 × 10000 = 350000000, and 1.5万 is 1.5 × 10000 = 15000. The refusals keep apart a
    // misplaced comma, a misplaced point and everything else.
    const Case cases[] = {
        {"kanji with units", QStringLiteral("一万二千"), QStringLiteral("12000")},
        {"a unit alone counts one", QStringLiteral("十"), QStringLiteral("10")},
        {"tens and ones", QStringLiteral("二十五"), QStringLiteral("25")},
        {"large units in a row", QStringLiteral("三億五千万"), QStringLiteral("350000000")},
        {"grouped digits", QStringLiteral("1,234,567"), QStringLiteral("1234567")},
        {"a decimal", QStringLiteral("3.14"), QStringLiteral("3.14")},
        {"a decimal under a unit", QStringLiteral("1.5万"), QStringLiteral("15000")},
        {"a leading zero fraction", QStringLiteral("0.5"), QStringLiteral("0.5")},
        {"a large unit without a value", QStringLiteral("万"), QStringLiteral("!")},
        {"a group of two after a comma", QStringLiteral("12,34"), QStringLiteral("!comma")},
        {"a comma after four digits", QStringLiteral("1234,567"), QStringLiteral("!comma")},
        {"a hanging point", QStringLiteral("3."), QStringLiteral("!point")},
        {"a point first", QStringLiteral(".5"), QStringLiteral("!point")},
        {"two points", QStringLiteral("1.2.3"), QStringLiteral("!point")},
        {"not a numeral", QStringLiteral("1a"), QStringLiteral("!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.text), c.value);
    }
}

TEST(PathRewriterTest, NumeralsAreJoinedWithTheirValue) {
    struct Case {
        const char* name;
        QString text, golden;
    };
    // These run through the whole tokenizer, so the golden strings also show what happens around a
    // refused numeral. In "1234,567" the comma is left as its own word and the digits on each side
    // are still joined, whereas "12,34" leaves even its single digits apart.
    const Case cases[] = {
        {"digits with a comma", QStringLiteral("1,234円"), QStringLiteral("1,234=1234/円")},
        {"a comma after four digits is no digit", QStringLiteral("1234,567円"), QStringLiteral("1234/,/567/円")},
        {"a bad group joins nothing (the digits are dictionary words)", QStringLiteral("12,34円"),
         QStringLiteral("1/2/,/3/4/円")},
        {"a trailing comma stays out", QStringLiteral("1,234,と"), QStringLiteral("1,234=1234/,/と")},
        {"a decimal", QStringLiteral("3.14倍"), QStringLiteral("3.14/倍")},
        {"a decimal under a unit", QStringLiteral("1.5万人"), QStringLiteral("1.5万=15000/人")},
        {"a trailing point stays out", QStringLiteral("3.と"), QStringLiteral("3/./と")},
        {"kanji numerals", QStringLiteral("一万二千円"), QStringLiteral("一万二千=12000/円")},
        {"a single unit", QStringLiteral("十人"), QStringLiteral("十=10/人")},
        {"full-width digits keep their surface", QStringLiteral("１２３"), QStringLiteral("１２３=123")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Numerals(c.text), c.golden);
    }
    // The golden strings show only surface and normalized form; the other fields of a joined
    // numeral are checked here.
    const auto joined = RealTokenizer().Tokenize(QStringLiteral("1,234"));
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_TRUE(joined[0].IsOov) << "a joined numeral counts as unknown";
    EXPECT_EQ(joined[0].WordId, kNoWordId);
    EXPECT_EQ(joined[0].Pos, (PartOfSpeech{"名詞", "数詞", "*", "*", "*", "*"}));
}

TEST(PathRewriterTest, KatakanaPiecesAreJoinedIntoOneNoun) {
    const SudachiNormalizer& normalizer = RealTokenizer().Normalizer();
    constexpr uint16_t kNumeral = 1, kNoun = 2;
    const PathRewriter rewriter(kNumeral, kNoun);
    // A path of nodes over `text` cut at `ends`, with the given word ids.
    const auto makePath = [](const QString& text, std::vector<int32_t> ends, std::vector<uint32_t> ids) {
        std::vector<PathNode> path;
        int32_t begin = 0;
        // Each piece begins where the one before ended, so the nodes cover the text without gaps:
        // ends {2, 5, 6} give [0,2), [2,5) and [5,6). `ids` needs an entry for every end, since it
        // is indexed unchecked.
        for (size_t k = 0; k < ends.size(); ++k) {
            PathNode node{begin, ends[k], ids[k], {}};
            node.Info.Surface = text.mid(begin, ends[k] - begin);
            // A marker reading no real word has, so that the check of Reading() below would notice
            // a piece's reading carried into the joined noun.
            node.Info.RawReading = QStringLiteral("R");
            // Kana take three bytes each in UTF-8, so the length follows from the character count;
            // other scripts in a case would need a different sum.
            node.Info.HeadWordByteLength = 3 * (ends[k] - begin);
            path.push_back(node);
            begin = ends[k];
        }
        return path;
    };
    const auto golden = [](const std::vector<PathNode>& path) {
        QStringList parts;
        // Ids are printed in hexadecimal without padding, so the dictionary ids 100 and 200 appear
        // as 64 and c8.
        for (const PathNode& node : path) parts << QStringLiteral("%1#%2").arg(node.Info.Surface).arg(node.WordId, 0, 16);
        return parts.join(u'/');
    };
    struct Case {
        const char* name;
        QString text;
        std::vector<int32_t> ends;
        std::vector<uint32_t> ids;
        QString result;
    };
    // The ids tell how a join came about. Unknown pieces 5, 7 and 6 yield the greatest, f0000007,
    // which is neither the first nor the last. Joining the dictionary words 300 and 100 yields
    // fffffff instead of either id. ページ stays alone in one case and is absorbed in the next, where
    // the short マン before it starts the run.
    const Case cases[] = {
        {"three unknown pieces", QStringLiteral("アイウ"), {1, 2, 3}, {0xF0000005, 0xF0000007, 0xF0000006},
         QStringLiteral("アイウ#f0000007")},
        {"a long dictionary word starts nothing", QStringLiteral("ページを"), {3, 4}, {100, 200}, QStringLiteral("ページ#64/を#c8")},
        {"a short word absorbs its katakana neighbours", QStringLiteral("マンページを"), {2, 5, 6}, {300, 100, 200},
         QStringLiteral("マンページ#fffffff/を#c8")},
        {"a run starting at NOOOVBOW is joined from the next node", QStringLiteral("ァアイ"), {1, 2, 3},
         {0xF0000001, 0xF0000001, 0xF0000001}, QStringLiteral("ァ#f0000001/アイ#f0000001")},
        {"hiragana between stops a run", QStringLiteral("アのイ"), {1, 2, 3}, {0xF0000001, 10, 0xF0000001},
         QStringLiteral("ア#f0000001/の#a/イ#f0000001")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InputText input = normalizer.Build(c.text);
        // A fresh path for each case, because the rewriter changes it in place. Input and path
        // come from the same text so that their positions agree.
        auto path = makePath(c.text, c.ends, c.ids);
        rewriter.JoinKatakanaOovs(input, path);
        EXPECT_EQ(golden(path), c.result);
    }
    // The same join through Rewrite(), the full entry point, to check the fields the golden
    // strings leave out.
    const InputText input = normalizer.Build(QStringLiteral("アイウ"));
    auto path = makePath(QStringLiteral("アイウ"), {1, 2, 3}, {0xF0000005, 0xF0000005, 0xF0000005});
    rewriter.Rewrite(input, path);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].Info.PosId, kNoun);
    EXPECT_EQ(path[0].Info.Reading(), QStringLiteral("アイウ")) << "no reading: the surface stands in";
    EXPECT_EQ(path[0].Info.NormalizedForm(), QStringLiteral("アイウ"));
    // The sum of the three pieces, 3 + 3 + 3 bytes.
    EXPECT_EQ(path[0].Info.HeadWordByteLength, 9);
    // The joined node spans from the first piece's begin to the last piece's end.
    EXPECT_EQ(std::pair(path[0].Begin, path[0].End), std::pair(0, 3));
}
