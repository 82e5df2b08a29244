// The Korean analyzer service: found through WordAnalyzers, opens lazily through a verified
// library, stays failed until unloaded, and installs its pack from a downloaded archive.

#include "support/TestSupport.h"
#include "Core/Segmentation/Korean/KoreanSegmenterService.h"
#include "Core/Segmentation/WordAnalyzers.h"
#include "../AnalyzerTestSupport.h"
#include "../FakeServerDownload.h"
#include "../TestZip.h"
#include "KoreanTestSupport.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Testing::Korean;
using Core::Segmentation::AnalyzedWord;
using Core::Segmentation::WordAnalyzers;
using Core::Segmentation::Korean::KoreanSegmenterService;
using Lexiwand::Testing::FakeServerDownload;
using Lexiwand::Testing::RecordingSink;
using Lexiwand::Testing::Words;
using Lexiwand::Testing::WriteZip;
using Lexiwand::Testing::ZipItem;
using OCR::Models::GrammarFeature;

namespace {

// What the fake answers for "학교에 갔어요".
const QStringList kSentence{Morpheme(QStringLiteral("학교"), QStringLiteral("NNG"), 0, 2), Morpheme(QStringLiteral("에"), QStringLiteral("JKB"), 2, 1),
                            Morpheme(QStringLiteral("가"), QStringLiteral("VV"), 4, 1), Morpheme(QStringLiteral("았"), QStringLiteral("EP"), 4, 1),
                            Morpheme(QStringLiteral("어요"), QStringLiteral("EF"), 5, 2)};

// The service is a single instance shared by all tests, and its pack folder outlives each of them.
// Both are therefore reset before and after every test; otherwise a loaded library, a remembered
// failure or installed files would leak into the next one.
class KoreanSegmenterServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::CrashReporting::SetSink(m_sink);
        // Also forgets a failed opening, which would otherwise last into this test. It comes
        // before Delete so that the library is closed before its files go.
        Service().Unload();
        Service().Model().Delete();
        // The digest the service expects. It is that of the built fake, so an unchanged copy of
        // the fake passes the check.
        qputenv("LEXIWAND_KIWI_SHA256", Sha256OfFile(FakeLibrary()).toLatin1());
    }
    // Runs while the members still exist, so the unloading can still write to the log and report
    // to the sink.
    void TearDown() override {
        Service().Unload();
        Service().Model().Delete();
        qunsetenv("LEXIWAND_KIWI_SHA256");
        Platform::CrashReporting::SetSink(nullptr);
    }
    static KoreanSegmenterService& Service() { return KoreanSegmenterService::Instance(); }
    static QString Folder() { return Service().Model().FolderPath(); }

    // The pack as an archive: the library at the root, the model files under "model/".
    static std::vector<ZipItem> Pack(const QStringList& script, const QString& library = FakeLibrary()) {
        // The library is given by its path and the model files by their contents. A test can pass
        // another library to get a pack that fails the check.
        return {{QStringLiteral("libkiwi.so"), {}, false, library},
                {QStringLiteral("model/"), {}},
                {QStringLiteral("model/cong.mdl"), "model"},
                {QStringLiteral("model/fake-kiwi.txt"), Script(script)}};
    }
    // Places the pack's files as if it had been installed.
    static void Install(const QStringList& script) {
        // Unlike a download, this does not open the pack to check it, so a wrong digest or a bad
        // script shows only at the first Analyze.
        WriteBytes(Service().PackModel().ModelFolder() + QStringLiteral("/cong.mdl"), "model");
        WriteBytes(Service().PackModel().ModelFolder() + QStringLiteral("/fake-kiwi.txt"), Script(script));
        WriteBytes(Service().PackModel().LibraryPath(), ReadBytes(FakeLibrary()));
    }
    // Serves the items as the pack's archive, runs the whole installation and returns what it
    // threw, or null on success.
    std::exception_ptr Download(const std::vector<ZipItem>& items) {
        const QString zip = m_scratch.filePath(QStringLiteral("served.zip"));
        WriteZip(zip, items);
        m_server.Serve(Service().Model().DownloadPath(), zip);
        try {
            // Waits for the download to end, so that its failure is thrown here and can be caught.
            Platform::RunSync(Service().Model().DownloadAsync(m_server, {}, {}));
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    }
    static QStringList FilesInFolder() {
        QStringList files;
        // Cuts the folder and the slash after it from each path: with the folder "/a/ko",
        // "/a/ko/model/cong.mdl" becomes "model/cong.mdl". A folder that does not exist gives an
        // empty list.
        for (QDirIterator it(Folder(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) files << it.next().mid(Folder().size() + 1);
        // QDirIterator promises no order, so the names are sorted to make them comparable.
        files.sort();
        return files;
    }

    std::shared_ptr<RecordingSink> m_sink = std::make_shared<RecordingSink>();
    // Declared before the log, whose path lies inside it.
    QTemporaryDir m_scratch;
    FakeKiwiLog m_log{m_scratch.filePath(QStringLiteral("calls.log"))};
    FakeServerDownload m_server;
};

}  // namespace

TEST_F(KoreanSegmenterServiceTest, ForLanguageGivesOneAnalyzerForExactlyKo) {
    auto* korean = WordAnalyzers::ForLanguage(QStringLiteral("ko"));
    EXPECT_EQ(korean, &Service());
    // The code is matched exactly: another case, a region suffix or the three-letter code finds no
    // analyzer.
    for (const QString& code : {QStringLiteral("KO"), QStringLiteral("ko-KR"), QStringLiteral("kor")}) {
        SCOPED_TRACE(qPrintable(code));
        EXPECT_EQ(WordAnalyzers::ForLanguage(code), nullptr);
    }
    // Asking from several threads must give every one of them the same instance.
    const auto seen = Testing::ForLanguageFromThreads(QStringLiteral("ko"));
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](auto* a) { return a == korean; }));
    EXPECT_EQ(m_log.Lines(), QStringList()) << "creating the analyzer loads nothing";
}

TEST_F(KoreanSegmenterServiceTest, InstallsFromAnArchiveAndOpensOnFirstUse) {
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("학교"))), QStringLiteral("<nothing>")) << "not installed";
    EXPECT_FALSE(QDir(Folder()).exists()) << "a missing pack creates nothing";

    ASSERT_EQ(Download(Pack(kSentence)), nullptr);
    EXPECT_TRUE(Service().Model().IsInstalled());
    EXPECT_EQ(FilesInFolder(), (QStringList{QStringLiteral("libkiwi.so"), QStringLiteral("model/cong.mdl"), QStringLiteral("model/fake-kiwi.txt")}));
    EXPECT_EQ(m_log.Lines().filter(QStringLiteral("init ")).size(), 1) << "the unpacked pack is opened once to check it";
    EXPECT_EQ(m_log.Lines().last(), QStringLiteral("unloaded")) << "and closed again";

    // Drops the lines of the check during installation, so that the count of "init" below covers
    // only the openings made by Analyze.
    m_log.Clear();
    const auto words = Service().Analyze(QStringLiteral("학교에 갔어요"));
    // Five morphemes become two words. 학교 covers [0,2) and 에 starts at 2, so they join; the next
    // starts at 4, after the space. 가 and 았 both cover [4,5), the single syllable 갔, and 어요
    // extends the word to 7.
    EXPECT_EQ(Words(words), QStringLiteral("학교에[0,3)/갔어요[4,7)"));
    ASSERT_TRUE(words);
    const auto& verb = words->at(1).Analysis;
    EXPECT_EQ(verb.Language, QStringLiteral("ko"));
    EXPECT_EQ(verb.DictionaryForm, QStringLiteral("가다"));
    // Past comes from 았 and Polite from 어요.
    EXPECT_EQ(*verb.Grammar, (std::vector{GrammarFeature::Past, GrammarFeature::Polite}));
    Service().Analyze(QStringLiteral("학교에 갔어요"));
    EXPECT_EQ(m_log.Lines().filter(QStringLiteral("init ")).size(), 1) << "opened once, on first use";

    Service().Unload();
    // Only the last two lines are compared, since the log also holds both analyses.
    EXPECT_EQ(m_log.Lines().mid(m_log.Lines().size() - 2), (QStringList{QStringLiteral("close ok"), QStringLiteral("unloaded")}));
    EXPECT_EQ(m_sink->Reports(), QStringList());
}

TEST_F(KoreanSegmenterServiceTest, AFailedOpeningIsReportedOnceAndLastsUntilUnload) {
    Install(kSentence);
    // A well-formed digest that is not the library's, so the refusal comes from the comparison and
    // not from the check of its form.
    qputenv("LEXIWAND_KIWI_SHA256", QByteArray(64, '0'));
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("학교"))), QStringLiteral("<nothing>"));
    // The right digest is back, yet the next call must still give nothing: the failure is
    // remembered and the digest is not looked at again.
    qputenv("LEXIWAND_KIWI_SHA256", Sha256OfFile(FakeLibrary()).toLatin1());
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("학교"))), QStringLiteral("<nothing>")) << "no new attempt";
    const QStringList reports = m_sink->Reports();
    // Two calls gave nothing, but only the attempt to open is reported. Stopping here on another
    // size also protects the index below.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("component=KoreanSegmenter: ")));
    EXPECT_TRUE(reports[0].contains(QStringLiteral("differs from the expected one"))) << qPrintable(reports[0]);
    EXPECT_EQ(m_log.Lines(), QStringList()) << "the refused library was never loaded";

    // Clears the remembered failure, so the next Analyze opens the library with the digest that is
    // now right.
    Service().Unload();
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("학교에 갔어요"))), QStringLiteral("학교에[0,3)/갔어요[4,7)"));
}

TEST_F(KoreanSegmenterServiceTest, AFailedAnalysisIsReportedAndTheNextTextIsTried) {
    Install(QStringList{QStringLiteral("fail-on\t없는\tno path")} + kSentence);
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("없는"))), QStringLiteral("<nothing>"));
    // The report gives the length of the text, 2 UTF-16 units for 없는, and not the text itself.
    EXPECT_EQ(m_sink->Reports(), QStringList{QStringLiteral("KoreanSegmenter.Analyze text_length=2: Kiwi analysis failed: no path")});
    // Works without an Unload in between: a failed analysis, unlike a failed opening, does not put
    // the service out of use.
    EXPECT_EQ(Words(Service().Analyze(QStringLiteral("학교에 갔어요"))), QStringLiteral("학교에[0,3)/갔어요[4,7)"));
}

TEST_F(KoreanSegmenterServiceTest, APackThatDoesNotWorkFailsTheDownloadAndIsRemoved) {
    const QString tampered = m_scratch.filePath(QStringLiteral("tampered.so"));
    // One byte more at the end is enough to change the digest.
    WriteBytes(tampered, ReadBytes(FakeLibrary()) + '\0');
    struct Case {
        const char* name;
        std::vector<ZipItem> items;
        QString message;
    };
    const Case cases[] = {
        {"library not at the root",
         {{QStringLiteral("lib/libkiwi.so"), {}, false, FakeLibrary()}, {QStringLiteral("model/cong.mdl"), "model"}},
         QStringLiteral("The archive holds no libkiwi.so.")},
        {"model rejected", Pack({QStringLiteral("init-fail\tbad model")}), QStringLiteral("Kiwi could not open the model: bad model")},
        {"library tampered with", Pack(kSentence, tampered),
         QStringLiteral("'%1' is not loaded: its SHA-256 digest %2 differs from the expected one.")
             .arg(Service().PackModel().LibraryPath(), Sha256OfFile(tampered))},
    };
    // The cases share one pack folder. Each must leave it empty, which is also what the next one
    // starts from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = Download(c.items);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(Testing::WithPackFolder(Platform::MessageOf(failure)), c.message);
        EXPECT_FALSE(Service().Model().IsInstalled());
        EXPECT_EQ(FilesInFolder(), QStringList()) << "nothing of a pack known to be bad is left";
    }
}
