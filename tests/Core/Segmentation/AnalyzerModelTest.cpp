// The model-pack framework: folder and disk usage, download → unpack → clean-up, progress, the
// path and link checks of Extract, validation that removes a bad pack, and deletion.

#include "Core/Segmentation/AnalyzerModel.h"
#include "Core/Segmentation/ModelArchive.h"
#include "FakeServerDownload.h"
#include "Helpers/PackageHelper.h"
#include "Platform/Exceptions.h"
#include "TestZip.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <utime.h>

using namespace Lexiwand;
using namespace Lexiwand::Core::Segmentation;
using Lexiwand::Testing::FakeServerDownload;
using Lexiwand::Testing::WriteZip;
using Lexiwand::Testing::ZipItem;
using Platform::CancellationToken;
using Platform::CancellationTokenSource;

namespace {

// A kind that installs every file entry under its own path and needs "essential.bin" holding "good".
class TestModel : public AnalyzerModel {
public:
    // KindLeftovers looks for this name in the models folder, so the two must change together.
    QString FolderName() const override { return QStringLiteral("testkind"); }
    QString DownloadPath() const override { return QStringLiteral("/models/test/test-latest.zip"); }
    QString ArchiveFileName() const override { return QStringLiteral("test-latest.zip"); }
    // Looks only at whether the file exists; its content is checked once, in Unpack.
    bool IsInstalled() const override { return QFile::exists(FolderPath() + QStringLiteral("/essential.bin")); }

protected:
    // Validation comes after the loop, so a pack with a bad essential.bin has all its files
    // extracted before it is refused. Throwing is how a kind rejects its pack.
    void Unpack(ModelArchive& archive, const QString& folder, const CancellationToken& token) const override {
        for (const ModelArchiveEntry& entry : archive.Entries()) {
            if (entry.Type != ModelArchiveEntryType::Directory) Extract(archive, entry, folder, entry.Path, token);
            // Called for directory entries too, so a test that counts calls counts entries, not
            // files.
            if (onEntry) onEntry(folder);
        }
        // Tested before the content, so that a missing file and a wrong one give different
        // messages.
        if (!QFile::exists(folder + QStringLiteral("/essential.bin")))
            throw Platform::InvalidData(QStringLiteral("no essential.bin"));
        QFile file(folder + QStringLiteral("/essential.bin"));
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != "good") throw Platform::InvalidData(QStringLiteral("bad essential.bin"));
    }

public:
    // Runs after each entry, on the unpacking thread, with the folder being written.
    std::function<void(const QString&)> onEntry;
};

// An exception_ptr cannot be inspected directly, so it is thrown again and caught by type; types
// derived from E match too. The pointer must not be null, which the tests assert first.
template <typename E>
bool Holds(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The marker text keeps a missing file apart from an empty one.
QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

// Looks at one level only, hidden files included, so leftovers of a download would show up while
// files in subfolders do not.
QStringList FilesIn(const QString& folder) {
    QStringList files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) files << info.fileName();
    return files;
}

class AnalyzerModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The model folder lies in the data folder shared by the tests, not in the scratch folder,
        // so a pack from an earlier test has to go first.
        m_model.Delete();
        m_zip = m_scratch.filePath(QStringLiteral("served.zip"));
    }

    // Serves a ZIP of `items` and downloads it; returns the failure, if any.
    std::exception_ptr Download(const std::vector<ZipItem>& items, AnalyzerModel::ProgressReceiver progress = {},
                                CancellationToken token = {}) {
        // Overwrites m_zip, so an archive prepared there earlier is lost.
        WriteZip(m_zip, items);
        m_server.Serve(m_model.DownloadPath(), m_zip);
        return Run(std::move(progress), token);
    }
    // Downloads whatever the server holds now and turns a thrown failure into a return value; null
    // means success. Calling it again without Download is how the tests resume.
    std::exception_ptr Run(AnalyzerModel::ProgressReceiver progress = {}, CancellationToken token = {}) {
        try {
            Platform::RunSync(m_model.DownloadAsync(m_server, std::move(progress), token));
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    }

    TestModel m_model;
    FakeServerDownload m_server;
    QTemporaryDir m_scratch;
    QString m_zip;
};

// Damages the data of the entry made of 'z' bytes (stored): its checksum fails once part of it is written.
void DamageTheZs(const QString& path) {
    QFile zip(path);
    ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
    const QByteArray bytes = zip.readAll();
    // A run of 1000 'z' occurs only in that entry's data, so the search finds where the data
    // begins. With 200000 bytes of 'z' the damage lies at 150000, well after the first part has
    // been written. Bytes are replaced and not added, so the recorded sizes still fit.
    ASSERT_TRUE(zip.seek(bytes.indexOf(QByteArray(1000, 'z')) + 150000));
    zip.write("damaged");
}

// Holds a file at the top, an explicit folder and a file inside it; the files add up to 4 + 10000
// = 10004 bytes.
const std::vector<ZipItem> kGoodPack = {
    {QStringLiteral("essential.bin"), "good"},
    {QStringLiteral("data/"), {}},
    {QStringLiteral("data/extra.txt"), QByteArray(10000, 'x')},
};

}  // namespace

TEST_F(AnalyzerModelTest, FolderLivesUnderModelsOfTheLocalDataFolder) {
    EXPECT_EQ(m_model.FolderPath(), Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/models/testkind"));
    EXPECT_FALSE(QDir(m_model.FolderPath()).exists()) << "reading the path creates nothing";
    EXPECT_EQ(m_model.DiskUsageBytes(), 0);
    EXPECT_TRUE(m_model.Delete()) << "nothing to delete is success";
}

TEST_F(AnalyzerModelTest, DownloadUnpacksReportsInOrderAndCleansUp) {
    std::vector<DictionaryInstallProgress> reports;
    ASSERT_EQ(Download(kGoodPack, [&](const DictionaryInstallProgress& p) { reports.push_back(p); }), nullptr);
    // Delivers reports that are still waiting in this thread's event queue before they are
    // examined.
    QCoreApplication::processEvents();

    EXPECT_TRUE(m_model.IsInstalled());
    EXPECT_EQ(ReadAll(m_model.FolderPath() + QStringLiteral("/data/extra.txt")).size(), 10000);
    EXPECT_EQ(FilesIn(m_model.FolderPath()), QStringList{QStringLiteral("essential.bin")})
        << "archive, resume files and .partial files are all gone";
    EXPECT_EQ(m_model.DiskUsageBytes(), 10004) << "files in subfolders count";

    // The least possible is the connecting report, one with the full archive size and the one for
    // unpacking. How many lie between depends on the download, so the checks go by position from
    // either end.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), (DictionaryInstallProgress{0, -1, false, Helpers::TransferStage::Connecting}));
    EXPECT_EQ(reports[reports.size() - 2].BytesReceived, QFileInfo(m_zip).size());
    EXPECT_EQ(reports.back(), (DictionaryInstallProgress{0, 0, true, Helpers::TransferStage::Downloading}));
    // Together with the check on the last report, this shows that unpacking is announced once and
    // after all download reports.
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const auto& p) { return p.Unpacking; }), 1);

    EXPECT_TRUE(m_model.Delete());
    EXPECT_FALSE(QDir(m_model.FolderPath()).exists());
    EXPECT_FALSE(m_model.IsInstalled());
}

TEST_F(AnalyzerModelTest, DownloadWithoutProgressReceiverInstallsTheSame) {
    ASSERT_EQ(Download(kGoodPack), nullptr);
    EXPECT_TRUE(m_model.IsInstalled());
}

TEST_F(AnalyzerModelTest, FailedUnpackOrValidationLeavesNoArchiveAndNoBadPack) {
    struct Case {
        const char* name;
        std::vector<ZipItem> items;
        QString message;
    };
    const Case cases[] = {
        {"essential file missing", {{QStringLiteral("other.txt"), "x"}}, QStringLiteral("no essential.bin")},
        {"essential file bad", {{QStringLiteral("essential.bin"), "bad"}, {QStringLiteral("more.txt"), "y"}},
         QStringLiteral("bad essential.bin")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without a pack, so a file found afterwards can only come from that row.
        m_model.Delete();
        const auto failure = Download(c.items);
        ASSERT_NE(failure, nullptr);
        // The text is the one thrown in TestModel::Unpack, so the kind's own reason reaches the
        // caller unchanged.
        EXPECT_EQ(Platform::MessageOf(failure), c.message);
        EXPECT_FALSE(m_model.IsInstalled());
        EXPECT_FALSE(QFile::exists(m_model.FolderPath() + u'/' + m_model.ArchiveFileName()));
    }
    // Looks at the last row, whose more.txt was extracted before validation refused the pack.
    EXPECT_FALSE(QFile::exists(m_model.FolderPath() + QStringLiteral("/more.txt"))) << "a pack that fails validation is removed";
}

TEST_F(AnalyzerModelTest, EntriesOutsideTheFolderOrNotPlainFilesAreRefused) {
    struct Case {
        const char* name;
        ZipItem item;
    };
    // The first two rows aim at the same place: from models/testkind, "../escaped.txt" is
    // models/escaped.txt, and "data/../../escaped.txt" goes down one level and up two to reach it.
    // That is the path checked below.
    const Case cases[] = {
        {"climbing path", {QStringLiteral("../escaped.txt"), "x"}},
        {"climbing from a subfolder", {QStringLiteral("data/../../escaped.txt"), "x"}},
        {"rooted path", {QStringLiteral("/tmp/lexiwand-rooted.txt"), "x"}},
        {"symbolic link", {QStringLiteral("link.txt"), "/etc/passwd", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_model.Delete();
        // The refused entry comes first and a valid essential.bin second, so the pack would count
        // as installed if unpacking merely skipped the bad entry.
        const auto failure = Download({c.item, {QStringLiteral("essential.bin"), "good"}});
        ASSERT_NE(failure, nullptr);
        EXPECT_TRUE(Holds<Platform::InvalidData>(failure)) << qPrintable(Platform::MessageOf(failure));
        // The type alone would not be enough, because a pack without essential.bin also fails with
        // InvalidData. The message shows that the entry itself was refused.
        EXPECT_TRUE(Platform::MessageOf(failure).contains(QStringLiteral("archive entry"))) << qPrintable(Platform::MessageOf(failure));
        EXPECT_FALSE(QFile::exists(Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/models/escaped.txt")));
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/lexiwand-rooted.txt")));
        EXPECT_FALSE(QFileInfo::exists(m_model.FolderPath() + QStringLiteral("/link.txt")));
        EXPECT_FALSE(m_model.IsInstalled()) << "nothing after the refused entry was written";
    }
}

TEST_F(AnalyzerModelTest, CancelledDownloadKeepsResumeFilesAndTheNextOneResumes) {
    WriteZip(m_zip, {{QStringLiteral("essential.bin"), "good"}, {QStringLiteral("big.bin"), QByteArray(50000, 'b')}});
    m_server.Serve(m_model.DownloadPath(), m_zip);
    CancellationTokenSource source;
    // No exception is given, only a callback, so the stop comes from the token and not from a
    // network failure.
    m_server.StopAfter(20000, nullptr, [&] { source.Cancel(); });
    const auto failure = Run({}, source.Token());
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(Holds<Platform::OperationCanceled>(failure)) << qPrintable(Platform::MessageOf(failure));
    const QString archive = m_model.FolderPath() + u'/' + m_model.ArchiveFileName();
    // The final name must stay free until the download is complete; what has arrived lies in the
    // .partial file, with a .meta file beside it.
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_TRUE(QFile::exists(archive + QStringLiteral(".partial")));
    EXPECT_TRUE(QFile::exists(archive + QStringLiteral(".partial.meta")));

    std::vector<DictionaryInstallProgress> reports;
    // Runs with a fresh token, since the cancelled one would stop this download too.
    ASSERT_EQ(Run([&](const DictionaryInstallProgress& p) { reports.push_back(p); }), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_model.IsInstalled());
    ASSERT_FALSE(reports.empty());
    // A download from scratch would report fewer bytes first, as the connecting report with 0 in
    // the test above shows.
    EXPECT_GE(reports.front().BytesReceived, 20000) << "the second download started from the bytes on disk";
    EXPECT_EQ(FilesIn(m_model.FolderPath()), (QStringList{QStringLiteral("big.bin"), QStringLiteral("essential.bin")}));
}

TEST_F(AnalyzerModelTest, FailuresOfTheDownloadAndLateCancellationEndTheTask) {
    WriteZip(m_zip, kGoodPack);
    m_server.Serve(m_model.DownloadPath(), m_zip);
    // The pack is larger than 10000 bytes, so the connection breaks while data is still to come.
    m_server.StopAfter(4096, std::make_exception_ptr(Platform::SocketError(QStringLiteral("connection reset"))));
    auto failure = Run();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(Platform::MessageOf(failure), QStringLiteral("connection reset"));
    // A network failure keeps the partial file just as a cancellation does.
    EXPECT_TRUE(QFile::exists(m_model.FolderPath() + u'/' + m_model.ArchiveFileName() + QStringLiteral(".partial")));

    // The token fires once the archive is complete: the unpacking never starts and the archive goes.
    CancellationTokenSource source;
    // Cancels at the last moment of the download, which puts the cancellation between the download
    // and the unpacking.
    m_server.BeforeCompletion([&] { source.Cancel(); });
    failure = Run({}, source.Token());
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(Holds<Platform::OperationCanceled>(failure)) << qPrintable(Platform::MessageOf(failure));
    EXPECT_FALSE(m_model.IsInstalled());
    // Unlike a partial file, a complete archive is not kept after a cancellation.
    EXPECT_FALSE(QFile::exists(m_model.FolderPath() + u'/' + m_model.ArchiveFileName()));
}

TEST_F(AnalyzerModelTest, ArchivesUnpackWithinTheirLimits) {
    // Two entries of 600 bytes make 1200 in all, which the limits below are set around.
    WriteZip(m_zip, {{QStringLiteral("a.bin"), QByteArray(600, 'a')}, {QStringLiteral("b.bin"), QByteArray(600, 'b')}});
    struct Case {
        const char* name;
        ModelArchiveLimits limits;
        bool opens;
        int copies;  // entries copied before the limit stops one
    };
    // The first limit is per entry and the second for the whole archive. With 500 per entry the
    // declared 600 is refused on opening. With 1000 in total, the first entry leaves 400, so the
    // second is stopped while it is being copied.
    const Case cases[] = {
        {"within both limits", {1000, 2000}, true, 2},
        {"an entry declares more than an entry may hold", {500, 2000}, false, 0},
        {"the total passes its limit during the second entry", {1000, 1000}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ModelArchive> archive;
        // A refusal on opening leaves the pointer null, which is compared with the row's
        // expectation; other exceptions fail the test.
        try {
            archive = std::make_unique<ModelArchive>(m_zip, c.limits);
        } catch (const Platform::InvalidData&) {
        }
        ASSERT_EQ(archive != nullptr, c.opens);
        if (!archive) continue;
        int copied = 0;
        for (const ModelArchiveEntry& entry : archive->Entries()) {
            QFile out(m_scratch.filePath(entry.Path));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            try {
                archive->CopyTo(entry, out);
                // Reached only when the copy did not throw, so an entry that was cut short is not
                // counted.
                ++copied;
            } catch (const Platform::InvalidData& e) {
                EXPECT_NE(Platform::MessageOf(e).indexOf(QStringLiteral("more than it may")), -1);
                EXPECT_LE(out.size(), 1000) << "stops as soon as the limit is passed";
                break;
            }
        }
        EXPECT_EQ(copied, c.copies);
    }
}

TEST_F(AnalyzerModelTest, ADamagedEntryLeavesNoPartialFile) {
    // essential.bin is intact and comes first, so validation would accept this pack; only the
    // damaged second entry can make it fail.
    WriteZip(m_zip, {{QStringLiteral("essential.bin"), "good"}, {QStringLiteral("big.bin"), QByteArray(200000, 'z')}});
    DamageTheZs(m_zip);
    m_server.Serve(m_model.DownloadPath(), m_zip);
    const auto failure = Run();
    ASSERT_NE(failure, nullptr);
    // Both names are checked: the one used while writing and the final one, which must not appear
    // before the checksum has passed.
    EXPECT_FALSE(QFile::exists(m_model.FolderPath() + QStringLiteral("/big.bin.partial")));
    EXPECT_FALSE(QFile::exists(m_model.FolderPath() + QStringLiteral("/big.bin")));
    EXPECT_TRUE(Holds<Platform::InvalidData>(failure)) << Platform::MessageOf(failure).toStdString();
}

namespace {
// Every file and folder under `folder`, relative, sorted ("" when it does not exist).
QStringList TreeOf(const QString& folder) {
    QStringList items;
    // Hidden and system entries are included so that no leftover escapes the comparison. The
    // iterator promises no order, hence the sort.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) items << QDir(folder).relativeFilePath(it.next());
    items.sort();
    return items;
}

QString ModelsFolder() { return Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/models"); }

// Entries of the models folder that belong to the test kind (its folder and any staging leftovers).
QStringList KindLeftovers() {
    QStringList found;
    // Staging folders begin with a dot, so without the Hidden flag they would be missed. Matching
    // on part of the name finds both "testkind" and ".testkind.unpacking-" with its suffix.
    for (const QString& name : QDir(ModelsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.contains(QStringLiteral("testkind"))) found << name;
    return found;
}
}  // namespace

// A pack that fails part-way through unpacking, or is cancelled there, installs nothing: no file of
// it counts as installed, nothing is left beside the models, and a pack installed before stays whole.
TEST_F(AnalyzerModelTest, AnUnpackThatStopsPartWayInstallsNothingAndKeepsTheOlderPack) {
    WriteZip(m_zip, {{QStringLiteral("essential.bin"), "good"},
                     {QStringLiteral("second.bin"), "2"},
                     {QStringLiteral("big.bin"), QByteArray(200000, 'z')}});
    DamageTheZs(m_zip);
    const QString damaged = m_scratch.filePath(QStringLiteral("damaged.zip"));
    // Set aside because installing the older pack writes m_zip again.
    ASSERT_TRUE(QFile::rename(m_zip, damaged));

    struct Case {
        const char* name;
        bool olderPack;
        bool cancelAfterSecondEntry;  // else the third entry is damaged
    };
    const Case cases[] = {
        {"third entry damaged, nothing installed before", false, false},
        {"third entry damaged, an older pack installed", true, false},
        {"cancelled after the second entry", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_model.Delete();
        if (c.olderPack) {
            ASSERT_EQ(Download(kGoodPack), nullptr);
            ASSERT_TRUE(m_model.IsInstalled());
        }
        // Taken after the older pack is in place; without one the list is empty. The same list is
        // expected after the failure.
        const QStringList before = TreeOf(m_model.FolderPath());
        CancellationTokenSource source;
        int entries = 0;
        if (c.cancelAfterSecondEntry) {
            // This archive is undamaged, so cancellation is the only thing that can stop it.
            WriteZip(m_zip, {{QStringLiteral("essential.bin"), "good"}, {QStringLiteral("second.bin"), "2"}, {QStringLiteral("third.bin"), "3"}});
            m_model.onEntry = [&](const QString&) {
                // Cancels after the second of three entries, when files have been written but the
                // pack is not complete.
                if (++entries == 2) source.Cancel();
            };
        } else {
            // QFile::copy does not overwrite, and m_zip may still exist from the older pack.
            QFile::remove(m_zip);
            ASSERT_TRUE(QFile::copy(damaged, m_zip));
        }
        m_server.Serve(m_model.DownloadPath(), m_zip);
        const auto failure = Run({}, source.Token());
        // The callback refers to locals of this round, so it must not outlive them; the next
        // round's Download would call it.
        m_model.onEntry = nullptr;
        ASSERT_NE(failure, nullptr);
        if (c.cancelAfterSecondEntry) EXPECT_TRUE(Holds<Platform::OperationCanceled>(failure)) << qPrintable(Platform::MessageOf(failure));
        else EXPECT_TRUE(Holds<Platform::InvalidData>(failure)) << qPrintable(Platform::MessageOf(failure));
        // A pack counts as installed afterwards only if one was there before.
        EXPECT_EQ(m_model.IsInstalled(), c.olderPack);
        EXPECT_EQ(TreeOf(m_model.FolderPath()), before) << "the folder is exactly as it was";
        EXPECT_EQ(KindLeftovers(), c.olderPack ? QStringList{QStringLiteral("testkind")} : QStringList())
            << "nothing is left beside the models";
    }
}

TEST_F(AnalyzerModelTest, TheStartSweepsWhatAKilledUnpackLeftAndKeepsWorkOfThisRun) {
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // The file must be open for its time to be set. A failed assertion leaves only this lambda,
    // not the test.
    const auto age = [](const QString& path, int seconds) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds), QFileDevice::FileModificationTime));
    };
    const QString staging = ModelsFolder() + QStringLiteral("/.testkind.unpacking-deadbeef0001");
    ASSERT_TRUE(QDir().mkpath(staging));
    // The temporary object creates an empty file and closes it at the end of the statement.
    QFile(staging + QStringLiteral("/essential.bin")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir().mkpath(m_model.FolderPath()));
    const QString archive = m_model.FolderPath() + u'/' + m_model.ArchiveFileName();
    QFile(archive).open(QIODevice::WriteOnly);
    const QString partial = archive + QStringLiteral(".partial");
    QFile(partial).open(QIODevice::WriteOnly);
    // From an earlier run: older than the start.
    age(archive, 3600);
    age(partial, 3600);
    struct utimbuf old {};
    old.actime = old.modtime = QDateTime::currentDateTimeUtc().addSecs(-3600).toSecsSinceEpoch();
    // A folder cannot be opened as a QFile, so its time is set with utime. This comes after the
    // file inside was created, because adding a file would renew the folder's time.
    ASSERT_EQ(::utime(QFile::encodeName(staging).constData(), &old), 0);
    // Of this run: the file system's coarse clock may stamp a new folder a tick before `start`.
    const QString fresh = ModelsFolder() + QStringLiteral("/.testkind.unpacking-deadbeef0002");
    ASSERT_TRUE(QDir().mkpath(fresh));
    struct utimbuf later {};
    // A minute ahead puts this folder clearly on the later side of the start.
    later.actime = later.modtime = QDateTime::currentDateTimeUtc().addSecs(60).toSecsSinceEpoch();
    ASSERT_EQ(::utime(QFile::encodeName(fresh).constData(), &later), 0);

    // The two staging folders differ in age alone, while the archive and the partial file are
    // equally old and differ in kind. So both grounds for the decision are tested.
    m_model.SweepLeftovers(start);
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_FALSE(QFileInfo::exists(archive)) << "a finished archive is never resumed";
    EXPECT_TRUE(QFileInfo::exists(partial)) << "a partial download is resumed by the next download";
    EXPECT_TRUE(QFileInfo::exists(fresh)) << "a staging folder of this run belongs to running work";
    EXPECT_FALSE(m_model.IsInstalled());
    // The sweep rightly kept this folder, so the test removes it, or later tests would count it as
    // a leftover.
    QDir(fresh).removeRecursively();
}

// Runs only as the child process of the test below: unpacks a pack and hangs after its first entry
// until it is killed.
TEST(AnalyzerModelKilled, ChildUnpacksUntilKilled) {
    const QString home = qEnvironmentVariable("LEXIWAND_UNPACK_CHILD_HOME");
    // The variable is set only by the parent test, so an ordinary run skips this test and does not
    // hang.
    if (home.isEmpty()) GTEST_SKIP() << "runs as the child of AKillDuringUnpackInstallsNothingAndTheNextStartSweepsIt";
    // Points the child at the parent's data folder, so the parent can see what the child leaves.
    // It has to happen before the model works out its paths.
    qputenv("XDG_DATA_HOME", home.toUtf8());
    TestModel model;
    model.onEntry = [home](const QString&) {
        // The marker tells the parent that the first entry has been written; the endless sleep
        // then holds the unpacking at exactly that point.
        QFile(home + QStringLiteral("/unpacking.marker")).open(QIODevice::WriteOnly);
        for (;;) QThread::sleep(1);
    };
    // Unpacks directly, without a server, so the only thing in progress when the kill comes is the
    // unpacking.
    model.UnpackArchive(qEnvironmentVariable("LEXIWAND_UNPACK_CHILD_ZIP"), {});
}

TEST_F(AnalyzerModelTest, AKillDuringUnpackInstallsNothingAndTheNextStartSweepsIt) {
    WriteZip(m_zip, kGoodPack);
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LEXIWAND_UNPACK_CHILD_HOME"), home);
    environment.insert(QStringLiteral("LEXIWAND_UNPACK_CHILD_ZIP"), m_zip);
    child.setProcessEnvironment(environment);
    // Starts this same test program again, limited by the filter to the child test.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AnalyzerModelKilled.ChildUnpacksUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(Testing::WaitUntil([&] { return QFile::exists(home + QStringLiteral("/unpacking.marker")); }, 30'000));
    // A kill gives the child no chance to run destructors or clean up, which is what separates
    // this from a cancellation.
    child.kill();
    // The folders are examined only once the child is gone and can write no more.
    ASSERT_TRUE(child.waitForFinished());
    // A marker left behind would make a later run believe its child was ready at once.
    QFile::remove(home + QStringLiteral("/unpacking.marker"));

    EXPECT_FALSE(m_model.IsInstalled()) << "the first entry lies in the staging folder, not in the pack's folder";
    // Exactly one entry, the staging folder: the pack's own folder must not exist yet.
    ASSERT_EQ(KindLeftovers().size(), 1);
    EXPECT_TRUE(KindLeftovers().constFirst().startsWith(QStringLiteral(".testkind.unpacking-")));

    // The next start: everything found was made before it.
    m_model.SweepLeftovers(QDateTime::currentDateTimeUtc().addSecs(60));
    EXPECT_EQ(KindLeftovers(), QStringList());
    EXPECT_FALSE(m_model.IsInstalled());
}
