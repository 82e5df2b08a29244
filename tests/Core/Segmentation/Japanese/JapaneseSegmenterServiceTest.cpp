// The Japanese analyzer service: found through WordAnalyzers, opens lazily, stays failed until
// unloaded, and installs its model from a downloaded archive.

#include "support/TestSupport.h"
#include "Core/Segmentation/Japanese/JapaneseSegmenterService.h"
#include "Core/Segmentation/WordAnalyzers.h"
#include "../AnalyzerTestSupport.h"
#include "../FakeServerDownload.h"
#include "../TestZip.h"
#include "JapaneseTestData.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

using namespace Lexiwand;
using namespace Lexiwand::Testing::Japanese;
using Core::Segmentation::AnalyzedWord;
using Core::Segmentation::WordAnalyzers;
using Core::Segmentation::Japanese::JapaneseSegmenterService;
using Lexiwand::Testing::FakeServerDownload;
using Lexiwand::Testing::Words;
using Lexiwand::Testing::WriteZip;
using Lexiwand::Testing::ZipItem;

namespace {

using Utils::CrashReporting::CrashEvent;

// A crash reporter that keeps every event in memory instead of storing it.
class RecordingReporter {
public:
    // The callback captures this, so the object must stay alive and in place while its reporter is
    // installed.
    RecordingReporter() {
        Utils::CrashReporting::CrashReporterOptions options;
        options.CacheFolder = m_folder.path();
        // The mutex guards m_events against reports that arrive from another thread while a test
        // reads the list. Returning false after taking the copy keeps the event from going
        // further.
        options.BeforeSend = [this](CrashEvent& event) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
            return false;
        };
        Utils::CrashReporting::CrashReports::Install(std::make_shared<Utils::CrashReporting::CrashReporter>(options));
    }
    // Installing null comes first: members are destroyed only after this body has run, so the
    // callback still finds its mutex and list while the reporter is being replaced.
    ~RecordingReporter() { Utils::CrashReporting::CrashReports::Install(nullptr); }
    // Returns a copy taken under the lock, so a test can walk the result while new events are
    // added. A snapshot does not grow, so later checks must call this again.
    std::vector<CrashEvent> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    QTemporaryDir m_folder;
    std::mutex m_mutex;
    std::vector<CrashEvent> m_events;
};

// Each test works on one process-wide service, so its state and its installed files would leak
// from test to test without the reset on both sides. m_reports is declared first and therefore
// outlives the other members.
class JapaneseSegmenterServiceTest : public ::testing::Test {
protected:
    // Unloading comes before deleting, so the service no longer holds a dictionary when its folder
    // goes. It also clears a failed state left by an earlier test. Delete's result is ignored
    // because usually nothing is installed yet.
    void SetUp() override {
        Service().Unload();
        Service().Model().Delete();
        m_zip = m_scratch.filePath(QStringLiteral("served.zip"));
    }
    void TearDown() override {
        Service().Unload();
        Service().Model().Delete();
    }
    static JapaneseSegmenterService& Service() { return JapaneseSegmenterService::Instance(); }

    // Places the real dictionary as if it had been installed.
    static void InstallRealDictionary() {
        const QString target = Service().DictionaryModel().DictionaryPath();
        QDir().mkpath(Service().Model().FolderPath());
        // QFile::link does not replace an existing file, and a test may already have installed
        // another dictionary under this name. The ASSERT below leaves only this helper, so the
        // calling test runs on after a failure.
        QFile::remove(target);
        ASSERT_TRUE(QFile::link(TestData(QStringLiteral("sudachi/system.dic")), target));
    }
    // Runs the whole installation against the fake server and waits for it. Failure comes back as
    // a value: null means success, and otherwise the caller can inspect the stored exception. Each
    // call rewrites the same zip, so one test can download several archives in turn.
    std::exception_ptr Download(const std::vector<ZipItem>& items) {
        WriteZip(m_zip, items);
        m_server.Serve(Service().Model().DownloadPath(), m_zip);
        try {
            Platform::RunSync(Service().Model().DownloadAsync(m_server, {}, {}));
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    }

    RecordingReporter m_reports;
    FakeServerDownload m_server;
    QTemporaryDir m_scratch;
    QString m_zip;
};

}  // namespace

TEST_F(JapaneseSegmenterServiceTest, ForLanguageGivesOneAnalyzerForExactlyJa) {
    auto* japanese = WordAnalyzers::ForLanguage(QStringLiteral("ja"));
    ASSERT_NE(japanese, nullptr);
    EXPECT_EQ(japanese, &Service());
    // Matching is exact: a different case, a region suffix, another language and a null string
    // must all find nothing.
    for (const QString& code : {QStringLiteral("JA"), QStringLiteral("ja-JP"), QStringLiteral("en"), QString(), QStringLiteral("")}) {
        SCOPED_TRACE(qPrintable(code));
        EXPECT_EQ(WordAnalyzers::ForLanguage(code), nullptr);
    }
    // Calls from several threads must all get the one instance, including when they race.
    const auto seen = Lexiwand::Testing::ForLanguageFromThreads(QStringLiteral("ja"));
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](auto* a) { return a == japanese; }));
    EXPECT_EQ(&japanese->Model(), &japanese->Model());
}

TEST_F(JapaneseSegmenterServiceTest, AnalyzesOnceInstalledAndStaysFailedUntilUnloaded) {
    // Words gives "<nothing>" when there is no result at all, which differs from the empty string
    // it gives for a result without words.
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>")) << "not installed";
    EXPECT_FALSE(QDir(Service().Model().FolderPath()).exists()) << "a missing model creates nothing";

    // The Sudachi project's small test dictionary installs (it is a valid dictionary) but cannot
    // serve the tokenizer, so opening fails once and is not retried.
    ASSERT_EQ(Download({{QStringLiteral("sub/system_test.dic"), {}, false, TestData(QStringLiteral("shared/sudachi/system.dic.test"))},
                        {QStringLiteral("LEGAL"), "legal text"},
                        {QStringLiteral("sub/LICENSE-2.0.txt"), "licence"},
                        {QStringLiteral("README.md"), "ignored"}}),
              nullptr);
    // The archive's names and folders are not kept: sub/system_test.dic becomes system.dic at the
    // top level, the licence file leaves its subfolder, and README.md is dropped. entryList sorts
    // by name, which fixes the expected order.
    QStringList installed = QDir(Service().Model().FolderPath()).entryList(QDir::Files);
    EXPECT_EQ(installed, (QStringList{QStringLiteral("LEGAL"), QStringLiteral("LICENSE-2.0.txt"), QStringLiteral("system.dic")}));
    EXPECT_TRUE(Service().Model().IsInstalled());
    // Two calls on purpose: together with the single report expected below, they show that the
    // second one does not try to open the dictionary again.
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>"));
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>"));
    const auto reports = m_reports.Events();
    ASSERT_EQ(reports.size(), 1u) << "the opening failure is reported once";
    EXPECT_EQ(reports[0].Tags.value(QStringLiteral("component")), QStringLiteral("JapaneseSegmenter"));
    ASSERT_FALSE(reports[0].Exceptions.empty());
    // The last exception in the report carries the message that names the cause.
    EXPECT_TRUE(reports[0].Exceptions.back().Value.contains(QStringLiteral("has no part of speech")))
        << qPrintable(reports[0].Exceptions.back().Value);

    // A good dictionary on disk is not enough, since the failed state lives in the service. Only
    // the Unload below lets the next Analyze open the file.
    InstallRealDictionary();
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>")) << "still failed";
    Service().Unload();
    const auto words = Service().Analyze(QStringLiteral("食べさせられた三匹の猫"));
    // Spans are half-open positions in the text: the verb with its endings takes seven characters,
    // [0,7), and the numeral with its counter the next two, [7,9).
    EXPECT_EQ(Words(words), QStringLiteral("食べさせられた[0,7)/三匹[7,9)/の[9,10)/猫[10,11)"));
    ASSERT_TRUE(words);
    EXPECT_EQ(words->front().Analysis.DictionaryForm, QStringLiteral("食べる"));
    EXPECT_EQ(*words->at(1).Analysis.Grammar, std::vector{OCR::Models::GrammarFeature::Counter});
    EXPECT_EQ(Words(Service().Analyze(QString())), QString()) << "an empty text has no words, which is an answer";

    Service().Unload();
    EXPECT_TRUE(Service().Model().Delete());
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>"));
    // Still the one report from the failed opening: neither a missing model nor a successful
    // analysis adds another.
    EXPECT_EQ(m_reports.Events().size(), 1u);
}

TEST_F(JapaneseSegmenterServiceTest, ArchivesWithoutAUsableDictionaryFailTheDownload) {
    struct Case {
        const char* name;
        std::vector<ZipItem> items;
        QString message;
    };
    const QString dictionary = Service().DictionaryModel().DictionaryPath();
    // The first archive fails on the name alone, because system.dic lacks the underscore of the
    // pattern. The second has a matching name, so it gets as far as the content check, which 64
    // bytes of 'x' cannot pass.
    const Case cases[] = {
        {"no system_*.dic", {{QStringLiteral("system.dic"), "x"}, {QStringLiteral("LEGAL"), "legal"}},
         QStringLiteral("The archive holds no system_*.dic dictionary.")},
        {"not a dictionary", {{QStringLiteral("system_core.dic"), QByteArray(64, 'x')}, {QStringLiteral("LEGAL"), "legal"}},
         QStringLiteral("'%1' is not a Sudachi system dictionary.").arg(dictionary)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = Download(c.items);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(Testing::WithPackFolder(Platform::MessageOf(failure)), c.message);
        EXPECT_FALSE(Service().Model().IsInstalled()) << "a dictionary known to be bad is removed";
        // SetUp does not run between cases, so this also makes sure that the second case starts
        // from an empty folder.
        EXPECT_EQ(QDir(Service().Model().FolderPath()).entryList(QDir::Files), QStringList()) << "nor anything else left";
    }
}

TEST_F(JapaneseSegmenterServiceTest, ABrokenDefinitionFileFailsUntilUnloaded) {
    InstallRealDictionary();
    // The definition files are copied to a scratch folder so that char.def can be broken without
    // touching the shipped one.
    QTemporaryDir definitions;
    for (const char* name : {"unk.def", "rewrite.def"})
        QFile::copy(AssetDefinition(QString::fromLatin1(name)), definitions.filePath(QString::fromLatin1(name)));
    // Truncate makes the second call replace the broken text completely. The file closes when the
    // lambda returns, so the text is on disk before the service reads it.
    const auto writeCharDef = [&](const QByteArray& text) {
        QFile file(definitions.filePath(QStringLiteral("char.def")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
    };
    writeCharDef("0x0041 LATIN\n");
    // A separate service object takes the scratch definitions but still finds the dictionary
    // installed above, as the last check shows.
    JapaneseSegmenterService service({definitions.path()});
    EXPECT_EQ(Words(service.Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>"));
    writeCharDef(ReadText(AssetDefinition(QStringLiteral("char.def"))).toUtf8());
    EXPECT_EQ(Words(service.Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>")) << "no new attempt";
    EXPECT_EQ(m_reports.Events().size(), 1u);
    service.Unload();
    EXPECT_EQ(Words(service.Analyze(QStringLiteral("猫"))), QStringLiteral("猫[0,1)"));
}

namespace {

// Byte position of the word-record offsets in a Sudachi system dictionary: the header, the parts of
// speech and the connection matrix, then the word index, word lists and word parameters.
qint64 WordRecordOffsetsAt(const uchar* file, uint32_t wordCount) {
    // Values are read byte by byte as little-endian, so the position needs no alignment.
    const auto u16 = [&](qint64 at) { return uint32_t(file[at] | file[at + 1] << 8); };
    const auto u32 = [&](qint64 at) { return u16(at) | u16(at + 2) << 16; };
    qint64 at = 8 + 8 + 256;
    const uint32_t partsOfSpeech = u16(at);
    at += 2;
    // Each part of speech is six strings, every one with its own length in front, so they must be
    // walked one at a time to find the end.
    for (uint32_t level = 0; level < partsOfSpeech * 6; ++level) {
        const uint32_t first = file[at++];
        // A length below 128 takes one byte. Otherwise the low seven bits are the high part and a
        // second byte follows: 0x81 0x02 gives 0x0102, or 258.
        const uint32_t length = first < 128 ? first : (first & 0x7F) << 8 | file[at++];
        // Lengths count UTF-16 units, so each takes two bytes.
        at += length * 2;
    }
    // Two 16-bit sizes precede the matrix of two-byte costs: 3 by 4 skips 4 + 24 = 28 bytes. The
    // product is widened to 64 bits because large sizes would overflow 32.
    at += 4 + qint64(u16(at)) * u16(at + 2) * 2;
    // The index length counts four-byte units, whereas the word lists after it give theirs in
    // bytes.
    at += 4 + qint64(u32(at)) * 4;
    at += 4 + qint64(u32(at));
    // Skips the count in front of the word parameters and six bytes for each word.
    return at + 4 + qint64(wordCount) * 6;
}

}  // namespace

// A dictionary whose records of 猫 point past the file opens, serves other texts, and fails each
// text holding 猫 on its own: reported with the text's length, never kept as an answer.
TEST_F(JapaneseSegmenterServiceTest, ADamagedWordFailsOnlyTheTextsThatUseIt) {
    const QString target = Service().DictionaryModel().DictionaryPath();
    QDir().mkpath(Service().Model().FolderPath());
    // A real copy, not a link as in InstallRealDictionary: the bytes are overwritten below, and a
    // link would damage the shared test data.
    ASSERT_TRUE(QFile::copy(TestData(QStringLiteral("sudachi/system.dic")), target));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        uchar* bytes = file.map(0, file.size());
        ASSERT_NE(bytes, nullptr);
        const QByteArray cat = QStringLiteral("猫").toUtf8();
        std::vector<std::pair<uint32_t, int32_t>> words;
        // The lookup runs on the undamaged dictionary. Its word ids and layout hold for the copy
        // too, because the two files are still identical.
        RealDictionary().Lookup(cat.constData(), int(cat.size()), 0, words);
        ASSERT_FALSE(words.empty());
        const qint64 offsets = WordRecordOffsetsAt(bytes, RealDictionary().WordCount());
        // Offsets are four bytes each, so word 10 has its own at offsets + 40. The bytes written
        // read as 0x7FFFFFF0 in little-endian, far past the end of the file. Every entry found is
        // changed, so no intact record of 猫 remains to be used.
        for (const auto& [wordId, end] : words) std::memcpy(bytes + offsets + qint64(wordId) * 4, "\xf0\xff\xff\x7f", 4);
        file.unmap(bytes);
    }

    const QString text = QStringLiteral("猫が好きだ");
    EXPECT_EQ(Words(Service().Analyze(text)), QStringLiteral("<nothing>"));
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("犬が好きだ"))), QStringLiteral("犬[0,1)/が[1,2)/好きだ[2,5)"))
        << "the analyzer stays open";
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("犬が好きだ"))), QStringLiteral("犬[0,1)/が[1,2)/好きだ[2,5)"));
    // A second failure of the same text must add a second report, which is how the count below
    // shows that the first failure was not remembered as an answer.
    EXPECT_EQ(Words(Service().Analyze(text)), QStringLiteral("<nothing>")) << "tried again";

    const auto reports = m_reports.Events();
    ASSERT_EQ(reports.size(), 2u) << "one report per failed text";
    for (const CrashEvent& report : reports) {
        // Both reports come from the same text of five characters, so both carry 5.
        EXPECT_EQ(report.Extras.value(QStringLiteral("text_length")).toInteger(), text.size());
        ASSERT_FALSE(report.Exceptions.empty());
        EXPECT_TRUE(report.Exceptions.back().Value.contains(QStringLiteral("is damaged")))
            << qPrintable(report.Exceptions.back().Value);
        EXPECT_FALSE(report.Exceptions.back().Value.contains(text)) << "never the text itself";
    }
}
