// The Chinese analyzer service: found through WordAnalyzers, loads lazily, describes each word,
// stays failed until unloaded, and installs its model from a downloaded archive.

#include "support/TestSupport.h"
#include "../AnalyzerServiceTest.h"
#include "ChineseTestModel.h"
#include "Core/Segmentation/Chinese/ChineseSegmenterService.h"
#include "Core/Segmentation/WordAnalyzers.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Testing::Chinese;
using Core::Segmentation::AnalyzedWord;
using Core::Segmentation::WordAnalyzers;
using Core::Segmentation::Chinese::ChineseSegmenterService;
using Lexiwand::Testing::ZipItem;

namespace {

// Tests reach the service through the base fixture's Instance() and put model files where the
// service itself looks for them: either straight into Folder() with WriteModel, or through
// Download, which goes by way of an archive. The sample words and their scores come from
// ChineseTestModel.h, so a change to kDict, kHmm or kPinyin changes the expected strings here.
class ChineseSegmenterServiceTest : public Lexiwand::Testing::AnalyzerServiceTest<ChineseSegmenterService> {
protected:
    static ChineseSegmenterService& Service() { return Instance(); }
    static QString Folder() { return Service().Model().FolderPath(); }
};

// "甲乙[0,2)" per word, with the reading after a colon when there is one and "!" when the word is
// not worth a lookup.
QString Words(const std::optional<std::vector<AnalyzedWord>>& words) {
    // An absent result must stay distinct from an engaged but empty list: the first prints
    // "<nothing>", while the second joins to the empty string that the "empty text" case expects.
    if (!words) return QStringLiteral("<nothing>");
    QStringList parts;
    for (const AnalyzedWord& w : *words) {
        // Chained arg calls scan text that is already filled in, and the surface goes in first.
        // "3.14%" comes through whole because "%[" is no place marker; a sample word with a
        // percent sign followed by a digit would be altered.
        QString part = QStringLiteral("%1[%2,%3)").arg(w.Analysis.Surface).arg(w.Begin).arg(w.End);
        if (!w.Analysis.Reading.isEmpty()) part += u':' + w.Analysis.Reading;
        if (!w.Analysis.IsLookupWorthy) part += u'!';
        parts << part;
    }
    return parts.join(u'/');
}

TEST_F(ChineseSegmenterServiceTest, ForLanguageGivesOneAnalyzerForExactlyZh) {
    auto* chinese = WordAnalyzers::ForLanguage(QStringLiteral("zh"));
    ASSERT_NE(chinese, nullptr);
    EXPECT_EQ(chinese, &Service());
    // The lookup takes the code literally: other letter case, a script or region suffix and a null
    // string all give no analyzer.
    for (const QString& code : {QStringLiteral("ZH"), QStringLiteral("zh-Hans"), QStringLiteral("zh-TW"), QString()}) {
        SCOPED_TRACE(qPrintable(code));
        EXPECT_EQ(WordAnalyzers::ForLanguage(code), nullptr);
    }
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so each thread writes its own element
    // without a lock, and the elements are read after the joins.
    std::vector<Core::Segmentation::IWordAnalyzer*> seen(8);
    // The index is captured by value, since the loop goes on changing i while the threads run.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = WordAnalyzers::ForLanguage(QStringLiteral("zh")); });
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](auto* a) { return a == chinese; }));
    EXPECT_EQ(Service().Model().FolderName(), QStringLiteral("chinese"));
    EXPECT_EQ(Service().Model().DownloadPath(), QStringLiteral("/models/chinese/chinese-segmenter-latest.zip"));
}

TEST_F(ChineseSegmenterServiceTest, DescribesEveryWord) {
    // This has to come before WriteModel, which creates the folder. A missing model is not a
    // lasting failure: the same service analyzes the cases below without an Unload in between,
    // unlike the broken model in StaysFailedUntilUnloaded.
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("甲乙"))), QStringLiteral("<nothing>")) << "not installed";
    EXPECT_FALSE(QDir(Folder()).exists()) << "a missing model creates nothing";
    WriteModel(Folder());
    EXPECT_TRUE(Service().Model().IsInstalled());

    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // Spans count UTF-16 units, so 𠀀 covers [0,2). The table's "jia3 yi3" comes out with tone
    // marks as "jiǎ yǐ". 戊己 is not in kPinyin and is read from its characters, while 丁 has no
    // entry there and so gets no colon. 𠀀 is listed as qiu1, yet the service gives it no reading
    // and still counts it as worth a lookup. White space and punctuation carry the "!" mark, and
    // CR LF stays one word.
    const Case cases[] = {
        {"empty text", QString(), QString()},
        {"a word of the table", QStringLiteral("甲乙"), QStringLiteral("甲乙[0,2):jiǎ yǐ")},
        {"readings of the characters", QStringLiteral("戊己"), QStringLiteral("戊己[0,2):wù jǐ")},
        {"a character without a reading", QStringLiteral("丁"), QStringLiteral("丁[0,1)")},
        {"Latin only", QStringLiteral("ABC"), QStringLiteral("ABC[0,3)")},
        {"punctuation only", QStringLiteral("，。"), QStringLiteral("，[0,1)!/。[1,2)!")},
        {"digits with a percent sign", QStringLiteral("3.14%"), QStringLiteral("3.14%[0,5)")},
        {"white space", QStringLiteral(" \r\n"), QStringLiteral(" [0,1)!/\r\n[1,3)!")},
        {"a listed character outside both ranges", QStringLiteral("𠀀"), QStringLiteral("𠀀[0,2)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Words(Service().Analyze(c.text)), c.expected);
    }

    const auto words = Service().Analyze(QStringLiteral("甲乙丁"));
    // Both checks must stop the test on failure, because the lines below dereference the result
    // and index its first two words.
    ASSERT_TRUE(words);
    ASSERT_EQ(words->size(), 2u);
    const auto& word = words->at(0).Analysis;
    EXPECT_EQ(word.Language, QStringLiteral("zh"));
    EXPECT_EQ(word.DictionaryForm, QStringLiteral("甲乙"));
    EXPECT_EQ(word.DictionaryFormReading, QStringLiteral("jiǎ yǐ"));
    // LookupCandidates and Grammar are dereferenced, so they have to be set even for a word
    // without any grammar to show; Grammar is then present but empty.
    EXPECT_EQ(*word.LookupCandidates, QStringList{QStringLiteral("甲乙")});
    EXPECT_TRUE(word.Grammar->empty());
    EXPECT_FALSE(word.IsConjugated());
    EXPECT_EQ(words->at(1).Analysis.DictionaryFormReading, QString());
    // The sink has been collecting since the first call, so this also shows that analyzing without
    // an installed model is not reported as an error.
    EXPECT_TRUE(m_sink->Reports().isEmpty());
}

TEST_F(ChineseSegmenterServiceTest, StaysFailedUntilUnloaded) {
    // "five" stands where the frequency belongs, so the dictionary cannot be parsed and the load
    // fails.
    WriteModel(Folder(), "甲 five\n");
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("甲"))), QStringLiteral("<nothing>"));
    // The files on disk are sound from here on, so the next empty answer can come only from the
    // remembered failure.
    WriteModel(Folder());
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("甲"))), QStringLiteral("<nothing>")) << "no new attempt";
    QStringList reports = m_sink->Reports();
    ASSERT_EQ(reports.size(), 1) << "the load failure is reported once";
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("component=ChineseSegmenter: "))) << qPrintable(reports[0]);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("'five'"))) << qPrintable(reports[0]);

    // Unload clears the failed state, and the next Analyze loads the files that were repaired
    // above.
    Service().Unload();
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("甲"))), QStringLiteral("甲[0,1):jiǎ"));

    // A text the model cannot decode is reported with its length; the next text goes on.
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("八八"))), QStringLiteral("<nothing>"));
    // The sink keeps earlier reports, so the new one is the second. Both units of 八八 are emitted
    // with NaN in every state, which leaves the Markov model no path.
    reports = m_sink->Reports();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[1].startsWith(QStringLiteral("ChineseSegmenter.Analyze text_length=2: "))) << qPrintable(reports[1]);
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("甲"))), QStringLiteral("甲[0,1):jiǎ"));
}

TEST_F(ChineseSegmenterServiceTest, AnalysesAndUnloadsFromManyThreads) {
    WriteModel(Folder());
    // The workers record a mismatch in an atomic flag that goes from false to true and is read
    // after all threads have joined.
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&] {
            // Six threads make 1200 calls against 50 unloads. "<nothing>" also counts as wrong, so
            // an Unload may neither disturb a running analysis nor make the following one come
            // back empty.
            for (int round = 0; round < 200; ++round)
                if (Words(Service().Analyze(QStringLiteral("甲乙戊己"))) != QStringLiteral("甲乙[0,2):jiǎ yǐ/戊己[2,4):wù jǐ"))
                    wrong = true;
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < 50; ++round) Service().Unload();
    });
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(wrong);
}

TEST_F(ChineseSegmenterServiceTest, InstallsFromAnArchive) {
    const QString licence = QStringLiteral("LICENSE.jieba");
    // Download gives a null exception pointer on success. Entries are picked by file name whatever
    // their folder: hmm.txt comes from chinese/data and pinyin.txt from the root.
    ASSERT_EQ(Download({{QStringLiteral("chinese/dict.txt"), kDict},
                        {QStringLiteral("chinese/data/hmm.txt"), kHmm},
                        {QStringLiteral("pinyin.txt"), kPinyin},
                        {QStringLiteral("chinese/VERSION"), "2024.1"},
                        {QStringLiteral("chinese/") + licence, "MIT"},
                        {QStringLiteral("LICENS"), "too short"},
                        {QStringLiteral("README.md"), "not taken"}}),
              nullptr);
    QStringList installed = QDir(Folder()).entryList(QDir::Files);
    // The sort is case-sensitive, which puts LICENSE.jieba and VERSION ahead of the lower-case
    // names in the expected list.
    installed.sort();
    EXPECT_EQ(installed, (QStringList{licence, QStringLiteral("VERSION"), QStringLiteral("dict.txt"), QStringLiteral("hmm.txt"),
                                      QStringLiteral("pinyin.txt")}));
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) << "unpacked flat";
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("甲乙"))), QStringLiteral("甲乙[0,2):jiǎ yǐ"));
}

TEST_F(ChineseSegmenterServiceTest, ArchivesWithoutAUsableModelFailTheDownload) {
    struct Case {
        const char* name;
        std::vector<ZipItem> items;
        QString message;
        QStringList left;  // files left in the folder
    };
    const Case cases[] = {
        {"no hmm.txt", {{QStringLiteral("dict.txt"), kDict}, {QStringLiteral("pinyin.txt"), kPinyin}},
         QStringLiteral("The archive holds no hmm.txt."), {}},
        {"no dict.txt", {{QStringLiteral("DICT.TXT"), kDict}}, QStringLiteral("The archive holds no dict.txt."), {}},
        {"a model that does not load",
         {{QStringLiteral("dict.txt"), "甲 5\n乙  5\n"}, {QStringLiteral("hmm.txt"), kHmm}, {QStringLiteral("pinyin.txt"), kPinyin},
          {QStringLiteral("VERSION"), "1"}},
         QStringLiteral("'%1/dict.txt' line 2: the frequency '' is not a 32-bit integer.").arg(Folder()), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting the model first means that whatever is found after the download was left by
        // this case alone.
        Service().Model().Delete();
        const auto failure = Download(c.items);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(Testing::WithPackFolder(Platform::MessageOf(failure)), c.message);
        EXPECT_FALSE(Service().Model().IsInstalled());
        // Nothing may remain, even from the last archive, which has all the needed files and fails
        // only on loading.
        EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), c.left);
    }
}

}  // namespace
