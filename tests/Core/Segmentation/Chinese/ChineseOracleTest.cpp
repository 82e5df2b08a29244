// The segmenter on the real model (jieba's dictionary and Markov model, readings from CC-CEDICT),
// against jieba itself: every sentence of the manpages-zh corpus and the edge texts that setup
// asked jieba about must come out as the same words.

#include "ChineseTestModel.h"
#include "Core/Segmentation/Chinese/ChineseReading.h"
#include "Core/Segmentation/Chinese/ChineseSegmenter.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Lexiwand::Testing;
using namespace Lexiwand::Testing::Chinese;
using Lexiwand::Core::Segmentation::Chinese::ChineseReading;
using Lexiwand::Core::Segmentation::Chinese::ChineseSegmenter;

namespace {

QString Data(const QString& relative) { return TestDataDir() + QStringLiteral("/chinese/") + relative; }

// The model is loaded on the first call and then shared by the tests of this file, since a static
// local is initialised once. If Load throws, the static stays uninitialised and the next call
// tries again. The reference stays valid because the static pointer owns the segmenter until the
// program ends.
const ChineseSegmenter& RealSegmenter() {
    static const auto segmenter = ChineseSegmenter::Load(Data(QStringLiteral("model")));
    return *segmenter;
}

// Reads the oracle one line at a time, each line a JSON object with a "text" and the "words" jieba
// cut it into. The comparison is between lists of words, so a boundary in the wrong place shows up
// as different strings.
TEST(ChineseOracleTest, CutsLikeJieba) {
    QFile oracle(Data(QStringLiteral("oracle.jsonl")));
    ASSERT_TRUE(oracle.open(QIODevice::ReadOnly)) << "run scripts/setup";
    int compared = 0, differing = 0;
    while (!oracle.atEnd()) {
        const QByteArray line = oracle.readLine();
        if (line.trimmed().isEmpty()) continue;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        const QString text = record[QStringLiteral("text")].toString();
        QStringList expected;
        for (const auto& word : record[QStringLiteral("words")].toArray()) expected << word.toString();
        QStringList actual;
        // Tokens carry offsets into the text, not strings. End is exclusive, so a token with Begin
        // 1 and End 3 becomes mid(1, 2), the units 1 and 2.
        for (const auto& token : RealSegmenter().Segment(text)) actual << text.mid(token.Begin, token.End - token.Begin);
        ++compared;
        // The counter rises only when the lists differ, because && stops at the first false
        // operand. The first five differences are printed in full; later ones are still counted,
        // so the total below is complete without flooding the log.
        if (actual != expected && ++differing <= 5)
            ADD_FAILURE() << qPrintable(text) << "\n  jieba: " << qPrintable(expected.join(u'|'))
                          << "\n  ours:  " << qPrintable(actual.join(u'|'));
    }
    EXPECT_EQ(differing, 0) << "of " << compared;
    // An oracle that is empty or cut short would have no differences to report, so a minimum
    // number of compared texts is required as well.
    EXPECT_GE(compared, 2000);
}

TEST(ChineseOracleTest, ReadsRealWords) {
    struct Case {
        QString word, expected;
    };
    // Several rows check that an entry for a word outranks the readings of its characters. 行 alone
    // is xíng but háng in 银行, and 长 alone is cháng but zhǎng in both 行长 and 长大. Words without an
    // entry take the readings of the words they are cut into, joined by a space.
    const Case cases[] = {
        {QStringLiteral("中国"), QStringLiteral("Zhōng guó")},
        {QStringLiteral("绿"), QStringLiteral("lǜ")},
        {QStringLiteral("清华大学"), QStringLiteral("Qīng huá Dà xué")},
        {QStringLiteral("来到网易"), QStringLiteral("lái dào Wǎng yì")},  // no entry: its words (names keep their capital)
        {QStringLiteral("银行行长"), QStringLiteral("yín háng háng zhǎng")},
        {QStringLiteral("首都北京"), QStringLiteral("shǒu dū Běi jīng")},
        {QStringLiteral("换行符号"), QStringLiteral("huàn háng fú hào")},
        // The common reading of characters with several, checked by hand.
        {QStringLiteral("要"), QStringLiteral("yào")},     {QStringLiteral("吗"), QStringLiteral("ma")},
        {QStringLiteral("吧"), QStringLiteral("ba")},      {QStringLiteral("呢"), QStringLiteral("ne")},
        {QStringLiteral("了"), QStringLiteral("le")},      {QStringLiteral("的"), QStringLiteral("de")},
        {QStringLiteral("着"), QStringLiteral("zhe")},     {QStringLiteral("得"), QStringLiteral("de")},
        {QStringLiteral("还"), QStringLiteral("hái")},     {QStringLiteral("都"), QStringLiteral("dōu")},
        {QStringLiteral("长"), QStringLiteral("cháng")},   {QStringLiteral("行"), QStringLiteral("xíng")},
        {QStringLiteral("好"), QStringLiteral("hǎo")},     {QStringLiteral("会"), QStringLiteral("huì")},
        {QStringLiteral("重"), QStringLiteral("zhòng")},   {QStringLiteral("为"), QStringLiteral("wèi")},
        {QStringLiteral("地"), QStringLiteral("dì")},      {QStringLiteral("和"), QStringLiteral("hé")},
        {QStringLiteral("差"), QStringLiteral("chà")},     {QStringLiteral("只"), QStringLiteral("zhǐ")},
        {QStringLiteral("种"), QStringLiteral("zhǒng")},   {QStringLiteral("少"), QStringLiteral("shǎo")},
        {QStringLiteral("没"), QStringLiteral("méi")},     {QStringLiteral("几"), QStringLiteral("jǐ")},
        {QStringLiteral("银行"), QStringLiteral("yín háng")}, {QStringLiteral("行长"), QStringLiteral("háng zhǎng")},
        {QStringLiteral("重要"), QStringLiteral("zhòng yào")}, {QStringLiteral("音乐"), QStringLiteral("yīn yuè")},
        {QStringLiteral("睡觉"), QStringLiteral("shuì jiào")}, {QStringLiteral("长大"), QStringLiteral("zhǎng dà")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.word));
        // Pinyin gives the reading with tone numbers, which WithToneMarks converts here;
        // MarkedPinyin must give the same result by its own route. A change to the marking rules
        // therefore has to reach both.
        const auto pinyin = RealSegmenter().Pinyin(c.word);
        // Ends the whole test at the first word without a reading, since the next line
        // dereferences the optional.
        ASSERT_TRUE(pinyin);
        EXPECT_EQ(ChineseReading::WithToneMarks(*pinyin), c.expected);
        EXPECT_EQ(RealSegmenter().MarkedPinyin(c.word), c.expected) << "marked at load as word by word";
    }
}

}  // namespace
