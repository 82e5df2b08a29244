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

const ChineseSegmenter& RealSegmenter() {
    static const auto segmenter = ChineseSegmenter::Load(Data(QStringLiteral("model")));
    return *segmenter;
}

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
        for (const auto& token : RealSegmenter().Segment(text)) actual << text.mid(token.Begin, token.End - token.Begin);
        ++compared;
        if (actual != expected && ++differing <= 5)
            ADD_FAILURE() << qPrintable(text) << "\n  jieba: " << qPrintable(expected.join(u'|'))
                          << "\n  ours:  " << qPrintable(actual.join(u'|'));
    }
    EXPECT_EQ(differing, 0) << "of " << compared;
    EXPECT_GE(compared, 2000);
}

TEST(ChineseOracleTest, ReadsRealWords) {
    struct Case {
        QString word, expected;
    };
    const Case cases[] = {
        {QStringLiteral("中国"), QStringLiteral("Zhōng guó")},
        {QStringLiteral("绿"), QStringLiteral("lǜ")},
        {QStringLiteral("清华大学"), QStringLiteral("Qīng huá Dà xué")},
        {QStringLiteral("来到网易"), QStringLiteral("lái dào wǎng yì")},  // no entry: its characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.word));
        const auto pinyin = RealSegmenter().Pinyin(c.word);
        ASSERT_TRUE(pinyin);
        EXPECT_EQ(ChineseReading::WithToneMarks(*pinyin), c.expected);
    }
}

}  // namespace
