/*
 * Drives the dictionary controller through whole installs, imports, removals and restarts, with
 * real zip files, a loopback file server and temporary folders. A test puts an archive on the
 * server or on disk, calls Start(), awaits the controller's task and then compares three views of
 * the outcome: the model's flags, the engine's answers and the files left on disk. Calling Start()
 * a second time plays a restart, so what is still there afterwards was stored. Work that goes on
 * after a call returns, such as deleting a folder or closing a dictionary, is awaited with
 * WaitUntil and a time limit.
 */
#include "Core/Dictionaries/Models/OfflineDictionary.h"
#include "Core/Dictionaries/DictionaryDownloads.h"
#include "Utils/Downloads/PartialFile.h"
#include "Core/Dictionaries/DictionaryTestSupport.h"
#include "Helpers/Archives/ArchiveErrors.h"
#include "Utils/Downloads/LexiwandServerDownload.h"
#include "support/LoopbackDownloads.h"
#include "support/LoopbackFileServer.h"
#include "Core/Dictionaries/CzechArchiveItems.h"
#include "support/TestArchives.h"
#include "support/TestSupport.h"
#include "support/RecordingCrashSink.h"

#include <QFile>
#include <QTimer>

#include <utime.h>

#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace std::chrono_literals;
using Core::Dictionaries::Models::DictionaryPtr;
using Core::Dictionaries::Models::OfflineDictionary;
using Testing::ArchiveItem;

namespace {

// The prefix is the folder inside the archive, and an import takes its identifier from it: "dict"
// ends as "custom_dict", whatever the zip itself is called. Catalogue archives pass an empty
// prefix, since their identifier comes from the model.
std::vector<ArchiveItem> Czech(const QString& prefix) { return Testing::CzechArchiveItems(prefix); }

// Sets the data alone and leaves the other fields at their defaults, which serves the whole file.
// Tests that need a cut, a stall or an ETag set it on the returned value before they pass it to
// Serve.
Testing::ServedFile Served(QByteArray data) {
    Testing::ServedFile file;
    file.Data = std::move(data);
    return file;
}

// Adds a local server and a downloader bound to it to the folder fixture. The server is running by
// the time the constructor body is entered, but the controller exists only after a test calls
// Start(), so files can be served first.
class DictionaryLifecycleTest : public Testing::DictionaryFolderTest {
protected:
    // The downloader is given the loopback server as its one file server and no proxy. Its address
    // goes to the base fixture here, before any test body can call Start().
    DictionaryLifecycleTest()
        : m_download(Utils::Downloads::FileServers{{m_server.BaseUrl()}}, Testing::LoopbackDownloadOptions(),
                     Testing::NoProxy()) {
        downloader = &m_download;
    }

    QString ArchivePath(const QString& name) const { return m_archives.filePath(name); }
    // Each call writes to the same served.zip, so the bytes are read back at once and a second
    // call cannot change an earlier result. A file that cannot be opened gives an empty array.
    QByteArray ZipOf(const std::vector<ArchiveItem>& items) {
        const QString path = ArchivePath(QStringLiteral("served.zip"));
        Testing::WriteArchive(path, items);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Starts the controller and imports the Czech dictionary as "custom_mine": the archive and its model.
    std::pair<QString, DictionaryPtr> ImportMine() {
        Start();
        const QString path = ArchivePath(QStringLiteral("mine.zip"));
        Testing::WriteArchive(path, Czech(QStringLiteral("mine")));
        // The task's result is the number of dictionaries imported. Any count but one gives a null
        // model, which the callers must assert on before they use it.
        if (Platform::RunSync(controller->ImportCustomDictionaryAsync(path)) != 1) return {path, nullptr};
        return {path, Active(QStringLiteral("custom_mine"))};
    }
    // Builds a model as the catalogue would hand it over: not in any list yet, with a download
    // address that is normally a path on the file server. The identifier serves as the stored name
    // too.
    DictionaryPtr CatalogDictionary(const QString& identifier, const QString& url) {
        auto dictionary = std::make_shared<OfflineDictionary>(identifier);
        dictionary->Metadata().StoredName = identifier;
        dictionary->Metadata().DownloadURL = url;
        return dictionary;
    }

    // The server must stay declared before the downloader: members are initialised in declaration
    // order, and the downloader's initialiser asks the server for its address.
    Testing::LoopbackFileServer m_server;
    Utils::Downloads::LexiwandServerDownload m_download;
    QTemporaryDir m_archives;
};

TEST_F(DictionaryLifecycleTest, CatalogueInstallGoesThroughItsStagesAndAnswers) {
    m_server.Serve("/dictionaries/czech.zip", Served(ZipOf(Czech({}))));
    Start();
    auto dictionary = CatalogDictionary(QStringLiteral("czech"), QStringLiteral("/dictionaries/czech.zip"));
    QStringList stages;
    // Writes down the order in which the stages switch on. A notice comes for switching off as
    // well, so a flag counts only while it reads true, and a repeat of the last entry is skipped:
    // downloading on, downloading off, unarchiving on gives two entries.
    QObject::connect(dictionary.get(), &Platform::ObservableObject::PropertyChanged, [&](const QString& property) {
        for (const char* stage : {"IsDownloading", "IsUnarchiving", "IsIndexing"})
            if (property == QLatin1String(stage) && (stages.isEmpty() || stages.back() != property)) {
                // The notice carries just the property's name, so the value is read back from the
                // model while the notice is being delivered.
                const bool on = property == QLatin1String("IsDownloading")   ? dictionary->IsDownloading()
                                : property == QLatin1String("IsUnarchiving") ? dictionary->IsUnarchiving()
                                                                              : dictionary->IsIndexing();
                if (on) stages << property;
            }
    });
    Platform::RunSync(controller->AddFromCatalog(dictionary));

    EXPECT_EQ(stages, (QStringList{QStringLiteral("IsDownloading"), QStringLiteral("IsUnarchiving"), QStringLiteral("IsIndexing")}));
    EXPECT_EQ(dictionary->LastError(), std::nullopt);
    EXPECT_TRUE(dictionary->IsReady() && dictionary->IsEnabled() && dictionary->IsLoaded() && dictionary->IsNotBusy());
    // Looking up a headword that the Czech data contains shows that the engine really opened the
    // files, which the model's flags alone would not prove.
    EXPECT_TRUE(controller->EngineService().GetArticle(QStringLiteral("czech"), u"540").has_value());
    EXPECT_FALSE(QFile::exists(QDir(local).filePath(QStringLiteral("temp/czech.zip")))) << "the archive is deleted";

    // After a restart the list opens it again.
    Start();
    EXPECT_TRUE(controller->EngineService().GetArticle(QStringLiteral("czech"), u"540").has_value());
}

TEST_F(DictionaryLifecycleTest, ARemovedCatalogueDictionaryInstalledAgainAnswersAtOnce) {
    m_server.Serve("/d/czech.zip", Served(ZipOf(Czech({}))));
    Start();
    auto dictionary = CatalogDictionary(QStringLiteral("czech"), QStringLiteral("/d/czech.zip"));
    Platform::RunSync(controller->AddFromCatalog(dictionary));
    ASSERT_TRUE(dictionary->IsLoaded());
    // Removed, then picked again from the catalogue (which hands back the same model): once after the
    // removal finished and once while its files are still being deleted.
    for (const bool waitForRemoval : {true, false}) {
        SCOPED_TRACE(waitForRemoval ? "after the removal" : "during the removal");
        // Remove returns before the files are gone. The second pass goes straight on to the
        // install, so the deletion of the old folder and the creation of the new one may overlap,
        // and the late deletion must not take the new files.
        ASSERT_TRUE(controller->Remove(dictionary));
        if (waitForRemoval)
            ASSERT_TRUE(Testing::WaitUntil([&] { return !QFileInfo::exists(dictionary->ContentFolderPath()); }, 5'000));
        Platform::RunSync(controller->AddFromCatalog(dictionary));
        // The engine step that follows the enabled state must not close it again.
        EXPECT_FALSE(Testing::WaitUntil([&] { return !dictionary->IsLoaded(); }, 300));
        EXPECT_FALSE(dictionary->IsDeleted());
        EXPECT_TRUE(dictionary->IsReady() && dictionary->IsEnabled() && dictionary->IsLoaded());
        EXPECT_EQ(dictionary->LastError(), std::nullopt);
        EXPECT_TRUE(controller->EngineService().GetArticle(QStringLiteral("czech"), u"540").has_value());
        EXPECT_TRUE(QFileInfo::exists(dictionary->ContentFolderPath()));
        // The same model object is added again, so a list that had kept its old entry would now
        // hold it twice.
        EXPECT_EQ(std::count(controller->AllDictionaries().begin(), controller->AllDictionaries().end(), dictionary), 1);
        EXPECT_EQ(std::count(controller->ActiveDictionaries().begin(), controller->ActiveDictionaries().end(), dictionary), 1);
    }
}

// The StarDict files of the XDXF-typed copy of the Czech dictionary under `prefix`.
std::vector<ArchiveItem> CzechXdxf(const QString& prefix) {
    std::vector<ArchiveItem> items;
    for (const char* name : {"czech-xdxf.ifo", "czech-xdxf.idx", "czech-xdxf.dict.dz"}) {
        QFile file(Testing::TestDataDir() + QStringLiteral("/dictionaries/czech-xdxf/") + QString::fromLatin1(name));
        // Throws instead of returning a shorter list, so that missing test data is not mistaken
        // for a failing import.
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("czech-xdxf test data missing");
        items.push_back({prefix + u'/' + QString::fromLatin1(name), file.readAll()});
    }
    return items;
}

// Both archives hold a folder named "dict" and so both ask for "custom_dict". The later one has to
// take a numbered identifier, and that choice must be remembered, because each archive imported
// again has to find its own earlier entry.
TEST_F(DictionaryLifecycleTest, AnotherArchiveWithTheSameFolderNameNeverReplacesAnEarlierImport) {
    Start();
    const QString first = ArchivePath(QStringLiteral("czech.zip"));
    const QString second = ArchivePath(QStringLiteral("other.zip"));
    Testing::WriteArchive(first, Czech(QStringLiteral("dict")));
    Testing::WriteArchive(second, CzechXdxf(QStringLiteral("dict")));
    ASSERT_EQ(Platform::RunSync(controller->ImportCustomDictionaryAsync(first)), 1);
    ASSERT_EQ(Platform::RunSync(controller->ImportCustomDictionaryAsync(second)), 1);
    // filter matches substrings, so "custom_dict" picks up "custom_dict_2" as well; a third entry
    // made by mistake would show here too.
    EXPECT_EQ(ActiveIdentifiers().filter(QStringLiteral("custom_dict")),
              (QStringList{QStringLiteral("custom_dict"), QStringLiteral("custom_dict_2")}));
    EXPECT_TRUE(QFile::exists(QDir(content).filePath(QStringLiteral("custom_dict/czech-cizi.ifo"))));
    EXPECT_TRUE(QFile::exists(QDir(content).filePath(QStringLiteral("custom_dict_2/czech-xdxf.ifo"))));

    // The same archive again replaces its own earlier import, and the identifiers survive a restart.
    ASSERT_EQ(Platform::RunSync(controller->ImportCustomDictionaryAsync(second)), 1);
    Start();
    EXPECT_EQ(ActiveIdentifiers().filter(QStringLiteral("custom_dict")),
              (QStringList{QStringLiteral("custom_dict"), QStringLiteral("custom_dict_2")}));
    // After the restart the first archive must still be matched to its own entry. If it were taken
    // for a new one, the list would grow to three.
    ASSERT_EQ(Platform::RunSync(controller->ImportCustomDictionaryAsync(first)), 1);
    EXPECT_EQ(ActiveIdentifiers().filter(QStringLiteral("custom_dict")).size(), 2);
    for (const char* id : {"custom_dict", "custom_dict_2"})
        EXPECT_TRUE(controller->EngineService().GetArticle(QString::fromLatin1(id), u"540").has_value()) << id;
}

// Both imports want "custom_dict" while neither is finished, so the identifier has to be claimed
// in a way the other import can see. Which archive gets the plain name is left open; the test asks
// for both names and two loaded dictionaries.
TEST_F(DictionaryLifecycleTest, TwoImportsStartedTogetherBothEndInTheList) {
    Start();
    const QString first = ArchivePath(QStringLiteral("a.zip"));
    const QString second = ArchivePath(QStringLiteral("b.zip"));
    Testing::WriteArchive(first, Czech(QStringLiteral("dict")));
    Testing::WriteArchive(second, CzechXdxf(QStringLiteral("dict")));
    // The two tasks are held instead of being run one after the other, so the second import begins
    // without waiting for the first to complete.
    Platform::SharedTask<int> a(controller->ImportCustomDictionaryAsync(first));
    Platform::SharedTask<int> b(controller->ImportCustomDictionaryAsync(second));
    ASSERT_TRUE(Testing::WaitUntil([&] { return a.IsCompleted() && b.IsCompleted(); }, 60'000));
    EXPECT_EQ(ActiveIdentifiers().filter(QStringLiteral("custom_dict")),
              (QStringList{QStringLiteral("custom_dict"), QStringLiteral("custom_dict_2")}));
    for (const char* id : {"custom_dict", "custom_dict_2"}) {
        const auto dictionary = Active(QString::fromLatin1(id));
        ASSERT_TRUE(dictionary) << id;
        EXPECT_TRUE(dictionary->IsReady() && dictionary->IsLoaded()) << id;
    }
}

TEST_F(DictionaryLifecycleTest, AnInstallCutOffMidwayResumesWhereItStopped) {
    Testing::ServedFile cut = Served(ZipOf(Czech({})));
    // The server breaks off after half of the file. The ETag lets the downloader tell that the
    // file is still the same when it asks for the other half.
    cut.CutAt = cut.Data.size() / 2;
    cut.ETag = "\"v1\"";
    m_server.Serve("/d/cut.zip", cut);
    Start();
    auto dictionary = CatalogDictionary(QStringLiteral("cut"), QStringLiteral("/d/cut.zip"));
    Platform::RunSync(controller->AddFromCatalog(dictionary));
    EXPECT_EQ(dictionary->LastError(), std::nullopt);
    EXPECT_TRUE(dictionary->IsLoaded());
    bool resumed = false;
    // Looks for a range request that begins exactly at the cut: for an archive of 1000 bytes that
    // is a header starting with "bytes=500".
    for (const auto& request : m_server.Requests())
        resumed = resumed || request.Headers.value("range").startsWith("bytes=" + QByteArray::number(cut.Data.size() / 2));
    EXPECT_TRUE(resumed) << "the second request asks for the rest only";
    // Bounds the traffic to tell a resume from a fresh start. With 1000 bytes, a resume sends 500
    // and 500, while starting over sends 500 and 1000, which is the limit of 1500 itself and
    // fails.
    EXPECT_LT(m_server.BodyBytesSent(), cut.Data.size() * 3 / 2);
}

TEST_F(DictionaryLifecycleTest, ReinstallOfAnImportedDictionaryReopensWithoutTouchingItsFiles) {
    const auto mine = ImportMine();
    const QString path = mine.first;
    const DictionaryPtr dictionary = mine.second;
    ASSERT_TRUE(dictionary);
    const QString ifo = dictionary->ContentFolderPath() + QStringLiteral("/czech-cizi.ifo");
    // The modification time of one file stands for the whole folder: unpacking or copying the
    // files again would be expected to change it.
    const QDateTime before = QFileInfo(ifo).lastModified();
    Platform::RunSync(dictionary->Reinstall());
    EXPECT_EQ(QFileInfo(ifo).lastModified(), before);
    EXPECT_TRUE(dictionary->IsLoaded() && dictionary->IsReady() && dictionary->IsNotBusy());
    EXPECT_EQ(dictionary->LastError(), std::nullopt);
    EXPECT_TRUE(controller->EngineService().GetArticle(QStringLiteral("custom_mine"), u"540").has_value());
}

TEST_F(DictionaryLifecycleTest, HostileOrCorruptDownloadsEndInLastErrorAndAreDeleted) {
    // The first entry is harmless and the second climbs two folders up. The whole archive has to
    // fail, and what the first entry may already have written has to go with it.
    m_server.Serve("/d/hostile.zip", Served(ZipOf({{QStringLiteral("ok.txt"), QByteArray("1")},
                                                   {QStringLiteral("../../escaped.txt"), QByteArray("evil")}})));
    // Starts with the signature of a zip entry and goes on with filler, so it looks like a zip at
    // first but cannot be read as one.
    m_server.Serve("/d/corrupt.zip", Served(QByteArray("PK\x03\x04", 4) + QByteArray(2000, 'z')));
    Start();
    for (const char* name : {"hostile", "corrupt"}) {
        SCOPED_TRACE(name);
        const QString id = QString::fromLatin1(name);
        auto dictionary = CatalogDictionary(id, QStringLiteral("/d/") + id + QStringLiteral(".zip"));
        Platform::RunSync(controller->AddFromCatalog(dictionary));
        // AddFromCatalog does not throw for a failed install; the failure is left on the model,
        // which must also be out of its busy stages and have no folder on disk.
        EXPECT_TRUE(dictionary->LastError().has_value());
        EXPECT_FALSE(dictionary->IsReady());
        EXPECT_TRUE(dictionary->IsNotBusy());
        EXPECT_FALSE(QFileInfo::exists(dictionary->ContentFolderPath()));
        EXPECT_FALSE(QFile::exists(QDir(local).filePath(QStringLiteral("temp/") + id + QStringLiteral(".zip"))));
    }
    // Two levels up from a folder under "content" is the local folder, and one level up is
    // "content" itself, so both places are checked.
    EXPECT_FALSE(QFile::exists(QDir(local).filePath(QStringLiteral("escaped.txt"))));
    EXPECT_FALSE(QFile::exists(QDir(local).filePath(QStringLiteral("content/escaped.txt"))));

    // The other catalogue addresses here are paths on the file server; this one is a complete
    // address that names another host.
    auto nowhere = CatalogDictionary(QStringLiteral("elsewhere"), QStringLiteral("https://example.invalid/x.zip"));
    Platform::RunSync(controller->AddFromCatalog(nowhere));
    EXPECT_TRUE(nowhere->LastError().has_value()) << "an address off the file servers is refused";
}

// The stall keeps the install in its download stage for as long as the test needs, so the removal
// is certain to meet running work. A removal by the user counts as an end and not as a failure, so
// LastError stays empty.
TEST_F(DictionaryLifecycleTest, DeletingDuringTheDownloadLeavesNoFolderAndNoError) {
    Testing::ServedFile slow = Served(ZipOf(Czech({})));
    slow.StallAt = 1000;
    m_server.Serve("/d/slow.zip", slow);
    Start();
    auto dictionary = CatalogDictionary(QStringLiteral("slow"), QStringLiteral("/d/slow.zip"));
    // Held as a task because the download cannot finish by itself: waiting for it here would never
    // reach the removal that ends it.
    Platform::SharedTask<void> install(controller->AddFromCatalog(dictionary));
    ASSERT_TRUE(Testing::WaitUntil([&] { return dictionary->IsDownloading(); }, 10'000));
    EXPECT_TRUE(controller->Remove(dictionary));
    EXPECT_FALSE(controller->Remove(dictionary)) << "already gone";
    // The order matters: the install has to end first, and then its folder has to disappear, since
    // a running install could still write to it.
    ASSERT_TRUE(Testing::WaitUntil([&] { return install.IsCompleted(); }, 20'000));
    ASSERT_TRUE(Testing::WaitUntil([&] { return !QFileInfo::exists(dictionary->ContentFolderPath()); }, 5'000));
    EXPECT_EQ(dictionary->LastError(), std::nullopt);
    EXPECT_FALSE(dictionary->IsReady());
    EXPECT_EQ(ActiveIdentifiers().contains(QStringLiteral("slow")), false);
}

// Two addresses that end in the same file name keep their downloads apart: one stalled half-way
// neither blocks nor feeds the other.
TEST_F(DictionaryLifecycleTest, DownloadsOfTwoAddressesWithTheSameFileNameNeverShareAPartialFile) {
    Testing::ServedFile stalled = Served(ZipOf(Czech({})));
    stalled.StallAt = 1000;
    // Both files carry the same ETag on purpose. If the partial file were found by its file name
    // alone, the tag would match and the second download would continue from the first one's
    // bytes.
    stalled.ETag = "\"same\"";
    m_server.Serve("/a/dictionary.zip", stalled);
    Testing::ServedFile other = Served(ZipOf(Czech({})));
    other.ETag = "\"same\"";
    m_server.Serve("/b/dictionary.zip", other);
    Start();
    auto first = CatalogDictionary(QStringLiteral("first"), QStringLiteral("/a/dictionary.zip"));
    Platform::SharedTask<void> install(controller->AddFromCatalog(first));
    ASSERT_TRUE(Testing::WaitUntil([&] { return first->IsDownloading(); }, 10'000));

    auto second = CatalogDictionary(QStringLiteral("second"), QStringLiteral("/b/dictionary.zip"));
    Platform::RunSync(controller->AddFromCatalog(second));
    EXPECT_EQ(second->LastError(), std::nullopt);
    EXPECT_TRUE(second->IsLoaded());
    EXPECT_TRUE(first->IsDownloading()) << "the first download goes on";

    // Ends the stalled download, so that no install is still running when the fixture is torn
    // down.
    EXPECT_TRUE(controller->Remove(first));
    ASSERT_TRUE(Testing::WaitUntil([&] { return install.IsCompleted(); }, 20'000));

    using Core::Dictionaries::DictionaryDownloads;
    struct Case {
        const char* name;
        QString a, b;
        bool same;
    };
    const Case cases[] = {
        {"same file name, other folder", QStringLiteral("/a/x.zip"), QStringLiteral("/b/x.zip"), false},
        {"same address", QStringLiteral("/a/x.zip"), QStringLiteral("/a/x.zip"), true},
        {"other query", QStringLiteral("/a/x.zip?v=1"), QStringLiteral("/a/x.zip?v=2"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the two names with each other and not with fixed text, so the way the
        // distinguishing part is made can change. The query counts as part of the address.
        EXPECT_EQ(DictionaryDownloads::FileNameFor(c.a) == DictionaryDownloads::FileNameFor(c.b), c.same);
        // The readable file name stays at the end, and the query is left out of it: "/a/x.zip?v=1"
        // still gives a name ending in "_x.zip".
        EXPECT_TRUE(DictionaryDownloads::FileNameFor(c.a).endsWith(QStringLiteral("_x.zip")));
    }
    // An address that ends in a slash has no file name to build on.
    EXPECT_THROW(DictionaryDownloads::FileNameFor(QStringLiteral("/a/")), Platform::ArgumentError);
}

// What a killed run left in the temporary folder goes at the next start, unless running work or a
// dictionary still to be installed owns it.
TEST_F(DictionaryLifecycleTest, TheStartSweepsLeftoversThatNoRunningWorkOwns) {
    using Core::Dictionaries::DictionaryDownloads;
    const QString temp = QDir(local).filePath(QStringLiteral("temp"));
    // The inner folder with a file in it makes sure that the sweep removes a whole tree and not
    // just an empty folder.
    ASSERT_TRUE(QDir().mkpath(temp + QStringLiteral("/import_big_1a2b3c4d/inner")));
    ASSERT_TRUE(QDir().mkpath(temp + QStringLiteral("/import_fresh_5e6f7a8b")));
    const QString wanted = DictionaryDownloads::FileNameFor(QStringLiteral("/d/wanted.zip"));
    const QString removed = DictionaryDownloads::FileNameFor(QStringLiteral("/d/removed.zip"));
    const QString finished = DictionaryDownloads::FileNameFor(QStringLiteral("/d/finished.zip"));
    const QString locked = DictionaryDownloads::FileNameFor(QStringLiteral("/d/locked.zip"));
    // One case for each rule: an abandoned import tree, a partial download still wanted, one no
    // longer wanted, a complete archive nobody owns, a partial download in use, and a file whose
    // name belongs to neither imports nor downloads and must be left alone.
    const QStringList files{temp + QStringLiteral("/import_big_1a2b3c4d/inner/data.bin"),
                            temp + u'/' + wanted + QStringLiteral(".partial"), temp + u'/' + wanted + QStringLiteral(".partial.meta"),
                            temp + u'/' + removed + QStringLiteral(".partial"), temp + u'/' + removed + QStringLiteral(".partial.meta"),
                            temp + u'/' + finished, temp + u'/' + locked + QStringLiteral(".partial"),
                            temp + QStringLiteral("/temp_other_area.bin")};
    for (const QString& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Must stay alive until the sweep has run, since it is what marks the "locked" download as in
    // use; nothing else protects that file, as its name is not passed as wanted.
    Utils::Downloads::PartialFile held(temp + u'/' + locked);  // a download of another process
    // The moment given to the sweep lies 30 seconds ahead, so everything written just now counts
    // as older. import_fresh is moved to 60 seconds ahead and is thus the one entry that is newer.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(60);
    // import_fresh was made by this run: its time is after the moment given.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(30);
    ASSERT_TRUE(QFile(temp + QStringLiteral("/import_fresh_5e6f7a8b")).exists());
    // utime is used because QFile can set times only on an open file, and a folder cannot be
    // opened that way. It works in whole seconds, which the gap of 30 easily covers.
    struct utimbuf future {};
    future.actime = future.modtime = later.toSecsSinceEpoch();
    ASSERT_EQ(::utime(QFile::encodeName(temp + QStringLiteral("/import_fresh_5e6f7a8b")).constData(), &future), 0);

    // The wanted list holds bare file names, without the folder and without ".partial"; one name
    // keeps both the partial file and its ".meta" companion.
    DictionaryDownloads::SweepLeftovers(temp, {wanted}, before);
    QStringList left = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    left.sort();
    QStringList expected{QStringLiteral("import_fresh_5e6f7a8b"), locked + QStringLiteral(".partial"),
                         QStringLiteral("temp_other_area.bin"), wanted + QStringLiteral(".partial"),
                         wanted + QStringLiteral(".partial.meta")};
    // Both lists are sorted by the same call, because the place of a download's name depends on
    // its generated beginning and entryList has a sort order of its own.
    expected.sort();
    EXPECT_EQ(left, expected);

    // The controller's start runs the sweep with the process start as the moment.
    ASSERT_TRUE(QDir().mkpath(temp + QStringLiteral("/import_killed_9a8b7c6d")));
    // Set an hour back because the folder was made during this run: with its real time it would be
    // newer than the process start and would be kept.
    struct utimbuf past {};
    past.actime = past.modtime = QDateTime::currentDateTimeUtc().addSecs(-3600).toSecsSinceEpoch();
    ASSERT_EQ(::utime(QFile::encodeName(temp + QStringLiteral("/import_killed_9a8b7c6d")).constData(), &past), 0);
    Start();
    // Checked without waiting, so the sweep has to be finished by the time Start() returns.
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("/import_killed_9a8b7c6d")));
}

TEST_F(DictionaryLifecycleTest, AnArchiveOfTwoTurnsThePlaceholderIntoTheFirstAndAddsTheSecond) {
    Start();
    const QString path = ArchivePath(QStringLiteral("two.zip"));
    // The second dictionary lies in a folder inside the first one's. Each is named after its
    // innermost folder, so "first/second" becomes "custom_second".
    auto items = Czech(QStringLiteral("first"));
    for (auto& item : Czech(QStringLiteral("first/second"))) items.push_back(item);
    Testing::WriteArchive(path, items);

    DictionaryPtr placeholder;
    // The placeholder has to be caught as it is added, while IsPendingImport is still true;
    // afterwards the same object turns into "custom_first" and can no longer be told apart.
    const int subscription = controller->ActiveDictionaries().SubscribeCollectionChanged([&](const auto& change) {
        if (change.Action != Helpers::CollectionChangeAction::Add) return;
        for (const auto& added : change.NewItems) {
            if (added->IsPendingImport()) placeholder = added;
            // The second is removed by the user while it is being indexed.
            if (added->Identifier() == QStringLiteral("custom_second")) {
                DictionaryPtr second = added;
                // The removal waits for the next turn of the event loop, because the list is still
                // delivering its notice here. The pointer is copied into the lambda, as the loop's
                // reference is gone by then.
                QTimer::singleShot(0, [this, second] { controller->Remove(second); });
            }
        }
    });
    const int imported = Platform::RunSync(controller->ImportCustomDictionaryAsync(path));
    // The handler refers to local variables of this test, so it is taken off the list before they
    // go out of scope.
    controller->ActiveDictionaries().Unsubscribe(subscription);

    // The dictionary removed on the way is not counted, and its removal does not make the whole
    // import fail.
    EXPECT_EQ(imported, 1);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->Identifier(), QStringLiteral("custom_first")) << "the placeholder became the first";
    EXPECT_FALSE(placeholder->IsPendingImport());
    EXPECT_TRUE(placeholder->IsReady() && placeholder->IsLoaded());
    QStringList ids = ActiveIdentifiers();
    EXPECT_TRUE(ids.contains(QStringLiteral("custom_first")));
    EXPECT_FALSE(ids.contains(QStringLiteral("custom_second")));
    ASSERT_TRUE(Testing::WaitUntil([&] { return !QFileInfo::exists(QDir(content).filePath(QStringLiteral("custom_second"))); }));

    // The list keeps the import over a restart.
    Start();
    EXPECT_TRUE(controller->EngineService().GetArticle(QStringLiteral("custom_first"), u"540").has_value());
    EXPECT_TRUE(Active(QStringLiteral("custom_first"))->IsCustom());
}

TEST_F(DictionaryLifecycleTest, AFailedImportShowsItsMessageOnThePlaceholder) {
    Start();
    const QString path = ArchivePath(QStringLiteral("notes.zip"));
    Testing::WriteArchive(path, {{QStringLiteral("readme.txt"), QByteArray("nothing here")}});
    // Unlike a catalogue install, a failed import does throw to its caller. The placeholder stays
    // in the list as well, to carry the message until the user removes it.
    EXPECT_ANY_THROW(Platform::RunSync(controller->ImportCustomDictionaryAsync(path)));
    ASSERT_EQ(controller->ActiveDictionaries().Count(), ActiveIdentifiers().size());
    DictionaryPtr placeholder;
    for (const auto& d : controller->ActiveDictionaries())
        if (d->IsPendingImport()) placeholder = d;
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->LastError().has_value());
    EXPECT_TRUE(placeholder->IsNotBusy());
    EXPECT_TRUE(controller->Remove(placeholder));
}

TEST_F(DictionaryLifecycleTest, ReimportingAMutedDictionaryKeepsItMuted) {
    const auto mine = ImportMine();
    const QString path = mine.first;
    const DictionaryPtr dictionary = mine.second;
    ASSERT_TRUE(dictionary);
    dictionary->SetIsEnabled(false);
    // Switching off closes the dictionary some time after the setter returns, so the import has to
    // wait until it is really closed.
    ASSERT_TRUE(Testing::WaitUntil([&] { return !dictionary->IsLoaded(); }));
    ASSERT_EQ(Platform::RunSync(controller->ImportCustomDictionaryAsync(path)), 1);
    // Checked on the model from the first import: importing the same archive again renews that
    // object and keeps the user's switch.
    EXPECT_FALSE(dictionary->IsEnabled());
    EXPECT_TRUE(dictionary->IsReady());
    // Waits for the model and the engine together, since the import opens the dictionary for a
    // while even though it is switched off.
    EXPECT_TRUE(Testing::WaitUntil([&] { return !dictionary->IsLoaded() && !controller->EngineService().IsOpen(QStringLiteral("custom_mine")); }))
        << "the import opened it; the engine follows the switch again";
    EXPECT_GT(dictionary->TotalSizeMB(), 0);
}

TEST_F(DictionaryLifecycleTest, WholeImportFailuresAreReportedOnlyWhenTheyAreOurs) {
    // The sink is set for the whole process, so it is installed before the controller starts and
    // taken out again at the end; otherwise reports of later tests would land in this one.
    auto sink = std::make_shared<Testing::RecordingCrashSink>();
    Platform::CrashReporting::SetSink(sink);
    Start();
    // Empty data stands for a valid zip without a dictionary, which is the user's choice of file
    // and is not reported. Other bytes are written as they are.
    struct Case {
        const char* name;
        QByteArray data;
        bool reported;
    } cases[] = {
        {"no dictionary inside", {}, false},
        {"unreadable", QByteArray("PK\x03\x04", 4) + QByteArray(4000, 'z'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = ArchivePath(QString::fromLatin1(c.name).replace(u' ', u'_') + QStringLiteral(".zip"));
        if (c.data.isEmpty()) {
            Testing::WriteArchive(path, {{QStringLiteral("readme.txt"), QByteArray("nothing here")}});
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.data);
        }
        // The sink keeps the reports of both cases, so each case compares with the count from just
        // before its own import.
        const int before = sink->Reports().size();
        EXPECT_ANY_THROW(Platform::RunSync(controller->ImportCustomDictionaryAsync(path)));
        EXPECT_EQ(sink->Reports().size() > before, c.reported) << sink->Reports().join(u'\n').toStdString();
    }
    Platform::CrashReporting::SetSink(nullptr);
}

}  // namespace
