// The lattice tokenizer on the real dictionary: boundaries against the Sudachi peer on corpus
// sentences, unknown words, the construction checks, morpheme fields, and the block of frequent
// connection costs.

#include "Core/Segmentation/Japanese/Sudachi/FrequentConnectionIds.h"
#include "Core/Segmentation/Japanese/Sudachi/SudachiTokenizer.h"
#include "JapaneseTestData.h"
#include "Platform/Exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>
#include <span>
#include <thread>
#include <gtest/gtest.h>

using namespace Lexiwand::Testing::Japanese;
using Lexiwand::Platform::InvalidData;
using Lexiwand::Platform::MessageOf;

namespace {

// The boundaries of the best path before rewriting, as "[0,3)[3,4)…" in normalized indices.
QString PathBounds(const SudachiTokenizer& tokenizer, const InputText& input) {
    QString bounds;
    for (const LatticeNode& node : tokenizer.BuildLattice(input).BestPath()) bounds += QStringLiteral("[%1,%2)").arg(node.Begin).arg(node.End);
    return bounds;
}

}  // namespace

// The peer normalizes nothing and joins nothing, so the sentences are ones our normalization leaves
// unchanged (picked in setup, checked again here) and the comparison is on the lattice's best path.
// The peer also predates the rule that no word begins at a NOOOVBOW code point (such as ・), so
// sentences holding one are left out.
TEST(SudachiTokenizerTest, ModeCBoundariesEqualThePeerOnCorpusSentences) {
    // The peer was built with the char.def of its own dictionary; compare on the same data.
    const SudachiTokenizer tokenizer(RealDictionary(), ReadText(TestData(QStringLiteral("sudachi/char.def"))),
                                     ReadText(TestData(QStringLiteral("sudachi/unk.def"))),
                                     ReadText(AssetDefinition(QStringLiteral("rewrite.def"))));
    const QStringList lines = ReadText(TestData(QStringLiteral("japanese/oracle.jsonl"))).split(u'\n', Qt::SkipEmptyParts);
    int compared = 0, differing = 0;
    for (const QString& line : lines) {
        const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
        if (record.contains(QStringLiteral("error"))) continue;
        const QString text = record[QStringLiteral("text")].toString();
        const InputText input = tokenizer.Normalizer().Build(text);
        if (input.CodePoints != SudachiNormalizer::ToRunes(text)) continue;
        if (std::any_of(input.Categories.begin(), input.Categories.end(), [](CategoryType types) {
                return (types & (Categories::NoOovBow | Categories::NoOovBow2)) != 0;
            }))
            continue;
        QString expected;
        for (const QJsonValue& bound : record[QStringLiteral("bounds")].toArray())
            expected += QStringLiteral("[%1,%2)").arg(bound.toArray()[0].toInt()).arg(bound.toArray()[1].toInt());
        ++compared;
        const QString actual = PathBounds(tokenizer, input);
        if (actual != expected) {
            ++differing;
            ADD_FAILURE() << qPrintable(text) << "\n  peer: " << qPrintable(expected) << "\n  ours: " << qPrintable(actual)
                          << "\n  peer words: "
                          << qPrintable(record[QStringLiteral("surfaces")].toVariant().toStringList().join(u'|'));
        }
    }
    EXPECT_GE(compared, 300);
    EXPECT_EQ(differing, 0) << "of " << compared;
}

TEST(SudachiTokenizerTest, MorphemesCarryTheirSourceSpansAndForms) {
    struct Case {
        const char* name;
        QString text, golden;
    };
    const Case cases[] = {
        {"dictionary words", QStringLiteral("東京都に住んでいる。"),
         QStringLiteral("東京[0,2)/都[2,3)/に[3,4)/住ん[4,6)/で[6,7)/いる[7,9)/。[9,10)")},
        {"no dictionary word ends inside a Latin run", QStringLiteral("abcdef"), QStringLiteral("abcdef[0,6)")},
        {"Latin words apart", QStringLiteral("abc def"), QStringLiteral("abc[0,3)/ [3,4)/def[4,7)")},
        {"full-width letters keep their source surface", QStringLiteral("ＡＢＣです"), QStringLiteral("ＡＢＣ[0,3)/です[3,5)")},
        {"a dropped reading belongs to the word before it", QStringLiteral("漢字(かんじ)を"),
         QStringLiteral("漢字(かんじ)[0,7)/を[7,8)")},
        {"a supplementary-plane character", QStringLiteral("𠮷野家"), QStringLiteral("𠮷[0,2)/野家[2,4)")},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Golden(RealTokenizer().Tokenize(c.text)), c.golden);
    }

    const auto morphemes = RealTokenizer().Tokenize(QStringLiteral("住んでＡＢＣ"));
    ASSERT_EQ(morphemes.size(), 3u);
    const Morpheme& sun = morphemes[0];
    EXPECT_EQ(sun.DictionaryForm, QStringLiteral("住む"));
    EXPECT_EQ(sun.Reading, QStringLiteral("スン"));
    EXPECT_EQ(sun.DictionaryFormReading, QStringLiteral("スム")) << "the reading of the dictionary-form word";
    EXPECT_EQ(sun.Pos, (PartOfSpeech{"動詞", "一般", "*", "*", "五段-マ行", "連用形-撥音便"}));
    EXPECT_FALSE(sun.IsOov);
    EXPECT_EQ(morphemes[2].Surface, QStringLiteral("ＡＢＣ"));
    EXPECT_EQ(morphemes[2].NormalizedForm.contains(u'Ａ'), false) << "forms come from the normalized text";
}

// Words are kept after the analyzer closes (the service's recent texts, the caller's own copies):
// nothing in a morpheme may point into the dictionary's mapping.
TEST(SudachiTokenizerTest, MorphemesOutliveTheirDictionary) {
    std::vector<Morpheme> morphemes;
    {
        const SudachiDictionary dictionary(TestData(QStringLiteral("sudachi/system.dic")));
        const SudachiTokenizer tokenizer(dictionary, ReadText(AssetDefinition(QStringLiteral("char.def"))),
                                         ReadText(AssetDefinition(QStringLiteral("unk.def"))),
                                         ReadText(AssetDefinition(QStringLiteral("rewrite.def"))));
        morphemes = tokenizer.Tokenize(QStringLiteral("住んでいる"));
    }
    ASSERT_EQ(morphemes.size(), 3u);
    EXPECT_EQ(morphemes[0].Pos, (PartOfSpeech{"動詞", "一般", "*", "*", "五段-マ行", "連用形-撥音便"}));
    EXPECT_EQ(morphemes[0].DictionaryForm, QStringLiteral("住む"));
    EXPECT_EQ(morphemes[2].Pos[0], QStringLiteral("動詞"));
    EXPECT_EQ(RealTokenizer().Tokenize(QStringLiteral("住んでいる")), morphemes) << "another opening gives the same words";
}

// The tokenizer keeps per-thread working storage and recently decoded records: threads tokenizing at
// once, texts long and short one after another, each get what one thread alone gets.
TEST(SudachiTokenizerTest, ThreadsTokenizingAtOnceGetTheSameWords) {
    const QStringList lines = ReadText(TestData(QStringLiteral("japanese/corpus.txt"))).split(u'\n', Qt::SkipEmptyParts).mid(0, 300);
    ASSERT_EQ(lines.size(), 300);
    std::vector<std::vector<Morpheme>> expected;
    for (const QString& line : lines) expected.push_back(RealTokenizer().Tokenize(line));
    std::vector<int> differing(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Each thread walks the lines in its own order.
            for (int k = 0; k < lines.size(); ++k) {
                const int i = (k * (2 * t + 1) + t * 37) % lines.size();
                differing[t] += RealTokenizer().Tokenize(lines[i]) != expected[i];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(differing, std::vector<int>(4, 0));
}

TEST(SudachiTokenizerTest, UnknownWordsAndTheDefaultNode) {
    const QString charDef = ReadText(AssetDefinition(QStringLiteral("char.def")));
    const QString rewriteDef = ReadText(AssetDefinition(QStringLiteral("rewrite.def")));
    const QString unkDef = ReadText(AssetDefinition(QStringLiteral("unk.def")));

    // A katakana run missing from the dictionary is one unknown noun.
    const auto unknown = RealTokenizer().Tokenize(QStringLiteral("ヌヌヌヌヌ"));
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_TRUE(unknown[0].IsOov);
    EXPECT_EQ(unknown[0].Pos[0], QStringLiteral("名詞"));

    // Without unk.def entries for Greek, a Greek letter absent from the dictionary gets the
    // default node: a symbol reaching to the next place where a word may begin.
    QStringList lines = unkDef.split(u'\n');
    lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("GREEK")); });
    const SudachiTokenizer noGreek(RealDictionary(), charDef, lines.join(u'\n'), rewriteDef);
    const auto fallback = noGreek.Tokenize(QStringLiteral("ϗ"));
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_TRUE(fallback[0].IsOov);
    EXPECT_EQ(fallback[0].Pos, (PartOfSpeech{"補助記号", "一般", "*", "*", "*", "*"}));
    const Lattice lattice = noGreek.BuildLattice(noGreek.Normalizer().Build(QStringLiteral("ϗ")));
    const LatticeNode node = lattice.BestPath().at(0);
    EXPECT_EQ(std::tuple(node.LeftId, node.RightId, node.Cost), std::tuple(uint16_t(5968), uint16_t(5968), int16_t(3857)));
}

TEST(SudachiTokenizerTest, ConstructionRefusesDefinitionsTheDictionaryCannotServe) {
    const QString charDef = ReadText(AssetDefinition(QStringLiteral("char.def")));
    const QString rewriteDef = ReadText(AssetDefinition(QStringLiteral("rewrite.def")));
    struct Case {
        const char* name;
        QString unkDef;
        QString message;
    };
    const Case cases[] = {
        {"an id outside the connection matrix", QStringLiteral("DEFAULT,5968,6000,3857,補助記号,一般,*,*,*,*\n"),
         QStringLiteral("The dictionary's 5981x5981 connection matrix has no entry for the id 6000.")},
        {"a short line", QStringLiteral("DEFAULT,5968,5968,3857,補助記号\n"),
         QStringLiteral("unk.def: cannot read 'DEFAULT,5968,5968,3857,補助記号'.")},
        {"an unknown category", QStringLiteral("LATIN,1,1,1,補助記号,一般,*,*,*,*\n"),
         QStringLiteral("unk.def: cannot read 'LATIN,1,1,1,補助記号,一般,*,*,*,*'.")},
        {"a part of speech the dictionary lacks", QStringLiteral("DEFAULT,1,1,1,補助記号,特殊,*,*,*,*\n"),
         QStringLiteral("unk.def: the dictionary has no part of speech '補助記号,特殊,*,*,*,*'.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SudachiTokenizer tokenizer(RealDictionary(), charDef, c.unkDef, rewriteDef);
            ADD_FAILURE() << "accepted";
        } catch (const InvalidData& e) {
            EXPECT_EQ(MessageOf(e), c.message);
        }
    }
    EXPECT_THROW(SudachiTokenizer(RealDictionary(), charDef, QStringLiteral("DEFAULT,x,1,1,補助記号,一般,*,*,*,*"), rewriteDef),
                 Lexiwand::Platform::FormatError);
    EXPECT_THROW(SudachiTokenizer(RealDictionary(), charDef, QStringLiteral("DEFAULT,70000,1,1,補助記号,一般,*,*,*,*"), rewriteDef),
                 Lexiwand::Platform::FormatError);

    // The small test dictionary lacks the parts of speech the tokenizer needs.
    const SudachiDictionary small(TestData(QStringLiteral("shared/sudachi/system.dic.test")));
    try {
        SudachiTokenizer tokenizer(small, charDef, QString(), rewriteDef);
        ADD_FAILURE() << "accepted";
    } catch (const InvalidData& e) {
        EXPECT_EQ(MessageOf(e), QStringLiteral("The dictionary has no part of speech '補助記号,一般,*,*,*,*'."));
    }
}

TEST(LatticeTest, LeastCostPathKeepsTheFirstOfEqualPredecessors) {
    const SudachiDictionary small(TestData(QStringLiteral("shared/sudachi/system.dic.test")));
    Lattice lattice(small, 2);
    const LatticeNode first{0, 1, 1, 1, 10, 100};
    const LatticeNode twin{0, 1, 1, 1, 10, 200};
    const LatticeNode costly{0, 1, 1, 1, 30, 300};
    lattice.Insert(first);
    lattice.Insert(twin);
    lattice.Insert(costly);
    EXPECT_FALSE(lattice.HasNodeEndingAt(2));
    const LatticeNode last{1, 2, 2, 2, 5, 400};
    EXPECT_EQ(lattice.Connect(last).second, 1) << "the first of two equal predecessors";
    lattice.Insert(last);
    lattice.ConnectEos();
    const auto path = lattice.BestPath();
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].WordId, 100u);
    EXPECT_EQ(path[1].WordId, 400u);
    const int32_t expected = small.ConnectionCost(0, 1) + 10 + small.ConnectionCost(1, 2) + 5;
    EXPECT_EQ(lattice.TotalCost(lattice.NodeCount() - 1), expected);

    Lattice unreachable(small, 2);
    unreachable.Insert(first);
    EXPECT_THROW(unreachable.ConnectEos(), Lexiwand::Platform::InvalidOperation);
}

// The lattice keeps each position's connections in a small table by left id: left ids that share a
// slot (256 apart) must each get their own connection, also when they alternate.
TEST(LatticeTest, LeftIdsSharingACacheSlotConnectApart) {
    const SudachiDictionary& dictionary = RealDictionary();
    const uint16_t previousIds[] = {5, 300}, nextIds[] = {10, 266, 522};
    const FrequentConnectionCosts frequent(dictionary, previousIds, nextIds);
    for (const FrequentConnectionCosts* costs : {static_cast<const FrequentConnectionCosts*>(nullptr), &frequent}) {
        SCOPED_TRACE(costs ? "with the block" : "matrix only");
        Lattice lattice(dictionary, 2, costs);
        lattice.Insert(LatticeNode{0, 1, 0, 5, 100, 1});
        lattice.Insert(LatticeNode{0, 1, 0, 300, 120, 2});
        // 10, 266 and 522 share a slot; 777 is outside the block.
        const uint16_t leftIds[] = {10, 266, 10, 522, 777, 266, 10};
        for (const uint16_t leftId : leftIds) {
            SCOPED_TRACE(leftId);
            const LatticeNode node{1, 2, leftId, 0, 7, 3};
            const auto [expected, previous] = lattice.Connect(node);
            lattice.Insert(node);
            EXPECT_EQ(lattice.TotalCost(lattice.NodeCount() - 1), expected);
            EXPECT_GT(previous, 0);
        }
    }
}

// With the block of frequent costs, predecessors whose costs come from the block and from the matrix
// are weighed apart; on equal costs the one inserted first must still win, whichever side it is on.
TEST(LatticeTest, EqualCostsFromTheBlockAndTheMatrixKeepTheFirst) {
    const SudachiDictionary small(TestData(QStringLiteral("shared/sudachi/system.dic.test")));
    const uint16_t inBlock[] = {2}, nextIds[] = {3};
    const FrequentConnectionCosts frequent(small, inBlock, nextIds);
    for (const bool rareFirst : {true, false}) {
        SCOPED_TRACE(rareFirst ? "the predecessor from the matrix first" : "the predecessor from the block first");
        // Right id 1 is read from the matrix, right id 2 from the block; the costs make both paths
        // to the last node equal.
        const LatticeNode rare{0, 1, 1, 1, 1000, 100};
        const auto blockCost = int16_t(1000 + small.ConnectionCost(1, 3) - small.ConnectionCost(2, 3));
        const LatticeNode block{0, 1, 1, 2, blockCost, 200};
        Lattice lattice(small, 2, &frequent);
        lattice.Insert(rareFirst ? rare : block);
        lattice.Insert(rareFirst ? block : rare);
        lattice.Insert(LatticeNode{1, 2, 3, 3, 0, 300});
        lattice.ConnectEos();
        const auto path = lattice.BestPath();
        ASSERT_EQ(path.size(), 2u);
        EXPECT_EQ(path[0].WordId, rareFirst ? 100u : 200u);
    }
}

// The block is a copy: every pair costs what the matrix says, in the block or not, and a pair
// outside the matrix still fails. The least cost of a block row is the least after any right id
// (the lattice passes over predecessors by it).
TEST(FrequentConnectionCostsTest, EveryCostIsTheMatrixOwn) {
    const SudachiDictionary small(TestData(QStringLiteral("shared/sudachi/system.dic.test")));
    const uint16_t repeatedAndOutside[] = {3, 3, 11, 0, 7};
    struct Case {
        const char* name;
        const SudachiDictionary& dictionary;
        std::span<const uint16_t> previousIds, nextIds;
    };
    const Case cases[] = {
        {"the real dictionary with the shipped ids", RealDictionary(), kFrequentPreviousRightIds, kFrequentNextLeftIds},
        {"repeated ids and ids outside the matrix", small, repeatedAndOutside, repeatedAndOutside},
        {"no ids", small, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrequentConnectionCosts costs(c.dictionary, c.previousIds, c.nextIds);
        int differing = 0, wrongMinimum = 0;
        for (int next = 0; next < c.dictionary.RightIdSize(); ++next) {
            int least = std::numeric_limits<int>::max();
            for (int previous = 0; previous < c.dictionary.LeftIdSize(); ++previous) {
                const int16_t cost = c.dictionary.ConnectionCost(uint16_t(previous), uint16_t(next));
                differing += costs.Cost(uint16_t(previous), uint16_t(next)) != cost;
                least = std::min(least, int(cost));
            }
            const unsigned slot = costs.NextSlot(uint16_t(next));
            if (slot < FrequentConnectionCosts::kBlockSize) wrongMinimum += costs.RowMinimum(slot) != least;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(wrongMinimum, 0);
        EXPECT_THROW(costs.Cost(uint16_t(c.dictionary.LeftIdSize()), 0), InvalidData);
        EXPECT_THROW(costs.Cost(0, uint16_t(c.dictionary.RightIdSize())), InvalidData);
    }
}
