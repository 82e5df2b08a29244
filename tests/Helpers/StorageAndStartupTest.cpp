// The storage scan over a folder tree of known sizes (allocated blocks, links not followed) and
// the autostart entry over a private configuration folder.
#include "Helpers/StartupTask.h"
#include "Helpers/StorageUsageScan.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace Lexiwand::Helpers;
using Lexiwand::Platform::CancellationTokenSource;

namespace {

// Files are written in whole blocks, so their length equals the space they take and every expected
// sum is a small multiple of this.
constexpr int64_t kBlock = 4096;

// Writes `blocks` full 4 KiB blocks of data: ext4 allocates exactly that.
void WriteFile(const QString& path, int blocks) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(QByteArray(blocks * kBlock, 'x'));
}

// The space a folder entry takes itself (its own blocks count as part of its parent's tree).
int64_t FolderBlocks(const QString&) { return kBlock; }

// A category the scan left out stays out of the map: count() then gives 0 and at() throws, which
// fails the test. If a category came twice, the later entry would win.
std::map<StorageCategory, int64_t> AsMap(const std::vector<StorageUsageEntry>& entries) {
    std::map<StorageCategory, int64_t> map;
    for (const auto& entry : entries) map[entry.Category] = entry.Bytes;
    return map;
}

// Members are built in the order they are declared: the paths need the root folder, and the scan
// needs the paths. None of the three folders exists until a test creates it.
class StorageUsageScanTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString local = root.filePath(QStringLiteral("local"));
    QString temp = root.filePath(QStringLiteral("temp"));
    QString installed = root.filePath(QStringLiteral("installed"));
    StorageUsageScan scan{local, temp, installed};
};

// These four categories are listed in this order even with nothing in them, while others appear
// only once they hold data. The temporary and installed folders do not exist here and count as
// zero instead of failing. The local folder's own block is not counted either.
TEST_F(StorageUsageScanTest, FirstStartHasTheFixedCategoriesAtZero) {
    QDir().mkpath(local);
    const auto entries = scan.Measure();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (StorageUsageEntry{StorageCategory::OfflineDictionaries, 0}));
    EXPECT_EQ(entries[1], (StorageUsageEntry{StorageCategory::App, 0}));
    EXPECT_EQ(entries[2], (StorageUsageEntry{StorageCategory::Screenshots, 0}));
    EXPECT_EQ(entries[3], (StorageUsageEntry{StorageCategory::Temporary, 0}));
    EXPECT_EQ(entries[3].ToString(), QStringLiteral("StorageUsageEntry { Category = Temporary, Bytes = 0 }"));
}

// Sizes are allocated blocks. A subfolder adds its own block, but the folder where a count starts
// does not, which is why some sums below have a folder part and others have none.
TEST_F(StorageUsageScanTest, EachFolderCountsInItsCategory) {
    WriteFile(local + QStringLiteral("/models/translategemma-4b/cpu/model.onnx"), 8);
    WriteFile(local + QStringLiteral("/models/translategemma-4b/gpu/model.onnx"), 2);
    WriteFile(local + QStringLiteral("/models/sudachi/system.dic"), 5);
    WriteFile(local + QStringLiteral("/models/chinese/dict.txt"), 1);
    WriteFile(local + QStringLiteral("/content/cedict/cedict.u8"), 7);
    WriteFile(local + QStringLiteral("/portable/x/a.dsl"), 1);
    WriteFile(local + QStringLiteral("/anki_crops/a.jpg"), 1);
    WriteFile(local + QStringLiteral("/resources/JPG/b.jpg"), 2);
    WriteFile(local + QStringLiteral("/resources/mp3/c.mp3"), 3);
    WriteFile(local + QStringLiteral("/resources/tmp/d.bin"), 1);
    WriteFile(local + QStringLiteral("/words.db"), 6);
    WriteFile(local + QStringLiteral("/Settings/ApplicationSettings.json"), 1);
    WriteFile(local + QStringLiteral("/EBWebView/cache"), 1);
    WriteFile(temp + QStringLiteral("/temp_1.mp3"), 2);
    WriteFile(installed + QStringLiteral("/bin/lexiwand"), 4);
    // A sparse file takes no blocks, whatever its length.
    QFile sparse(local + QStringLiteral("/content/sparse.bin"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(64 * 1024 * 1024));
    sparse.close();

    const auto sums = AsMap(scan.Measure());
    const int64_t dir = FolderBlocks(local);
    // 8 + 2 blocks of files, plus the cpu and gpu folders. The model's own folder is where the
    // count starts and is left out.
    EXPECT_EQ(sums.at(StorageCategory::TranslationModel), 10 * kBlock + 2 * dir);
    // sudachi 5 + chinese 1. Both files lie directly in the folder being counted, so no folder
    // block is added.
    EXPECT_EQ(sums.at(StorageCategory::LanguagePacks), 6 * kBlock);
    // cedict 7 + portable 1, plus the folders cedict and x below the two starting points.
    EXPECT_EQ(sums.at(StorageCategory::OfflineDictionaries), 8 * kBlock + 2 * dir);
    EXPECT_EQ(sums.at(StorageCategory::App), 4 * kBlock + dir);
    // anki_crops 1 + resources/JPG 2: one category can collect from several places.
    EXPECT_EQ(sums.at(StorageCategory::Screenshots), 3 * kBlock);
    EXPECT_EQ(sums.at(StorageCategory::Audio), 3 * kBlock);
    // 2 from the temporary folder and 1 from EBWebView, which lies in the local folder but counts
    // as temporary.
    EXPECT_EQ(sums.at(StorageCategory::Temporary), 3 * kBlock);
    // The "tmp" media folder, the database and the settings folder.
    EXPECT_EQ(sums.at(StorageCategory::Other), 8 * kBlock);
}

// Following the loop would never end, and following the outside links would add 50 blocks that are
// not the program's. Only a.dsl and the folder "real" are counted.
TEST_F(StorageUsageScanTest, LinksAreNeverFollowed) {
    WriteFile(local + QStringLiteral("/content/real/a.dsl"), 3);
    WriteFile(root.filePath(QStringLiteral("elsewhere/big.bin")), 50);
    // A loop back to the top and a link to a large folder outside.
    ASSERT_TRUE(QFile::link(local, local + QStringLiteral("/content/real/loop")));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere")), local + QStringLiteral("/content/outside")));
    // This link takes the place of the models folder itself, so a known top-level name must be
    // checked for being a link too. No language pack entry may come from it.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere")), local + QStringLiteral("/models")));

    const auto sums = AsMap(scan.Measure());
    EXPECT_EQ(sums.at(StorageCategory::OfflineDictionaries), 3 * kBlock + FolderBlocks(local));
    EXPECT_EQ(sums.count(StorageCategory::LanguagePacks), 0u);
    // A link given as the starting point counts as nothing as well.
    EXPECT_EQ(StorageUsageScan::TreeSize(local + QStringLiteral("/content/outside")), 0);
}

// File names differ by case here, so "Models" has to be matched ignoring case. It must also be
// kept out of the unknown names, or the same 2 blocks would show up again under Other.
TEST_F(StorageUsageScanTest, KnownNamesIgnoreCaseAndAreCountedOnce) {
    WriteFile(local + QStringLiteral("/Models/sudachi/system.dic"), 2);
    const auto sums = AsMap(scan.Measure());
    EXPECT_EQ(sums.at(StorageCategory::LanguagePacks), 2 * kBlock);
    EXPECT_EQ(sums.count(StorageCategory::Other), 0u);
}

TEST_F(StorageUsageScanTest, CancellationStopsTheWalk) {
    for (int index = 0; index < 1100; ++index) {
        QFile file(installed + QStringLiteral("/f%1").arg(index));
        QDir().mkpath(installed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The token is cancelled before the scan starts, so the call must end with the exception and
    // not with sums of a part of the tree.
    CancellationTokenSource source;
    source.Cancel();
    EXPECT_THROW(scan.Measure(source.Token()), Lexiwand::Platform::OperationCanceled);
}

// The folder name under resources is the extension. It is matched ignoring case, and an unknown or
// empty one goes to Other, so no file is lost from the total.
TEST(StorageMediaCategoryTest, ResourceFoldersByExtension) {
    const struct {
        const char* name;
        StorageCategory expected;
    } cases[] = {{"jpg", StorageCategory::Screenshots}, {"JPG", StorageCategory::Screenshots}, {"webp", StorageCategory::Screenshots},
                 {"opus", StorageCategory::Audio},      {"M4A", StorageCategory::Audio},       {"tmp", StorageCategory::Other},
                 {"", StorageCategory::Other}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StorageUsageScan::MediaCategory(QString::fromLatin1(c.name)), c.expected);
    }
}

// The entry path has to be declared before the task that is built from it. The program path has a
// space on purpose: it only works in the entry when quoted.
class StartupTaskTest : public ::testing::Test {
protected:
    QTemporaryDir config;
    QString entry = config.filePath(QStringLiteral("autostart/lexiwand.desktop"));
    StartupTask task{entry, QStringLiteral("/opt/Lexi wand/bin/lexiwand")};

    // Puts a text of the test's choice in place of the entry without going through Enable, as
    // another program could.
    void WriteEntry(const QByteArray& text) {
        QDir().mkpath(QFileInfo(entry).absolutePath());
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

TEST_F(StartupTaskTest, EnableWritesTheEntryAndDisableRemovesIt) {
    EXPECT_EQ(task.State(), StartupTaskState::Disabled);
    task.Enable();
    EXPECT_EQ(task.State(), StartupTaskState::Enabled);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // Only the path is inside the quotes; the argument stays outside, or it would become part of
    // the program name. The line breaks at both ends make sure the whole line matches.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/Lexi wand/bin/lexiwand\" --autostart\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nX-GNOME-Autostart-enabled=true\n")));
    task.Disable();
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_EQ(task.State(), StartupTaskState::Disabled);
    task.Disable();  // nothing to remove
}

// Run from the build tree, the entry starts the installed program when there is one; any other
// copy starts itself.
TEST_F(StartupTaskTest, EntryStartsTheInstalledProgramRatherThanTheBuildTrees) {
    QTemporaryDir root;
    // Creates an empty file, since only its path and its executable bit matter. A failed opening
    // is reported with EXPECT because ASSERT cannot be used in a function that returns a value.
    const auto program = [&](const char* relative, QFile::Permissions permissions) {
        const QString path = root.filePath(QString::fromLatin1(relative));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        file.setPermissions(permissions);
        return path;
    };
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString built = program("build/lexiwand", executable);
    const QString installed = program("usr/local/bin/lexiwand", executable);
    const QString copy = program("opt/lexiwand/bin/lexiwand", executable);
    const QString notExecutable = program("usr/bin/lexiwand", QFile::ReadOwner | QFile::WriteOwner);
    QFile::link(built, root.filePath(QStringLiteral("linked-build")));
    const QString linkedBuilt = root.filePath(QStringLiteral("linked-build"));
    const QString missing = root.filePath(QStringLiteral("nowhere/bin/lexiwand"));
    // The installed program is chosen only if the running one is the build tree's, compared with
    // links resolved, and the installed file exists and is executable. In all other cases the
    // running path comes back unchanged: "copy" stays "copy" even with an installed program
    // present.
    const struct {
        const char* name;
        QString running, installed, expected;
    } cases[] = {
        {"build tree, installed program present", built, installed, installed},
        {"build tree reached through a link", linkedBuilt, installed, installed},
        {"build tree, nothing installed", built, missing, built},
        {"build tree, installed file not executable", built, notExecutable, built},
        {"an installed copy starts itself", copy, installed, copy},
        {"the installed program starts itself", installed, installed, installed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartupTask::ProgramToStart(c.running, built, c.installed), c.expected);
    }
    // Written into the entry as the program to start.
    StartupTask fromBuild{entry, StartupTask::ProgramToStart(built, built, installed)};
    // This path has no quotes in the entry, unlike the one with a space above.
    EXPECT_TRUE(fromBuild.EntryText().contains(QStringLiteral("\nExec=") + installed + QStringLiteral(" --autostart\n")));
}

// Either key in the main group is enough to switch the entry off. The same key in a later group
// belongs to that group's action and must not count, so the parser has to follow the group
// headers.
TEST_F(StartupTaskTest, HiddenOrSwitchedOffEntriesAreOff) {
    const struct {
        const char* name;
        QByteArray text;
        StartupTaskState expected;
    } cases[] = {
        {"plain", "[Desktop Entry]\nType=Application\nExec=lexiwand --autostart\n", StartupTaskState::Enabled},
        {"hidden", "[Desktop Entry]\nExec=lexiwand --autostart\nHidden=true\n", StartupTaskState::Disabled},
        {"gnome off", "[Desktop Entry]\nExec=lexiwand\nX-GNOME-Autostart-enabled=false\n", StartupTaskState::Disabled},
        {"hidden in another group", "[Desktop Entry]\nExec=lexiwand\n[Desktop Action x]\nHidden=true\n", StartupTaskState::Enabled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteEntry(c.text);
        // The state is read from the file each time; the same task object sees each new text.
        EXPECT_EQ(task.State(), c.expected);
    }
    // Switching a hidden entry on replaces it.
    WriteEntry("[Desktop Entry]\nHidden=true\n");
    // The old text has to be replaced as a whole. If Hidden=true were left in, the entry would
    // still be off after enabling.
    task.Enable();
    EXPECT_EQ(task.State(), StartupTaskState::Enabled);
}

TEST_F(StartupTaskTest, AnUnwritableFolderFailsClearly) {
    // A file where the autostart folder should be: mkpath fails, also for root.
    QFile blocker(config.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failure must reach the caller, who would otherwise believe that autostart is on. Asking
    // for the state afterwards does not throw.
    EXPECT_THROW(task.Enable(), Lexiwand::Platform::IoError);
    EXPECT_EQ(task.State(), StartupTaskState::Disabled);
}

// Needs XDG_CONFIG_HOME to be set for the test run; the expected path is built straight from it.
TEST(StartupTaskPathTest, FollowsXdgConfigHome) {
    EXPECT_EQ(StartupTask::DefaultEntryPath(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/lexiwand.desktop"));
}

}  // namespace
