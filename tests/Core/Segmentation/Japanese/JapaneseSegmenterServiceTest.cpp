// The Japanese analyzer service: found through WordAnalyzers, opens lazily, stays failed until
// unloaded, and installs its model from a downloaded archive.

#include "Core/Segmentation/Japanese/JapaneseSegmenterService.h"
#include "Core/Segmentation/WordAnalyzers.h"
#include "../FakeServerDownload.h"
#include "../TestZip.h"
#include "JapaneseTestData.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Testing::Japanese;
using Core::Segmentation::AnalyzedWord;
using Core::Segmentation::WordAnalyzers;
using Core::Segmentation::Japanese::JapaneseSegmenterService;
using Lexiwand::Testing::FakeServerDownload;
using Lexiwand::Testing::WriteZip;
using Lexiwand::Testing::ZipItem;

namespace {

// Records what is sent to crash reporting.
class RecordingSink : public Platform::ICrashSink {
public:
    void CaptureException(const std::exception_ptr& error, const QString& source, bool) override {
        std::lock_guard lock(m_mutex);
        m_reports << source + QStringLiteral(": ") + Platform::MessageOf(error);
    }
    void CaptureMessage(const QString& message, Platform::ReportLevel) override {
        std::lock_guard lock(m_mutex);
        m_reports << message;
    }
    QStringList Reports() {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    std::mutex m_mutex;
    QStringList m_reports;
};

class JapaneseSegmenterServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::CrashReporting::SetSink(m_sink);
        Service().Unload();
        Service().Model().Delete();
        m_zip = m_scratch.filePath(QStringLiteral("served.zip"));
    }
    void TearDown() override {
        Service().Unload();
        Service().Model().Delete();
        Platform::CrashReporting::SetSink(nullptr);
    }
    static JapaneseSegmenterService& Service() { return JapaneseSegmenterService::Instance(); }

    // Places the real dictionary as if it had been installed.
    static void InstallRealDictionary() {
        const QString target = Service().DictionaryModel().DictionaryPath();
        QDir().mkpath(Service().Model().FolderPath());
        QFile::remove(target);
        ASSERT_TRUE(QFile::link(TestData(QStringLiteral("sudachi/system.dic")), target));
    }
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

    std::shared_ptr<RecordingSink> m_sink = std::make_shared<RecordingSink>();
    FakeServerDownload m_server;
    QTemporaryDir m_scratch;
    QString m_zip;
};

QString Words(const std::optional<std::vector<AnalyzedWord>>& words) {
    if (!words) return QStringLiteral("<nothing>");
    QStringList parts;
    for (const AnalyzedWord& w : *words) parts << QStringLiteral("%1[%2,%3)").arg(w.Analysis.Surface).arg(w.Begin).arg(w.End);
    return parts.join(u'/');
}

}  // namespace

TEST_F(JapaneseSegmenterServiceTest, ForLanguageGivesOneAnalyzerForExactlyJa) {
    auto* japanese = WordAnalyzers::ForLanguage(QStringLiteral("ja"));
    ASSERT_NE(japanese, nullptr);
    EXPECT_EQ(japanese, &Service());
    for (const QString& code : {QStringLiteral("JA"), QStringLiteral("ja-JP"), QStringLiteral("en"), QString(), QStringLiteral("")}) {
        SCOPED_TRACE(qPrintable(code));
        EXPECT_EQ(WordAnalyzers::ForLanguage(code), nullptr);
    }
    std::vector<std::thread> threads;
    std::vector<Core::Segmentation::IWordAnalyzer*> seen(8);
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = WordAnalyzers::ForLanguage(QStringLiteral("ja")); });
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](auto* a) { return a == japanese; }));
    EXPECT_EQ(&japanese->Model(), &japanese->Model());
}

TEST_F(JapaneseSegmenterServiceTest, AnalyzesOnceInstalledAndStaysFailedUntilUnloaded) {
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>")) << "not installed";
    EXPECT_FALSE(QDir(Service().Model().FolderPath()).exists()) << "a missing model creates nothing";

    // The Sudachi project's small test dictionary installs (it is a valid dictionary) but cannot
    // serve the tokenizer, so opening fails once and is not retried.
    ASSERT_EQ(Download({{QStringLiteral("sub/system_test.dic"), {}, false, TestData(QStringLiteral("shared/sudachi/system.dic.test"))},
                        {QStringLiteral("LEGAL"), "legal text"},
                        {QStringLiteral("sub/LICENSE-2.0.txt"), "licence"},
                        {QStringLiteral("README.md"), "ignored"}}),
              nullptr);
    QStringList installed = QDir(Service().Model().FolderPath()).entryList(QDir::Files);
    EXPECT_EQ(installed, (QStringList{QStringLiteral("LEGAL"), QStringLiteral("LICENSE-2.0.txt"), QStringLiteral("system.dic")}));
    EXPECT_TRUE(Service().Model().IsInstalled());
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>"));
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>"));
    const QStringList reports = m_sink->Reports();
    ASSERT_EQ(reports.size(), 1) << "the opening failure is reported once";
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("component=JapaneseSegmenter: ")));
    EXPECT_TRUE(reports[0].contains(QStringLiteral("has no part of speech"))) << qPrintable(reports[0]);

    InstallRealDictionary();
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>")) << "still failed";
    Service().Unload();
    const auto words = Service().Analyze(QStringLiteral("食べさせられた三匹の猫"));
    EXPECT_EQ(Words(words), QStringLiteral("食べさせられた[0,7)/三匹[7,9)/の[9,10)/猫[10,11)"));
    ASSERT_TRUE(words);
    EXPECT_EQ(words->front().Analysis.DictionaryForm, QStringLiteral("食べる"));
    EXPECT_EQ(*words->at(1).Analysis.Grammar, std::vector{OCR::Models::GrammarFeature::Counter});
    EXPECT_EQ(Words(Service().Analyze(QString())), QString()) << "an empty text has no words, which is an answer";

    Service().Unload();
    EXPECT_TRUE(Service().Model().Delete());
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>"));
    EXPECT_EQ(m_sink->Reports().size(), 1);
}

TEST_F(JapaneseSegmenterServiceTest, ArchivesWithoutAUsableDictionaryFailTheDownload) {
    struct Case {
        const char* name;
        std::vector<ZipItem> items;
        QString message;
    };
    const QString dictionary = Service().DictionaryModel().DictionaryPath();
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
        EXPECT_EQ(Platform::MessageOf(failure), c.message);
        EXPECT_FALSE(Service().Model().IsInstalled()) << "a dictionary known to be bad is removed";
        EXPECT_EQ(QDir(Service().Model().FolderPath()).entryList(QDir::Files), QStringList()) << "nor anything else left";
    }
}

TEST_F(JapaneseSegmenterServiceTest, ABrokenDefinitionFileFailsUntilUnloaded) {
    InstallRealDictionary();
    QTemporaryDir definitions;
    for (const char* name : {"unk.def", "rewrite.def"})
        QFile::copy(AssetDefinition(QString::fromLatin1(name)), definitions.filePath(QString::fromLatin1(name)));
    const auto writeCharDef = [&](const QByteArray& text) {
        QFile file(definitions.filePath(QStringLiteral("char.def")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
    };
    writeCharDef("0x0041 LATIN\n");
    JapaneseSegmenterService service({definitions.path()});
    EXPECT_EQ(Words(service.Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>"));
    writeCharDef(ReadText(AssetDefinition(QStringLiteral("char.def"))).toUtf8());
    EXPECT_EQ(Words(service.Analyze(QStringLiteral("猫"))), QStringLiteral("<nothing>")) << "no new attempt";
    EXPECT_EQ(m_sink->Reports().size(), 1);
    service.Unload();
    EXPECT_EQ(Words(service.Analyze(QStringLiteral("猫"))), QStringLiteral("猫[0,1)"));
}
