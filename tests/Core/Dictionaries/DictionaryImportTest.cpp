/*
 * Packs dictionaries into temporary archives, imports them through CustomDictionaryImportService
 * and checks the results, the content folder and the engine. The service and the tests share one
 * engine object, so an imported dictionary can be asked for articles as soon as the import
 * returns. Started and ExtractionProgress report along the way. A failure that concerns the whole
 * archive is thrown, while one dictionary that cannot be put in place goes to the Failed callback
 * and the others go on. The profile, the scratch space and the archives live in separate folders,
 * which lets the tests check that scratch is empty again afterwards.
 */
#include "Core/Dictionaries/DictionaryEngineService.h"
#include "Core/Dictionaries/Import/CustomDictionaryImportService.h"
#include "Core/Dictionaries/Import/NoDictionariesInArchiveException.h"
#include "Helpers/Archives/ArchiveErrors.h"
#include "Platform/Tasks.h"
#include "Core/Dictionaries/CzechArchiveItems.h"
#include "support/TestArchives.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <thread>

using namespace Lexiwand;
using Core::Dictionaries::DictionaryEngineService;
using Core::Dictionaries::Import::CustomDictionaryImportService;
using Core::Dictionaries::Import::ImportedDictionaryResult;
using Core::Dictionaries::Import::NoDictionariesInArchiveException;
using Testing::ArchiveFormat;
using Testing::ArchiveItem;

namespace {

// The files of one complete dictionary below the folder given as prefix. An empty prefix puts them
// at the root of the archive.
std::vector<ArchiveItem> Czech(const QString& prefix) { return Testing::CzechArchiveItems(prefix); }

// File name → inode of the files below a folder.
std::map<QString, ino_t> InodesBelow(const QString& folder) {
    // The key is the bare file name, so two files of the same name in different subfolders would
    // share one entry. That is enough for a folder that holds a single dictionary.
    std::map<QString, ino_t> inodes;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        // A file that is gone between the listing and this call is left out of the map.
        if (::stat(QFile::encodeName(path).constData(), &info) == 0) inodes[it.fileName()] = info.st_ino;
    }
    return inodes;
}

// Keeps the order of the parts, so a test decides which dictionary comes first in the archive.
std::vector<ArchiveItem> Join(std::initializer_list<std::vector<ArchiveItem>> parts) {
    std::vector<ArchiveItem> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The members are initialised from top to bottom: the engine needs the path of m_local, and the
// service needs the engine and the path of m_temp. Destruction runs the other way, so the folders
// are deleted after the service and the engine have let go of them.
class DictionaryImportTest : public ::testing::Test {
protected:
    QTemporaryDir m_local;
    QTemporaryDir m_temp;
    QTemporaryDir m_archives;
    std::shared_ptr<DictionaryEngineService> m_engine = std::make_shared<DictionaryEngineService>(m_local.path());
    CustomDictionaryImportService m_service{m_engine, m_temp.path()};

    // The name and the format are independent of each other, so a test can write a 7z archive
    // under a .zip name.
    QString Archive(const QString& name, const std::vector<ArchiveItem>& items,
                    ArchiveFormat format = ArchiveFormat::Zip) {
        const QString path = m_archives.filePath(name);
        Testing::WriteArchive(path, items, format);
        return path;
    }
    // Exceptions of the import come out of this call unchanged, which the tests of whole failures
    // rely on.
    std::vector<ImportedDictionaryResult> Import(const QString& path, CustomDictionaryImportService::Callbacks callbacks = {}) {
        return Platform::RunSync(m_service.ImportFromArchiveAsync(path, std::move(callbacks)));
    }
    QStringList Identifiers(const std::vector<ImportedDictionaryResult>& results) const {
        QStringList ids;
        for (const auto& result : results) ids << result.Metadata.Identifier;
        return ids;
    }
    // A content folder that does not exist gives an empty list as well, so "nothing was imported"
    // can be checked without knowing whether the folder was created.
    QStringList ContentFolders() const {
        return QDir(m_local.filePath(QStringLiteral("content"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    bool ScratchIsEmpty() const { return QDir(m_temp.path()).isEmpty(); }
};

TEST_F(DictionaryImportTest, ZipAnd7zImportIntoDictionariesThatAnswerAfterARestart) {
    // Both passes use the same profile and lead to the same identifier, so the 7z archive is
    // imported over the dictionary that the zip pass left open.
    for (const auto format : {ArchiveFormat::Zip, ArchiveFormat::SevenZip}) {
        SCOPED_TRACE(format == ArchiveFormat::Zip ? "zip" : "7z");
        const QString path = Archive(format == ArchiveFormat::Zip ? QStringLiteral("oxford.zip") : QStringLiteral("oxford.7z"),
                                     Czech(QStringLiteral("Oxford EN-RU (2020)")), format);
        QStringList started;
        std::vector<double> extraction;
        CustomDictionaryImportService::Callbacks callbacks;
        // Identifier and original folder name are joined into one string, so the comparison below
        // checks both and also that the callback came exactly once.
        callbacks.Started = [&](const QString& id, const QString& folder) { started << id + u'|' + folder; };
        callbacks.ExtractionProgress = [&](double value) { extraction.push_back(value); };
        const auto results = Import(path, callbacks);

        ASSERT_EQ(results.size(), 1u);
        const auto& metadata = results[0].Metadata;
        // The blank becomes an underscore, the blank and the opening bracket become two, and the
        // closing bracket at the end leaves nothing, which turns Oxford EN-RU (2020) into
        // Oxford_EN-RU__2020.
        EXPECT_EQ(metadata.Identifier, QStringLiteral("custom_Oxford_EN-RU__2020"));
        EXPECT_EQ(started, QStringList{QStringLiteral("custom_Oxford_EN-RU__2020|Oxford EN-RU (2020)")});
        // The name comes from the dictionary's own description, not from the folder it was packed
        // in.
        EXPECT_EQ(metadata.Name, QStringLiteral("Slovník cizích slov"));
        EXPECT_EQ(results[0].WordCount, 18259);
        EXPECT_EQ(metadata.LangFromTag, QStringLiteral("und"));
        EXPECT_TRUE(metadata.Description && metadata.Description->contains(QStringLiteral("Stardicter")));
        // The same rounding is applied to the real file size, so comparing the two doubles for
        // equality is exact.
        EXPECT_EQ(metadata.ArchiveSizeMB, CustomDictionaryImportService::BytesToMB(QFileInfo(path).size()));
        EXPECT_GT(metadata.TotalSizeMB, 0.5);
        ASSERT_FALSE(extraction.empty());
        EXPECT_EQ(extraction.back(), 1.0);
        EXPECT_TRUE(m_engine->GetArticle(metadata.Identifier, u"540").has_value());
        EXPECT_TRUE(ScratchIsEmpty());

        // A new engine over the same folder, as after a restart.
        DictionaryEngineService restarted(m_local.path());
        // The new engine has nothing open at first, so the article below can only come from the
        // files the import left on disk.
        Platform::RunSync(restarted.OpenAsync(metadata.Identifier));
        EXPECT_TRUE(restarted.GetArticle(metadata.Identifier, u"540").has_value());
    }
}

TEST_F(DictionaryImportTest, FoldersGetIdentifiersOfTheirOwn) {
    // The root, two "dict" folders at different depths and a name of punctuation only.
    const QString path = Archive(QStringLiteral("my dict.part1.zip"),
                                 Join({Czech({}), Czech(QStringLiteral("dict")), Czech(QStringLiteral("a/b/dict")),
                                       Czech(QStringLiteral("***"))}),
                                 ArchiveFormat::SevenZip);
    const auto results = Import(path);
    QStringList ids = Identifiers(results);
    // The root has no folder name, so the archive name is used: my dict.part1.zip loses its last
    // extension and becomes my_dict_part1. It is taken off the list here because the order of the
    // other three is not fixed.
    EXPECT_EQ(ids.takeFirst(), QStringLiteral("custom_my_dict_part1")) << "the root comes first, named by the archive";
    ids.sort();
    // Both "dict" folders and "***", which has no usable character and falls back to "dict", want
    // the same identifier. The numbers _2 and _3 keep them apart.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("custom_dict"), QStringLiteral("custom_dict_2"), QStringLiteral("custom_dict_3")}));
    EXPECT_EQ(ContentFolders().size(), 4);
    for (const auto& result : results) EXPECT_TRUE(m_engine->IsOpen(result.Metadata.Identifier));
}

TEST_F(DictionaryImportTest, NamesAreMadeSafe) {
    // In the separator case the leading dots and the slash vanish and the backslash becomes an
    // underscore. The long name is cut to 96 characters: at two bytes each in UTF-8 plus the 7 of
    // the prefix that makes 199 bytes, below the usual limit of 255 for a file name, where 300
    // letters would need 600.
    const struct {
        const char* name;
        QString input, expected;
    } cases[] = {
        {"brackets and spaces", QStringLiteral("Oxford EN-RU (2020)"), QStringLiteral("custom_Oxford_EN-RU__2020")},
        {"punctuation only", QStringLiteral("***"), QStringLiteral("custom_dict")},
        {"other scripts are kept", QStringLiteral("日本語 辞書"), QStringLiteral("custom_日本語_辞書")},
        {"separators", QStringLiteral("../x\\y"), QStringLiteral("custom_x_y")},
        {"too long for a file name", QString(300, u'ж'), QStringLiteral("custom_") + QString(96, u'ж')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CustomDictionaryImportService::SanitizeFolderName(c.input), c.expected);
    }
    // The folder and the last extension are dropped, the blank and the remaining dot become
    // underscores, and no prefix is added.
    EXPECT_EQ(CustomDictionaryImportService::BaseNameOf(QStringLiteral("/x/my dict.part1.rar")), QStringLiteral("my_dict_part1"));
    // Exactly 0.125 and 0.375 MB: halves go to the even neighbour.
    EXPECT_EQ(CustomDictionaryImportService::BytesToMB(131'072), 0.12);
    // The two values belong together: rounding halves up would give 0.13 for the first, and
    // cutting off would give 0.37 for the second.
    EXPECT_EQ(CustomDictionaryImportService::BytesToMB(393'216), 0.38);
}

TEST_F(DictionaryImportTest, UnpackedFilesAreMovedIntoPlaceNotCopied) {
    // Scratch and content share a file system here: the files the extractor wrote are the ones that
    // land in content, also for a profile's first dictionary, before any content folder exists.
    for (const bool contentExists : {false, true}) {
        SCOPED_TRACE(contentExists ? "content folder exists" : "fresh profile");
        // Each pass has its own profile, so the first one really starts without a content folder.
        QTemporaryDir local;
        if (contentExists) QDir().mkpath(local.filePath(QStringLiteral("content")));
        auto engine = std::make_shared<DictionaryEngineService>(local.path());
        CustomDictionaryImportService service(engine, m_temp.path());
        // Guards the map in case the progress callback runs on another thread than the test.
        std::mutex mutex;
        std::map<QString, ino_t> unpacked;
        CustomDictionaryImportService::Callbacks callbacks;
        callbacks.ExtractionProgress = [&](double value) {
            // Earlier reports come while files are still being written. At 1.0 all of them are in
            // scratch and have not been moved yet, the one moment at which their inodes can be
            // noted.
            if (value < 1.0) return;
            const std::lock_guard lock(mutex);
            unpacked = InodesBelow(m_temp.path());
        };
        const QString path = Archive(QStringLiteral("czech.zip"), Czech(QStringLiteral("czech")));
        ASSERT_EQ(Platform::RunSync(service.ImportFromArchiveAsync(path, callbacks)).size(), 1u);
        const std::lock_guard lock(mutex);
        // With an empty map the loop below would check nothing and still pass.
        ASSERT_FALSE(unpacked.empty());
        const auto placed = InodesBelow(local.filePath(QStringLiteral("content/custom_czech")));
        // A rename within one file system keeps the inode, while a copy gets a new one. Only the
        // unpacked files are compared, so additional files in the placed folder do no harm.
        for (const auto& [name, inode] : unpacked) {
            SCOPED_TRACE(name.toStdString());
            // Stops here if the file is absent, because at() would throw for it.
            ASSERT_TRUE(placed.count(name));
            EXPECT_EQ(placed.at(name), inode);
        }
        EXPECT_TRUE(engine->GetArticle(QStringLiteral("custom_czech"), u"540").has_value());
    }
}

TEST_F(DictionaryImportTest, ReimportReplacesTheFolderAndReopens) {
    const QString path = Archive(QStringLiteral("czech.zip"), Czech(QStringLiteral("czech")));
    ASSERT_EQ(Import(path).size(), 1u);
    const QString folder = m_local.filePath(QStringLiteral("content/custom_czech"));
    // A file that is not in the archive. It would survive if the second import merely wrote over
    // the folder instead of replacing it.
    QFile stale(folder + QStringLiteral("/stale.txt"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    const auto again = Import(path);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/stale.txt")));
    // The first import left the dictionary open, so the engine has to let go of the old files and
    // open the new ones under the same identifier.
    EXPECT_TRUE(m_engine->GetArticle(QStringLiteral("custom_czech"), u"540").has_value());
}

TEST_F(DictionaryImportTest, WholeImportFailuresLeaveNothingBehind) {
    const QString empty = Archive(QStringLiteral("notes.zip"), {{QStringLiteral("readme.txt"), QByteArray("no dictionary")}});
    EXPECT_THROW(Import(empty), NoDictionariesInArchiveException);

    // A good dictionary comes before the entry that climbs out, yet it must not be imported
    // either: the check of the content folder at the end covers it too.
    const QString hostile = Archive(QStringLiteral("hostile.zip"),
                                    Join({Czech(QStringLiteral("ok")), {{QStringLiteral("../../evil.txt"), QByteArray("x")}}}));
    // Caught by hand because the message is compared as well. If nothing is thrown, the line after
    // the import marks the failure.
    try {
        Import(hostile);
        ADD_FAILURE() << "the escape was not stopped";
    } catch (const Platform::IoError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Archive entry escapes the destination folder: ../../evil.txt"));
    }
    // From an unpacking folder directly inside m_temp, ../../evil.txt would end up next to m_temp
    // itself, which is the place looked at here.
    EXPECT_FALSE(QFile::exists(m_temp.filePath(QStringLiteral("../evil.txt"))));

    // libarchive's RAR5 set: complete it holds no dictionary; without its last volume it names it.
    const QString shared = Testing::SharedTestDataPath(QStringLiteral("archives"));
    EXPECT_THROW(Import(shared + QStringLiteral("/test_read_format_rar5_multiarchive.part01.rar")),
                 NoDictionariesInArchiveException);
    QTemporaryDir partial;
    // Copies volumes 1 to 7, so only the eighth and last is missing.
    for (int i = 1; i <= 7; ++i) {
        const QString name = QStringLiteral("test_read_format_rar5_multiarchive.part0%1.rar").arg(i);
        QFile::copy(shared + u'/' + name, partial.filePath(name));
    }
    try {
        // Starts from a volume in the middle. The import has to look at the whole set and name
        // part08 as missing, whichever volume it was given.
        Import(partial.filePath(QStringLiteral("test_read_format_rar5_multiarchive.part03.rar")));
        ADD_FAILURE() << "the missing volume was not noticed";
    } catch (const Helpers::Archives::IncompleteArchiveSetException& error) {
        EXPECT_EQ(error.MissingVolume(), QStringLiteral("test_read_format_rar5_multiarchive.part08.rar"));
    }

    QFile damaged(m_archives.filePath(QStringLiteral("damaged.7z")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The signature of a 7z file followed by filler, so the format is recognised but the archive
    // cannot be read. The length is given explicitly so that exactly the six bytes are taken.
    damaged.write(QByteArray("7z\xBC\xAF\x27\x1C", 6) + QByteArray(100, 'x'));
    damaged.close();
    EXPECT_THROW(Import(damaged.fileName()), Helpers::Archives::UnreadableArchiveException);

    // Checked once at the end for all the failed imports above: none of them may leave a
    // dictionary folder or unpacked files.
    EXPECT_TRUE(ContentFolders().isEmpty());
    EXPECT_TRUE(ScratchIsEmpty());
}

TEST_F(DictionaryImportTest, ADictionaryThatCannotBePutInPlaceIsReportedAndTheOthersGoOn) {
    // A file where the first dictionary's folder should go cannot be replaced by a folder.
    QDir().mkpath(m_local.filePath(QStringLiteral("content")));
    QFile blocker(m_local.filePath(QStringLiteral("content/custom_broken")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = Archive(QStringLiteral("mixed.zip"), Join({Czech(QStringLiteral("broken")), Czech(QStringLiteral("good"))}));
    QStringList failed;
    CustomDictionaryImportService::Callbacks callbacks;
    // The message goes to the user, so it must not be empty. Its wording is left open here.
    callbacks.Failed = [&](const QString& id, const QString& message) {
        EXPECT_FALSE(message.isEmpty());
        failed << id;
    };
    // Returns normally although one dictionary failed: the result holds only what was imported,
    // and the failure is known through the callback alone.
    const auto results = Import(path, callbacks);
    EXPECT_EQ(Identifiers(results), QStringList{QStringLiteral("custom_good")});
    EXPECT_EQ(failed, QStringList{QStringLiteral("custom_broken")});
}

TEST_F(DictionaryImportTest, ImportsFromAPoolThreadAndAPlainThread) {
    const QString path = Archive(QStringLiteral("czech.zip"), Czech(QStringLiteral("czech")));
    std::vector<ImportedDictionaryResult> fromPlain, fromPool;
    std::thread plain([&] { fromPlain = Platform::RunSync(m_service.ImportFromArchiveAsync(path)); });
    plain.join();
    // Set only after fromPool has been assigned, so once the test sees true, the result is
    // complete and can be read.
    std::atomic<bool> done = false;
    QThreadPool::globalInstance()->start([&] {
        fromPool = Platform::RunSync(m_service.ImportFromArchiveAsync(path));
        done = true;
    });
    ASSERT_TRUE(Testing::WaitUntil([&] { return done.load(); }, 60'000));
    ASSERT_EQ(fromPlain.size(), 1u);
    // The second import replaces the first and reuses its identifier instead of taking a numbered
    // one, so both results are equal in full.
    EXPECT_EQ(fromPlain, fromPool);
}

}  // namespace
