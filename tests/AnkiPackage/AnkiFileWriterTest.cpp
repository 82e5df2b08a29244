/*
 * Writes packages to a file or a stream and reads them back to check entry names, order, contents
 * and time stamps, the progress reports, and what is left behind when a write fails or is
 * cancelled. The fixture holds a one-note collection, a temporary folder for sources and target,
 * and a list of the shared temporary folder's files taken before the test. Some tests also run a
 * separate checker on the result, and one feeds it a broken package to show that it does reject.
 */
#include "AnkiPackage/AnkiFileWriter.h"
#include "AnkiPackage/ZipArchiveWriter.h"
#include "AnkiPackageSample.h"
#include "Helpers/PackageHelper.h"
#include "PackageTestSupport.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace Lexiwand;
using namespace Lexiwand::AnkiPackage;
using Testing::EntryNames;
using Testing::FilesIn;
using Testing::ReadZip;

namespace {

class AnkiFileWriterTest : public ::testing::Test {
protected:
    AnkiFileWriterTest() {
        collection.AddNoteType(AnkiNoteType(7, QStringLiteral("Basic"),
                                            {AnkiCardType{QStringLiteral("Card 1"), 0, QStringLiteral("{{Front}}"),
                                                          QStringLiteral("{{Back}}")}},
                                            {QStringLiteral("Front"), QStringLiteral("Back")}));
        collection.CreateNote(QStringLiteral("g"), 1, 1, 7, {QStringLiteral("cat"), QStringLiteral("<img src=\"m0.jpg\">")});
        // A baseline rather than an assumed empty folder: files that were there before the test do
        // not count as leftovers.
        temporaryBefore = FilesIn(Helpers::PackageHelper::TemporaryFolderPath());
    }

    // A media file "m<i>.jpg" holding `content`.
    QString MediaFile(int i, const QByteArray& content) {
        // The name on disk differs from the one registered in the collection, so a package that
        // took names from the path would not match.
        const QString path = folder.filePath(QStringLiteral("source_%1.jpg").arg(i));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // Adds "m0.jpg" ... with 1000 + i incompressible bytes each (kept in `contents`).
    void AddMedia(int count) {
        for (int i = 0; i < count; ++i) {
            QByteArray content(1000 + i, Qt::Uninitialized);
            // Seeded by index, so the bytes are the same on each run; being random, they do not
            // shrink in the archive, which the size checks on the stream depend on.
            QRandomGenerator random(static_cast<quint32>(i + 1));
            for (char& c : content) c = static_cast<char>(random.bounded(256));
            contents.push_back(content);
            collection.AddMedia(QStringLiteral("m%1.jpg").arg(i), MediaFile(i, content));
        }
    }
    void Write(Platform::CancellationToken token = {}, PackageProgress progress = {}) {
        Platform::RunSync(AnkiFileWriter::WriteToFileAsync(package, collection, token, std::move(progress)));
    }
    // Neither the package's ".part" sibling nor a temporary file of the write remains.
    void ExpectNoLeftovers() {
        EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral(".part")));
        EXPECT_EQ(FilesIn(Helpers::PackageHelper::TemporaryFolderPath()), temporaryBefore);
    }

    QTemporaryDir folder;
    // Uses folder, so it has to stay declared after it.
    QString package = folder.filePath(QStringLiteral("out.apkg"));
    Platform::ManualClock clock;
    AnkiCollection collection{clock};
    QStringList temporaryBefore;
    std::vector<QByteArray> contents;
};

TEST_F(AnkiFileWriterTest, WithoutMediaTheArchiveHoldsTwoEntries) {
    Write();
    const auto entries = ReadZip(package);
    EXPECT_EQ(EntryNames(entries), (QStringList{QStringLiteral("collection.anki21"), QStringLiteral("media")}));
    ASSERT_EQ(entries.size(), 2u);
    // The note's field mentions m0.jpg, but no media is registered; the map is still written, as
    // an empty object.
    EXPECT_EQ(entries[1].data, "{}");
    ExpectNoLeftovers();
}

TEST_F(AnkiFileWriterTest, MediaEntriesFollowInsertionOrder) {
    AddMedia(3);
    // The name is already registered, so this second path is ignored and no fourth media entry
    // appears.
    collection.AddMedia(QStringLiteral("m1.jpg"), MediaFile(9, "second path of m1"));
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
    QFile first(collection.Media().Find(QStringLiteral("m0.jpg"))->FilePath);
    // setFileTime needs an open file; the time set here must come back as the entry's modification
    // time.
    ASSERT_TRUE(first.open(QIODevice::ReadWrite) && first.setFileTime(modified, QFileDevice::FileModificationTime));
    first.close();
    Write();

    const auto entries = ReadZip(package);
    EXPECT_EQ(EntryNames(entries), (QStringList{QStringLiteral("collection.anki21"), QStringLiteral("0"), QStringLiteral("1"),
                                                QStringLiteral("2"), QStringLiteral("media")}));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[1].data, contents[0]);
    EXPECT_EQ(entries[1].modified, 1600000000);
    EXPECT_EQ(entries[2].data, contents[1]);  // the first path given for m1.jpg
    // Media are stored under their ids, and this map leads back from id to name.
    EXPECT_EQ(entries[4].data, R"({"0":"m0.jpg","1":"m1.jpg","2":"m2.jpg"})");
    EXPECT_EQ(Testing::RunChecker(package).exitCode, 0);
    ExpectNoLeftovers();
}

TEST_F(AnkiFileWriterTest, ProgressCountsEachMediaFileBeforeItIsAdded) {
    AddMedia(5);
    QBuffer stream;
    ASSERT_TRUE(stream.open(QIODevice::WriteOnly));
    std::vector<int> counts;
    std::vector<qint64> sizes;
    Platform::RunSync(AnkiFileWriter::WriteToStreamAsync(stream, collection, {}, [&](int count) {
        counts.push_back(count);
        sizes.push_back(stream.size());
    }));
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5}));
    // The caller's stream stays open, and each report came before that file's bytes were written.
    EXPECT_TRUE(stream.isOpen());
    // Between two reports lies the earlier file with its zip header: file 0 has 1000 bytes, so the
    // first step must exceed 1000. After the last report come file 4 with 1004 bytes and the rest
    // of the archive.
    for (size_t i = 1; i < sizes.size(); ++i) EXPECT_GT(sizes[i] - sizes[i - 1], 1000);
    EXPECT_GT(stream.size() - sizes.back(), 1004);
}

TEST_F(AnkiFileWriterTest, CancellationDuringMediaLeavesNothingAndKeepsTheOldPackage) {
    AddMedia(5);
    QFile old(package);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Stands for a package from an earlier write, whose content a cancelled one must leave as it
    // was.
    old.write("previous package");
    old.close();

    Platform::CancellationTokenSource source;
    std::vector<int> counts;
    EXPECT_THROW(Write(source.Token(),
                       [&](int count) {
                           counts.push_back(count);
                           if (count == 2) source.Cancel();  // while the second file is being added
                       }),
                 Platform::OperationCanceled);
    // A third report would mean that writing went on to the next file after the cancellation.
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
    QFile kept(package);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "previous package");
    ExpectNoLeftovers();
}

TEST_F(AnkiFileWriterTest, MissingMediaFileFailsCleanly) {
    AddMedia(2);
    // Registering a file that does not exist is accepted, so the failure comes during the write,
    // with two media files ahead of it.
    collection.AddMedia(QStringLiteral("gone.jpg"), folder.filePath(QStringLiteral("gone.jpg")));
    EXPECT_THROW(Write(), Platform::FileNotFound);
    EXPECT_FALSE(QFileInfo::exists(package));
    ExpectNoLeftovers();
}

TEST_F(AnkiFileWriterTest, UnwritableTargetAndUnconvertibleCollectionFail) {
    package = folder.filePath(QStringLiteral("missing-folder/out.apkg"));
    EXPECT_THROW(Write(), Platform::IoError);
    package = folder.filePath(QStringLiteral("out.apkg"));
    // Has the default deck but no note type or note, which the writer refuses to convert.
    AnkiCollection empty(clock);
    EXPECT_THROW(Platform::RunSync(AnkiFileWriter::WriteToFileAsync(package, empty)), Platform::InvalidOperation);
    EXPECT_FALSE(QFileInfo::exists(package));
    ExpectNoLeftovers();
}

TEST_F(AnkiFileWriterTest, ExistingPackageIsReplacedWhole) {
    QFile old(package);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(1 << 20, 'x'));
    old.close();
    AddMedia(1);
    Write();
    // The old file is 1048576 bytes; writing over it without cutting it off would leave that size.
    EXPECT_LT(QFileInfo(package).size(), 100000);
    EXPECT_EQ(EntryNames(ReadZip(package)),
              (QStringList{QStringLiteral("collection.anki21"), QStringLiteral("0"), QStringLiteral("media")}));
}

TEST_F(AnkiFileWriterTest, SamplePackagePassesTheChecker) {
    Sample::SampleOptions options;
    options.noteCount = 12;
    options.mediaFolder = folder.path();
    options.clock = &clock;
    const auto sample = Sample::BuildSampleCollection(options);
    Platform::RunSync(AnkiFileWriter::WriteToFileAsync(package, *sample.collection));
    const auto result = Testing::RunChecker(
        package, {QStringLiteral("--notes"), QString::number(sample.noteCount), QStringLiteral("--cards"),
                  QString::number(sample.cardCount), QStringLiteral("--decks"), QString::number(sample.deckCount),
                  QStringLiteral("--media"), QString::number(sample.mediaCount)});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_EQ(sample.mediaCount, 12);
    // 6 + 6 + 3 = 15 cards for 12 notes: the two counts differ, so mixing them up cannot pass the
    // checker.
    EXPECT_EQ(sample.cardCount, 12 / 2 + 3 * 2 + 3);
}

TEST_F(AnkiFileWriterTest, CheckerRejectsAMapNamingMissingMedia) {
    Write();
    // Takes a valid collection from a real package, so the media map is the one thing wrong with
    // the new archive.
    const auto entries = ReadZip(package);
    ASSERT_FALSE(entries.empty());
    const QString broken = folder.filePath(QStringLiteral("broken.apkg"));
    {
        // The inner scope closes the file before the checker reads it; archive is declared later
        // and so is destroyed before the file it writes to.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ZipArchiveWriter archive(file);
        archive.AddData(QStringLiteral("collection.anki21"), entries[0].data, QDateTime::currentDateTimeUtc());
        archive.AddData(QStringLiteral("media"), R"({"0":"m0.jpg"})", QDateTime::currentDateTimeUtc());
        archive.Finish();
    }
    const auto result = Testing::RunChecker(broken);
    // If the checker let this pass, its exit code of 0 in the other tests would prove little.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.contains(QStringLiteral("the media map names 1 files but the archive holds 0")))
        << result.output.toStdString();
}

TEST(ZipArchiveWriterTest, AbandonedArchiveIsNoZip) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("abandoned.zip"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ZipArchiveWriter archive(file);
        // Finish is not called, so the central directory that ends a zip is missing and ReadZip
        // finds no entries. The writer's destructor must not add it, or a half-written archive
        // would look complete.
        archive.AddData(QStringLiteral("a"), QByteArray(5000, 'a'), QDateTime::currentDateTimeUtc());
    }
    EXPECT_TRUE(ReadZip(path).empty());
}

}  // namespace
