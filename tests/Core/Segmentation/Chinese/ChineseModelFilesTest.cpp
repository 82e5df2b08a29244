// Reading the three files of a Chinese model: what each line gives, what is skipped and what fails
// the load, and the invariant number rules the files are written with.

#include "ChineseTestModel.h"
#include "Core/Segmentation/Chinese/ChineseSegmenter.h"
#include "Core/Segmentation/Chinese/ModelNumbers.h"
#include "Platform/Exceptions.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Testing::Chinese;
using Core::Segmentation::Chinese::ChineseHmm;
using Core::Segmentation::Chinese::ChineseSegmenter;
using Core::Segmentation::Chinese::ChineseWordDictionary;
using Core::Segmentation::Chinese::ModelNumbers;

namespace {

// Writes the three files, then loads them as one model; each test passes the built-in text for the
// files it does not vary. An exception from Load passes through to the caller, which
// MalformedFilesFailTheLoad relies on. The caller owns the folder, because a QTemporaryDir removes
// its files when it is destroyed.
std::unique_ptr<ChineseSegmenter> LoadModel(const QTemporaryDir& folder, const QByteArray& dict, const QByteArray& hmm,
                                            const QByteArray& pinyin) {
    WriteModel(folder.path(), dict, hmm, pinyin);
    return ChineseSegmenter::Load(folder.path());
}

TEST(ChineseModelFilesTest, ReadsWordsWithTheirFrequencies) {
    QTemporaryDir folder;
    const QByteArray dict =
        "\xEF\xBB\xBF甲 +5 n extra\r\n"  // byte-order mark, sign, tag and CR LF
        "乙 \t7\t\r"                      // white space around the number, CR alone
        "甲 9\n"                          // a later copy: its frequency counts, both add to the total
        "丙\n"                            // no space: skipped
        " 100\n"                          // starts with a space: skipped
        "\n"
        "b 1\n"
        "B 1\n"
        "甲乙丙 0\n";                     // frequency 0: a prefix, never a word of the route
    const auto segmenter = LoadModel(folder, dict, kHmm, kPinyin);
    const ChineseWordDictionary& words = segmenter->Words();
    // Comes to 23. Both lines of 甲 add here (5 and 9) although a lookup answers only 9, and the
    // two skipped lines add nothing, so the 100 must not show up.
    EXPECT_EQ(words.TotalFrequency(), 5 + 7 + 9 + 1 + 1 + 0);

    // Entries are expected in order of their UTF-16 units: B (0x42), b (0x62), 乙 (0x4E59), 甲
    // (0x7532). Case is kept apart, and the two lines of 甲 stay two entries that both report the
    // later frequency.
    QStringList sorted;
    for (qsizetype i = 0; i < words.Count(); ++i)
        sorted << QString::fromStdU16String(std::u16string(words.Word(i))) + u':' + QString::number(words.Frequency(i));
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("B:1"), QStringLiteral("b:1"), QStringLiteral("乙:7"), QStringLiteral("甲:9"),
                                   QStringLiteral("甲:9"), QStringLiteral("甲乙丙:0")}));

    using Match = ChineseWordDictionary::Match;
    // As the cases show, the fields say whether the span is an entry, its frequency, and whether
    // some entry begins with it, the span itself included. 甲乙 is no entry but leads to 甲乙丙, giving
    // {false, 0, true}; 甲乙丙 is an entry with frequency 0, giving {true, 0, true}, so a zero
    // frequency alone does not mean the word is absent.
    struct Case {
        QString span;
        Match expected;
    };
    const Case cases[] = {
        {QStringLiteral("甲"), {true, 9, true}},      {QStringLiteral("甲乙"), {false, 0, true}},
        {QStringLiteral("甲乙丙"), {true, 0, true}},  {QStringLiteral("甲乙丙丁"), {false, 0, false}},
        {QStringLiteral("丙"), {false, 0, false}},    {QStringLiteral("B"), {true, 1, true}},
        {QStringLiteral("C"), {false, 0, false}},     {QStringLiteral("乙"), {true, 7, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.span));
        EXPECT_EQ(words.Find(c.span), c.expected);
        // The walk starts from the whole dictionary for each case, and Extend narrows the range in
        // place by one UTF-16 unit. Only the answer after the last unit is compared: 甲乙丙丁 still
        // matches after three units and ends at {false, 0, false} with the fourth.
        auto range = words.Everything();
        Match extended;
        for (const QChar unit : c.span) extended = words.Extend(range, unit.unicode());
        EXPECT_EQ(extended, c.expected) << "walking the prefixes answers as Find does";
    }
}

TEST(ChineseModelFilesTest, ReadsTheMarkovModel) {
    QTemporaryDir folder;
    const QByteArray hmm =
        "start B -0.5\n"
        "trans BE -1,000.25\n"            // group separators
        "emit B 一 -3.14e+100\n"
        "emit B 一 -2\n"                  // a later line replaces an earlier one
        "emit S 𠀀 -1\n"                  // a surrogate pair is no one-unit character: skipped
        "emit S 二二 -1\n"                // two characters: skipped
        "emit S 三 x -1\n"                // five fields: skipped
        "emit S -1\n"                     // three fields: skipped
        "other B 1\n"                     // unknown kind: skipped
        "#comment\n"                      // one field: skipped
        "trans SSx 1e2\n";                // extra letters are ignored
    const auto segmenter = LoadModel(folder, kDict, hmm, kPinyin);
    const ChineseHmm& model = segmenter->Hmm();
    EXPECT_EQ(model.Start(ChineseHmm::B), -0.5);
    EXPECT_EQ(model.Start(ChineseHmm::S), ChineseHmm::Unset) << "starts the file does not set";
    EXPECT_EQ(model.Transition(ChineseHmm::B, ChineseHmm::E), -1000.25);
    // Only the first two letters of "SSx" name the states, and the exponent form 1e2 is read as
    // 100.
    EXPECT_EQ(model.Transition(ChineseHmm::S, ChineseHmm::S), 100.0);
    EXPECT_EQ(model.Transition(ChineseHmm::B, ChineseHmm::B), ChineseHmm::Unset);
    EXPECT_EQ(model.Emit(ChineseHmm::B, u'一'), -2.0);
    // 0xD840 is the first half of the surrogate pair for 𠀀. Looking it up shows that the loader
    // did not store the value under half a character.
    EXPECT_EQ(model.Emit(ChineseHmm::S, 0xD840), ChineseHmm::Unset);
    EXPECT_EQ(model.Emit(ChineseHmm::S, u'二'), ChineseHmm::Unset);
    EXPECT_EQ(model.Emit(ChineseHmm::S, u'三'), ChineseHmm::Unset);
}

TEST(ChineseModelFilesTest, ReadsReadings) {
    QTemporaryDir folder;
    const QByteArray pinyin =
        "\xEF\xBB\xBF甲\tjia3\r\n"
        "甲\tjia2\n"                      // the first line of a key wins
        "丙\tbing3\textra\n"              // further tabs belong to the reading
        "丁 ding1\n"                      // no tab: skipped
        "\tmissing\n"                     // no key: skipped
        "戊\t\n"                          // an empty reading is a reading
        "𠀀\tqiu1\n"                       // four UTF-8 bytes, two UTF-16 units
        "é\te2\n"
        "\xC3(\tbroken\n";                 // malformed UTF-8 is decoded as everywhere else
    const auto segmenter = LoadModel(folder, kDict, kHmm, pinyin);
    // The six keys are 甲, 丙, 戊, 𠀀, é and the malformed one. The second 甲 adds no key, and neither
    // do the two skipped lines.
    EXPECT_EQ(segmenter->Readings().Count(), 6);
    EXPECT_EQ(segmenter->Pinyin(QStringLiteral("𠀀")), QStringLiteral("qiu1"));
    EXPECT_EQ(segmenter->Pinyin(QStringLiteral("é")), QStringLiteral("e2"));
    // The stray byte 0xC3 decodes to U+FFFD followed by "(". Key and query are found equal because
    // both go through the same replacement.
    EXPECT_EQ(segmenter->Pinyin(QString::fromUtf8("\xC3(")), QStringLiteral("broken"));
    EXPECT_EQ(segmenter->Pinyin(QStringLiteral("甲")), QStringLiteral("jia3"));
    EXPECT_EQ(segmenter->Pinyin(QStringLiteral("丙")), QStringLiteral("bing3\textra"));
    // With its line skipped, 丁 has no reading at all, which is reported as nullopt and not as an
    // empty string. 戊 differs: its empty reading is stored.
    EXPECT_EQ(segmenter->Pinyin(QStringLiteral("丁")), std::nullopt);
    // 戊甲 has no line of its own, so its reading is put together from its parts. The part for 戊 is
    // empty and must not leave a separator in front of "jia3".
    EXPECT_EQ(segmenter->Pinyin(QStringLiteral("戊甲")), QStringLiteral("jia3")) << "no space after an empty reading";
}

TEST(ChineseModelFilesTest, MalformedFilesFailTheLoad) {
    struct Case {
        const char* name;
        QByteArray dict, hmm;
        QString message;  // what the failure's message holds
    };
    // Fields are split at single spaces, so the double space in "乙  5" leaves an empty frequency
    // and "start  0" an empty state. A line of unknown kind is skipped only when its last field is
    // a number: "other B 1" passes in the Markov test above, while "anything goes here" fails on
    // "here". 2147483648 is one more than a 32-bit integer holds.
    const Case cases[] = {
        {"an empty frequency field", "甲 5\n乙  5\n", kHmm, QStringLiteral("dict.txt' line 2: the frequency '' is not a 32-bit integer.")},
        {"letters after the frequency", "甲 5x\n", kHmm, QStringLiteral("the frequency '5x'")},
        {"a frequency beyond 32 bits", "甲 2147483648\n", kHmm, QStringLiteral("the frequency '2147483648'")},
        {"no positive total", "甲 0\n", kHmm, QStringLiteral("positive total")},
        {"a value that is no number", kDict, "emit B 一 -1.5.5\n", QStringLiteral("hmm.txt' line 1: '-1.5.5' is not a number.")},
        {"the value is read before the kind", kDict, "anything goes here\n", QStringLiteral("'here' is not a number.")},
        {"a start line without a state", kDict, "start  0\n", QStringLiteral("names no state")},
        {"an emit line without a state", kDict, "emit  一 0\n", QStringLiteral("names no state")},
        {"a transition with one letter", kDict, "trans B 0\n", QStringLiteral("names no two states")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the files of one case from reaching the next.
        QTemporaryDir folder;
        try {
            LoadModel(folder, c.dict, c.hmm, kPinyin);
            // ADD_FAILURE does not leave the test, so the remaining cases still run when one model
            // loads unexpectedly.
            ADD_FAILURE() << "loaded";
        } catch (const Platform::Exception& e) {
            EXPECT_TRUE(e.Message().contains(c.message)) << qPrintable(e.Message());
        }
    }

    QTemporaryDir folder;
    // Starts from a complete default model, so the removed hmm.txt is the only reason left for the
    // load to fail.
    WriteModel(folder.path());
    QFile::remove(folder.filePath(QStringLiteral("hmm.txt")));
    try {
        ChineseSegmenter::Load(folder.path());
        ADD_FAILURE() << "loaded without hmm.txt";
    } catch (const Platform::FileNotFound& e) {
        EXPECT_TRUE(e.Message().contains(folder.filePath(QStringLiteral("hmm.txt")))) << qPrintable(e.Message());
    }
}

// The whole text must be one number. White space around it is dropped, but a space inside, a
// trailing letter or a fraction gives nullopt. Only ASCII digits count, so the full-width １ is
// refused, and both ends of the 32-bit range are accepted while one past the top is not.
TEST(ModelNumbersTest, ParsesIntegers) {
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"5", 5},       {"+5", 5},       {" -7\t", -7},        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},    {"", std::nullopt},   {"-", std::nullopt},        {"5x", std::nullopt},
        {"1 2", std::nullopt},           {"1.0", std::nullopt}, {"１", std::nullopt},      {"0x10", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ModelNumbers::ParseInt32(QByteArrayView(text)), expected);
    }
}

// Unlike an integer, a double that overflows is no failure: 1e400 becomes infinity. Digits may be
// missing on one side of the point but not on both, and an exponent needs digits of its own. The
// comparison is exact, so the 17-digit value must round to the same double as the literal in the
// source.
TEST(ModelNumbersTest, ParsesDoubles) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"-3.14e+100", -3.14e100}, {"-0.26268660809250016", -0.26268660809250016}, {" 1,000.5 ", 1000.5},
        {"+.5", 0.5},              {"5.", 5.0},                                  {"2E-3", 0.002},
        {"1e400", HUGE_VAL},       {"-Infinity", -HUGE_VAL},                     {"infinity", HUGE_VAL},
        {"1e", std::nullopt},      {".", std::nullopt},                          {"e5", std::nullopt},
        {"abc", std::nullopt},     {"1 2", std::nullopt},                        {"", std::nullopt},
        {"0x1p3", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ModelNumbers::ParseDouble(QByteArrayView(text)), expected);
    }
    // NaN compares unequal even to itself, so it cannot stand in the table and is checked with
    // isnan. The ASSERT keeps an empty optional from being dereferenced.
    const auto nan = ModelNumbers::ParseDouble("NaN");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

}  // namespace
