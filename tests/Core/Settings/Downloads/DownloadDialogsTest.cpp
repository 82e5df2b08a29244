// The analyzer pack and local model download dialogs against a loopback file server and the real
// downloader, pack kinds and unpacking: confirm, progress, unpack, cancel, failure and retry, a
// full disk, and the free-space check of the local model.

#include "Core/Segmentation/AnalyzerModel.h"
#include "Core/Segmentation/IWordAnalyzer.h"
#include "Core/Segmentation/WordAnalyzers.h"
#include "Core/Segmentation/Chinese/ChineseTestModel.h"
#include "Core/Segmentation/TestZip.h"
#include "Core/Settings/Downloads/AnalyzerModelDownloadDialog.h"
#include "Core/Settings/Downloads/TranslateGemmaDownloadDialog.h"
#include "Platform/Tasks.h"
#include "Utils/Downloads/LexiwandServerDownload.h"
#include "Utils/TranslateGemma/TranslateGemmaModel.h"
#include "Utils/TranslateGemma/TranslateTestData.h"
#include "support/LoopbackDownloads.h"
#include "support/LoopbackFileServer.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mount.h>

using namespace Lexiwand;
using namespace std::chrono_literals;
using Core::Segmentation::AnalyzerModel;
using Core::Segmentation::DictionaryInstallProgress;
using Core::Settings::Downloads::AnalyzerModelDownloadDialog;
using Core::Settings::Downloads::ModelDownloadDialog;
using Core::Settings::Downloads::TranslateGemmaDownloadDialog;
using Helpers::TransferStage;
using Testing::LoopbackFileServer;
using Testing::ServedFile;
using Utils::TranslateGemma::TranslateGemmaModel;

namespace {

// The loopback server is the one entry in the list of file servers, so a test that passes this
// downloader on gets its files from there.
std::shared_ptr<Utils::Downloads::LexiwandServerDownload> DownloaderFor(const LoopbackFileServer& server) {
    return std::make_shared<Utils::Downloads::LexiwandServerDownload>(Utils::Downloads::FileServers{{server.BaseUrl()}},
                                                                      Testing::LoopbackDownloadOptions(), Testing::NoProxy());
}

// The same seed gives the same bytes on each run. The size must be a multiple of 4, because the
// generator fills whole 32-bit words: 4000 bytes are 1000 words.
QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// The open download dialog, once one shows.
template <typename D>
D* WaitForDialog() {
    // Stays null when no dialog of this type becomes visible within ten seconds, so callers assert
    // on the result before they use it.
    D* found = nullptr;
    Testing::WaitUntil([&] {
        // The loop doesn't stop at a match: with two visible dialogs of the type, the last one in
        // the list wins.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<D*>(widget); dialog && dialog->isVisible()) found = dialog;
        return found != nullptr;
    }, 10'000);
    return found;
}

// Waits for the dialog's answer; false when none came.
bool AnswerOf(Platform::SharedTask<bool>& answer) {
    EXPECT_TRUE(Testing::WaitUntil([&] { return answer.IsCompleted(); }, 30'000));
    // Gives up here, because RunSync below would go on waiting for an answer that may never come.
    if (!answer.IsCompleted()) return false;
    // The task goes in as a parameter and not as a capture: a coroutine copies its parameters into
    // its own frame, while captures stay in the lambda object.
    return Platform::RunSync([](Platform::SharedTask<bool> task) -> Platform::Task<bool> { co_return co_await task; }(answer));
}

// A tmpfs mounted over a folder for the length of a test (root only; unmounted at the end).
class SmallDisk {
public:
    // A failed mount doesn't throw; it leaves Mounted() false, and the tests then skip themselves.
    SmallDisk(const QString& folder, int64_t bytes) : m_folder(folder) {
        QDir().mkpath(folder);
        // The size option caps what the tmpfs holds; writes beyond it fail with "no space left",
        // as on a full disk.
        const QByteArray options = "size=" + QByteArray::number(qint64(bytes));
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk() {
        // Unmounts only what this object mounted. MNT_DETACH takes the mount out of the tree even
        // while a file on it is still open.
        if (m_mounted) ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

// The Chinese pack: the segmenter's three files and a licence of `padding` incompressible bytes.
QString WriteChinesePack(const QString& path, qsizetype padding = 0) {
    std::vector<Testing::ZipItem> items{{QStringLiteral("chinese/dict.txt"), Testing::Chinese::kDict},
                                        {QStringLiteral("chinese/hmm.txt"), Testing::Chinese::kHmm},
                                        {QStringLiteral("chinese/pinyin.txt"), Testing::Chinese::kPinyin}};
    // With the default padding of 0 the pack has no licence entry. Entries are stored
    // uncompressed, so the padding sets the archive's size almost exactly: 400'000 gives a little
    // over 400,000 bytes.
    if (padding > 0) items.push_back({QStringLiteral("chinese/LICENSE.txt"), RandomBytes(padding, 3)});
    Testing::WriteZip(path, items);
    return path;
}

// These tests work on the process's own Chinese analyzer and its real pack folder, so the pack is
// deleted before and after each of them. The server, the downloader and the scratch folder belong
// to the fixture and are new for each test.
class PackDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Also clears a pack left behind by a run that was broken off before its TearDown.
        Pack().Delete();
        m_downloader = DownloaderFor(m_server);
    }
    void TearDown() override {
        // Unloading comes first, so that the analyzer lets go of its model before the files under
        // it are deleted.
        Analyzer().Unload();
        Pack().Delete();
    }
    static Core::Segmentation::IWordAnalyzer& Analyzer() { return *Core::Segmentation::WordAnalyzers::ForLanguage(QStringLiteral("zh")); }
    static const AnalyzerModel& Pack() { return Analyzer().Model(); }

    // Puts the archive at the path the pack asks for. A later call for the same path takes over
    // from the earlier answer, which the retry test depends on. A stallAt of -1 means the transfer
    // runs through; otherwise it halts after that many bytes.
    void Serve(const QString& zip, int64_t stallAt = -1) {
        ServedFile file;
        file.LocalPath = zip;
        file.ETag = "\"pack\"";
        file.StallAt = stallAt;
        m_server.Serve(Pack().DownloadPath().toUtf8(), file);
    }
    // Opens the dialog (through ShowAsync) and returns the answer's task and the dialog.
    std::pair<Platform::SharedTask<bool>, AnalyzerModelDownloadDialog*> Open(Platform::CancellationToken token = {}) {
        // A SharedTask can be polled with IsCompleted() and awaited later, and the test needs both
        // while it works the dialog.
        Platform::SharedTask<bool> answer(
            AnalyzerModelDownloadDialog::ShowAsync(nullptr, Pack(), QStringLiteral("chinese"), token, m_downloader));
        // The dialog is null when none showed in time. The tests hold it as a plain pointer and
        // don't touch it once the answer is in.
        return {answer, WaitForDialog<AnalyzerModelDownloadDialog>()};
    }
    static bool Answer(Platform::SharedTask<bool>& answer) { return AnswerOf(answer); }

    // Declared before the downloader, so it is destroyed after it.
    LoopbackFileServer m_server;
    std::shared_ptr<Utils::Downloads::LexiwandServerDownload> m_downloader;
    QTemporaryDir m_scratch;
};

}  // namespace

TEST_F(PackDialogTest, ThePackInstallsThroughTheDialogAndTheAnalyzerSplitsWords) {
    Serve(WriteChinesePack(m_scratch.filePath(QStringLiteral("pack.zip"))));
    auto opened = Open();
    Platform::SharedTask<bool>& answer = opened.first;
    AnalyzerModelDownloadDialog* dialog = opened.second;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Download the chinese language pack")) << "the title uses the name as given";
    // The name was passed in as "chinese"; the body opens a sentence with it and so shows a
    // capital, while the title keeps the given spelling.
    EXPECT_TRUE(dialog->BodyText()->text().startsWith(QStringLiteral("Chinese words"))) << dialog->BodyText()->text().toStdString();
    EXPECT_TRUE(dialog->BodyText()->text().contains(QStringLiteral("15 MB")));
    EXPECT_FALSE(dialog->ProgressPanel()->isVisible());

    dialog->PrimaryButton()->click();
    // These checks follow the click without a wait, so the dialog must switch to its progress
    // state inside the click handler itself, not when the first bytes arrive.
    EXPECT_FALSE(dialog->PrimaryButton()->isEnabled());
    EXPECT_FALSE(dialog->CloseButton()->isVisible()) << "cancelling goes through the progress panel while it runs";
    EXPECT_TRUE(dialog->ProgressPanel()->isVisible());
    EXPECT_TRUE(Answer(answer));

    EXPECT_TRUE(Pack().IsInstalled());
    const auto words = Analyzer().Analyze(QStringLiteral("戊己庚"));
    // The optional is empty when there is no analysis to give; asserting on it and on the list
    // keeps the access to the first word below valid.
    ASSERT_TRUE(words.has_value());
    ASSERT_FALSE(words->empty());
    // Begin and End are positions in the text with End exclusive: 0 and 2 here, which leaves 庚
    // outside the first word.
    EXPECT_EQ((*words)[0].End - (*words)[0].Begin, 2) << "戊己 is one word of the installed model";
}

TEST_F(PackDialogTest, WhileUnpackingTheBarIsIndeterminateAndCancelIsDisabled) {
    // This dialog is never shown and downloads nothing; calling ShowProgress directly tests each
    // state without depending on timing.
    AnalyzerModelDownloadDialog dialog(Pack(), QStringLiteral("Chinese"), m_downloader);
    dialog.ShowProgress({50, 100, false, TransferStage::Downloading});
    // The bar counts in thousandths, so 50 of 100 bytes become 500 of 1000.
    EXPECT_EQ(dialog.ProgressBar()->maximum(), 1000);
    EXPECT_EQ(dialog.ProgressBar()->value(), 500);
    EXPECT_TRUE(dialog.CancelButton()->isEnabled());
    dialog.ShowProgress({10, 0, false, TransferStage::Downloading});
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // share.
    EXPECT_EQ(dialog.ProgressBar()->maximum(), 0) << "no total: indeterminate";
    // The stage still says Downloading here; the unpacking flag outranks it for the bar, the text
    // and the cancel button.
    dialog.ShowProgress({0, 0, true, TransferStage::Downloading});
    EXPECT_EQ(dialog.ProgressBar()->maximum(), 0);
    EXPECT_FALSE(dialog.CancelButton()->isEnabled());
    EXPECT_EQ(dialog.ProgressText()->text(), QStringLiteral("Unpacking…"));
}

// What the OCR language picker does when Japanese is picked: the pack's dialog opens, the real
// Sudachi dictionary installs through it, and Japanese text splits into words.
TEST(PackDialogJapanese, PickingJapaneseInstallsItsDictionaryAndJapaneseSplitsIntoWords) {
    const QString real = Testing::TestDataDir() + QStringLiteral("/sudachi/system.dic");
    if (!QFile::exists(real)) GTEST_SKIP() << "real data missing: " << real.toStdString() << " (scripts/setup)";
    auto& analyzer = *Core::Segmentation::WordAnalyzers::ForLanguage(QStringLiteral("ja"));
    // Starts without the pack, also after an earlier run in which a failed ASSERT returned before
    // the clean-up at the end.
    analyzer.Model().Delete();
    QTemporaryDir scratch;
    const QString zip = scratch.filePath(QStringLiteral("sudachi.zip"));
    // The dictionary goes in through SourceFile and is streamed from disk, with its Content left
    // empty. Its name inside the archive, system_core.dic, differs from that of the file on disk.
    Testing::WriteZip(zip, {{QStringLiteral("sudachi-dictionary/system_core.dic"), {}, false, real},
                            {QStringLiteral("sudachi-dictionary/LEGAL"), "legal"}});
    LoopbackFileServer server;
    ServedFile file;
    file.LocalPath = zip;
    file.ETag = "\"core\"";
    server.Serve(analyzer.Model().DownloadPath().toUtf8(), file);
    // The picker's seam runs over the process's downloader; here the loopback server's.
    const auto downloader = DownloaderFor(server);
    // PlainNameOf turns the tag "ja-JP" into "Japanese", the name the title check below expects.
    Platform::SharedTask<bool> answer(AnalyzerModelDownloadDialog::ShowAsync(
        nullptr, analyzer.Model(), AnalyzerModelDownloadDialog::PlainNameOf(QStringLiteral("ja-JP")), {}, downloader));
    auto* dialog = WaitForDialog<AnalyzerModelDownloadDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Download the Japanese language pack"));
    EXPECT_TRUE(dialog->BodyText()->text().contains(QStringLiteral("210 MB"))) << dialog->BodyText()->text().toStdString();
    dialog->PrimaryButton()->click();
    // An ASSERT, since splitting Japanese text has no meaning without the installed dictionary.
    ASSERT_TRUE(AnswerOf(answer));

    EXPECT_TRUE(analyzer.Model().IsInstalled());
    const auto words = analyzer.Analyze(QStringLiteral("猫が好きです"));
    ASSERT_TRUE(words.has_value());
    // A lower bound leaves the exact split of the rest to the dictionary; only the first word is
    // pinned down.
    ASSERT_GE(words->size(), 3u);
    EXPECT_EQ((*words)[0].Begin, 0);
    EXPECT_EQ((*words)[0].End, 1) << "猫 is a word of its own";
    // There is no fixture here, so the test itself does what PackDialogTest does in TearDown, in
    // the same order.
    analyzer.Unload();
    analyzer.Model().Delete();
}

TEST_F(PackDialogTest, AnInstalledPackOrALanguageWithoutOneAnswersAtOnce) {
    // True means that nothing more has to be installed. RunSync blocks until the answer comes and
    // no one clicks in this test, so both calls must answer without a dialog.
    EXPECT_TRUE(Platform::RunSync(AnalyzerModelDownloadDialog::EnsurePackAsync(QStringLiteral("en-US"), {})));
    // Writes the model straight into the pack's folder, which makes it count as installed. The
    // full tag "zh-Hans-CN" below has to lead to this same pack, which the fixture looks up as
    // "zh".
    Testing::Chinese::WriteModel(Pack().FolderPath());
    EXPECT_TRUE(Platform::RunSync(AnalyzerModelDownloadDialog::EnsurePackAsync(QStringLiteral("zh-Hans-CN"), {})));
    EXPECT_EQ(m_server.RequestCount(), 0);
    EXPECT_EQ(AnalyzerModelDownloadDialog::PlainNameOf(QStringLiteral("ja-JP")), QStringLiteral("Japanese"));
}

TEST_F(PackDialogTest, ProgressTexts) {
    struct Case {
        const char* name;
        DictionaryInstallProgress progress;
        QString text;
    };
    // The first two numbers are the bytes done and the total; 0 or -1 stands for an unknown total.
    // 2048 bytes are shown as 2048 / 1024 = 2 KB. Percentages are cut, not rounded: 999 of 1000 is
    // 99.9 and shows as 99, so 100 can't appear before the last byte.
    const Case cases[] = {
        {"connecting", {0, -1, false, TransferStage::Connecting}, QStringLiteral("Connecting…")},
        {"retrying", {10, 100, false, TransferStage::Retrying}, QStringLiteral("The connection was interrupted. Retrying…")},
        {"unknown total", {2048, 0, false, TransferStage::Downloading}, QStringLiteral("2 KB downloaded")},
        {"half", {50, 100, false, TransferStage::Downloading}, QStringLiteral("50 %")},
        {"99.9 % is 99", {999, 1000, false, TransferStage::Downloading}, QStringLiteral("99 %")},
        {"unpacking", {0, 0, true, TransferStage::Downloading}, QStringLiteral("Unpacking…")},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, as the line number is the same for each row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnalyzerModelDownloadDialog::ProgressTextFor(c.progress), c.text);
    }
}

TEST_F(PackDialogTest, CancelMidDownloadDiscardsEverythingFetched) {
    const QString zip = WriteChinesePack(m_scratch.filePath(QStringLiteral("pack.zip")), 300'000);
    // The archive is a little over 300,000 bytes and halts at 100,000, so the download can't
    // finish before the cancel click.
    Serve(zip, 100'000);
    auto opened = Open();
    Platform::SharedTask<bool>& answer = opened.first;
    AnalyzerModelDownloadDialog* dialog = opened.second;
    ASSERT_NE(dialog, nullptr);
    dialog->PrimaryButton()->click();
    // A running download lies in the pack's folder under the archive's name with ".partial" added.
    const QString partial = Pack().FolderPath() + u'/' + Pack().ArchiveFileName() + QStringLiteral(".partial");
    // Makes a new QFileInfo for each poll, because an existing one caches the size. A file that
    // isn't there yet has size 0, so the wait simply goes on.
    ASSERT_TRUE(Testing::WaitUntil([&] { return QFileInfo(partial).size() >= 100'000; }, 20'000));
    dialog->CancelButton()->click();
    EXPECT_FALSE(Answer(answer));
    // Checked right after the answer without a wait: the folder must be removed before the dialog
    // answers false.
    EXPECT_FALSE(QFileInfo::exists(Pack().FolderPath())) << "the pack's folder with its partial download is gone";
    EXPECT_FALSE(Pack().IsInstalled());
}

TEST_F(PackDialogTest, AFailureStaysVisibleAndTheNextAttemptInstalls) {
    ServedFile missing;
    // The server answers 404 for the pack's path until Serve replaces this entry further down.
    missing.ForceStatus = 404;
    m_server.Serve(Pack().DownloadPath().toUtf8(), missing);
    auto opened = Open();
    Platform::SharedTask<bool>& answer = opened.first;
    AnalyzerModelDownloadDialog* dialog = opened.second;
    ASSERT_NE(dialog, nullptr);
    dialog->PrimaryButton()->click();
    ASSERT_TRUE(Testing::WaitUntil([&] { return dialog->ErrorBar()->isVisible(); }, 20'000));
    EXPECT_TRUE(dialog->ErrorBar()->text().startsWith(QStringLiteral("The download failed: "))) << dialog->ErrorBar()->text().toStdString();
    EXPECT_TRUE(dialog->PrimaryButton()->isEnabled());
    EXPECT_TRUE(dialog->CloseButton()->isVisible());
    EXPECT_FALSE(dialog->ProgressPanel()->isVisible());
    // The answer stays pending, so the same dialog and task carry on into the second attempt.
    EXPECT_FALSE(answer.IsCompleted()) << "a failure keeps the dialog open";

    Serve(WriteChinesePack(m_scratch.filePath(QStringLiteral("pack.zip"))));
    dialog->PrimaryButton()->click();
    EXPECT_TRUE(Answer(answer));
    EXPECT_TRUE(Pack().IsInstalled());
}

TEST_F(PackDialogTest, AFullDiskShowsItsErrorAndARetryInstallsOnceSpaceIsFreed) {
    // The folder above the pack's own, so that the pack's folder is created on the small disk.
    const QString models = QFileInfo(Pack().FolderPath()).path();
    // 2 MiB, or 2,097,152 bytes. The mount hides what the folder held before. It goes away when
    // the test body ends, so TearDown already works on the real folder again.
    SmallDisk disk(models, 2 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    // Leave about 200 KB free for an archive of about 400 KB.
    const QString filler = models + QStringLiteral("/filler.bin");
    {
        // The inner block closes the file, which flushes it, so the space is taken before the
        // download starts.
        QFile file(filler);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray((2 << 20) - 200'000, 'f'));
    }
    Serve(WriteChinesePack(m_scratch.filePath(QStringLiteral("pack.zip")), 400'000));
    auto opened = Open();
    Platform::SharedTask<bool>& answer = opened.first;
    AnalyzerModelDownloadDialog* dialog = opened.second;
    ASSERT_NE(dialog, nullptr);
    dialog->PrimaryButton()->click();
    ASSERT_TRUE(Testing::WaitUntil([&] { return dialog->ErrorBar()->isVisible(); }, 30'000));
    // This is the system's own text for ENOSPC, so the cause of the failure has to reach the user
    // through the dialog.
    EXPECT_TRUE(dialog->ErrorBar()->text().contains(QStringLiteral("No space left on device"))) << dialog->ErrorBar()->text().toStdString();
    EXPECT_FALSE(Pack().IsInstalled());

    // Frees about 1.9 MB; even the archive and an unpacked copy of its contents, some 800,000
    // bytes together, then fit.
    ASSERT_TRUE(QFile::remove(filler));
    dialog->PrimaryButton()->click();
    EXPECT_TRUE(Answer(answer));
    EXPECT_TRUE(Pack().IsInstalled());
}

// ---- the local model ---------------------------------------------------------------------------------

class LocalModelDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QString& name : Utils::TranslateGemma::Models::TranslateGemmaVariant::FileNames()) {
            ServedFile served;
            // Seeding with the length of the name gives stable contents, though two names of equal
            // length get the same bytes.
            served.Data = RandomBytes(4000, quint32(name.size()));
            served.ETag = "\"v1\"";
            m_bodies[name] = served.Data;
            m_server.Serve(TranslateGemmaModel::ServerPath(Utils::TranslateGemma::Models::TranslateGemmaVariant::Cpu(), name).toUtf8(),
                           served);
        }
        // Builds the manifest from the very bytes being served, so sizes and hashes match: "cpu"
        // holds the file names, and each name holds its Size and its Sha256 in hex.
        QJsonObject files;
        for (auto it = m_bodies.begin(); it != m_bodies.end(); ++it) {
            files.insert(it.key(), QJsonObject{{QStringLiteral("Size"), double(it.value().size())},
                                               {QStringLiteral("Sha256"),
                                                QString::fromLatin1(QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex())}});
        }
        Testing::WriteFile(m_dir.filePath(QStringLiteral("manifest.json")),
                           QJsonDocument(QJsonObject{{QStringLiteral("cpu"), files}}).toJson());
    }
    std::shared_ptr<TranslateGemmaModel> Model(const QString& folder) {
        auto variant = Utils::TranslateGemma::Models::TranslateGemmaVariant::Cpu();
        // Eight files of 4000 bytes make 32,000. Setting it here ties the variant's stated size to
        // the test files and not to the real model.
        variant.ApproximateBytes = 8 * 4000;
        return std::make_shared<TranslateGemmaModel>(variant, folder, DownloaderFor(m_server),
                                                     Testing::ManifestFrom(m_dir.filePath(QStringLiteral("manifest.json"))));
    }

    LoopbackFileServer m_server;
    QTemporaryDir m_dir;
    // The served bytes by file name, from which SetUp works out the manifest.
    QHash<QString, QByteArray> m_bodies;
};

TEST_F(LocalModelDialogTest, ShowsTheVariantDownloadsAndAnswersInstalled) {
    auto model = Model(m_dir.filePath(QStringLiteral("cpu")));
    Platform::SharedTask<bool> answer(TranslateGemmaDownloadDialog::ShowAsync(nullptr, model));
    auto* dialog = WaitForDialog<TranslateGemmaDownloadDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Download the translation model for the processor"));
    EXPECT_TRUE(dialog->BodyText()->text().contains(QStringLiteral("8 files"))) << dialog->BodyText()->text().toStdString();
    EXPECT_TRUE(dialog->WarningBar()->isVisible());
    EXPECT_TRUE(dialog->HintText()->isVisible());
    dialog->PrimaryButton()->click();
    EXPECT_TRUE(AnswerOf(answer));
    EXPECT_TRUE(model->IsInstalled());

    // Installed: true at once, without a dialog.
    EXPECT_TRUE(Platform::RunSync(TranslateGemmaDownloadDialog::ShowAsync(nullptr, model)));
    // With no model there is nothing to offer, so the answer is false, again without a dialog that
    // someone would have to close.
    EXPECT_FALSE(Platform::RunSync(TranslateGemmaDownloadDialog::ShowAsync(nullptr, nullptr)));
}

TEST_F(LocalModelDialogTest, TooLittleFreeSpaceIsRefusedBeforeAnythingIsFetched) {
    const QString mount = m_dir.filePath(QStringLiteral("small"));
    // The files need 32,000 bytes and this disk has up to 1,048,576, so the refusal relies on the
    // check asking for more room than the files themselves take.
    SmallDisk disk(mount, 1 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    // The models/cpu folders don't exist yet, so the check has to find the disk from a path that
    // is still to be created; the message must name the mount point, not this path.
    auto model = Model(mount + QStringLiteral("/models/cpu"));
    Platform::SharedTask<bool> answer(TranslateGemmaDownloadDialog::ShowAsync(nullptr, model));
    auto* dialog = WaitForDialog<TranslateGemmaDownloadDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->PrimaryButton()->click();
    ASSERT_TRUE(Testing::WaitUntil([&] { return dialog->ErrorBar()->isVisible(); }, 5'000));
    EXPECT_EQ(dialog->ErrorBar()->text(),
              QStringLiteral("There is not enough free space on %1. Free some space and try again.").arg(mount));
    // The refusal comes before the first request, so no part of the model is fetched in vain.
    EXPECT_EQ(m_server.RequestCount(), 0);
    EXPECT_TRUE(dialog->PrimaryButton()->isEnabled());
    // A refusal leaves the dialog open and its task pending. Closing it and waiting for the task
    // keeps both from outliving the model and the mount.
    dialog->reject();
    ASSERT_TRUE(Testing::WaitUntil([&] { return answer.IsCompleted(); }, 5'000));
}

TEST_F(LocalModelDialogTest, CancelDuringADownloadDeletesTheVariantFolder) {
    ServedFile stalled;
    // Replaces the second file's answer with a longer one that halts at 50,000 of 200,000 bytes.
    // The manifest still gives 4000 bytes for it, but the test cancels before the file is
    // complete.
    stalled.Data = RandomBytes(200'000, 9);
    stalled.StallAt = 50'000;
    // The second name, not the first, so that one finished file already lies in the folder when
    // the cancel comes.
    const QString second = Utils::TranslateGemma::Models::TranslateGemmaVariant::FileNames().at(1);
    m_server.Serve(TranslateGemmaModel::ServerPath(Utils::TranslateGemma::Models::TranslateGemmaVariant::Cpu(), second).toUtf8(), stalled);
    const QString folder = m_dir.filePath(QStringLiteral("cpu"));
    auto model = Model(folder);
    Platform::SharedTask<bool> answer(TranslateGemmaDownloadDialog::ShowAsync(nullptr, model));
    auto* dialog = WaitForDialog<TranslateGemmaDownloadDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->PrimaryButton()->click();
    // Reaching 50,000 bytes shows that the download is past the first file and held in the middle
    // of the second.
    ASSERT_TRUE(Testing::WaitUntil([&] { return QFileInfo(folder + u'/' + second + QStringLiteral(".partial")).size() >= 50'000; }, 20'000));
    dialog->CancelButton()->click();
    EXPECT_FALSE(AnswerOf(answer));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the first file, finished before, goes too";
}
