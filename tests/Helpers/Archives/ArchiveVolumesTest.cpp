/*
 * Checks how the names of RAR volumes follow one another, how a whole set is found from one member
 * and how a missing member is named. Resolve turns a single path into the ordered list of volumes,
 * HasMoreVolumes looks at the last of them, EnsureComplete throws when the set stops short, and
 * the complete list goes to ArchiveExtractor::Extract. The table kSets drives two of the tests
 * over real sample archives; the others work on bare names or on empty files.
 */
#include "Helpers/Archives/ArchiveErrors.h"
#include "Helpers/Archives/ArchiveExtractor.h"
#include "Helpers/Archives/ArchiveVolumes.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Lexiwand;
using Helpers::Archives::ArchiveExtractor;
using Helpers::Archives::IncompleteArchiveSetException;
namespace ArchiveVolumes = Helpers::Archives::ArchiveVolumes;

namespace {

QString Shared(const QString& name) { return Testing::SharedTestDataPath(QStringLiteral("archives/") + name); }

// One sample set: stem is the name before ".part", count the number of volumes, width the
// zero-padded digits of the part number, and unpacks whether extraction is expected to succeed.
struct VolumeSet {
    const char* stem;
    int count;
    int width;
    bool unpacks;
};
// libarchive's own multi-volume test sets: RAR5, and RAR4 with 4-digit part numbers.
const VolumeSet kSets[] = {
    {"test_read_format_rar5_multiarchive", 8, 2, true},
    // Its PPMd data fails libarchive 3.6's CRC check (the upstream test reads headers only): it must
    // surface as an unreadable archive, not as a crash or a half-written success.
    {"test_read_format_rar_multivolume", 4, 4, false},
    {"test_rar_multivolume_single_file", 3, 1, true},
    {"test_rar_multivolume_uncompressed_files", 10, 2, true},
};

// Part numbers start at 1. With width 4, number 2 of the second set becomes
// "test_read_format_rar_multivolume.part0002.rar".
QString VolumeName(const VolumeSet& set, int number) {
    return ArchiveVolumes::PartVolumeName(QString::fromLatin1(set.stem), number, set.width);
}

// Drops the folders but keeps the order, so a comparison also checks that the volumes come in
// reading order.
QStringList Names(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) names << QFileInfo(path).fileName();
    return names;
}

TEST(ArchiveVolumesTest, NamesTheVolumeAfter) {
    // The successor is a bare file name without the folder. Part names come back in lower case, as
    // "x.PART03.RAR" gives "x.part04.rar", while the old style keeps its case, as "BOOK.R41" gives
    // "BOOK.R42". After 99 the letter moves on, from r99 to s00, and z99 has no successor.
    const struct {
        const char* name;
        QString volume;
        std::optional<QString> expected;
    } cases[] = {
        {"part keeps its width", QStringLiteral("x.part001.rar"), QStringLiteral("x.part002.rar")},
        {"part grows past its width", QStringLiteral("x.part9.rar"), QStringLiteral("x.part10.rar")},
        {"part with a folder", QStringLiteral("/a/b/x.PART03.RAR"), QStringLiteral("x.part04.rar")},
        {"legacy", QStringLiteral("x.r07"), QStringLiteral("x.r08")},
        {"legacy rolls over", QStringLiteral("book.r99"), QStringLiteral("book.s00")},
        {"legacy upper case", QStringLiteral("BOOK.R41"), QStringLiteral("BOOK.R42")},
        {"first of legacy", QStringLiteral("x.rar"), QStringLiteral("x.r00")},
        {"first upper case", QStringLiteral("x.RAR"), QStringLiteral("x.r00")},
        {"zip", QStringLiteral("x.zip"), std::nullopt},
        {"legacy ends at z99", QStringLiteral("x.z99"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArchiveVolumes::NameVolumeAfter(c.volume), c.expected);
    }
    EXPECT_EQ(ArchiveVolumes::PartVolumeName(QStringLiteral("my dict"), 3, 3), QStringLiteral("my dict.part003.rar"));
}

TEST(ArchiveVolumesTest, ResolvesCompleteSetsFromAnyVolumeAndUnpacksThem) {
    for (const auto& set : kSets) {
        SCOPED_TRACE(set.stem);
        QStringList expected;
        for (int i = 1; i <= set.count; ++i) expected << VolumeName(set, i);
        EXPECT_EQ(Names(ArchiveVolumes::Resolve(Shared(VolumeName(set, 1)))), expected);
        // Starting from the last volume, or from the second as below, must give the same full list
        // as starting from the first: Resolve goes back to the beginning of the set instead of
        // listing only from the given file onwards.
        EXPECT_EQ(Names(ArchiveVolumes::Resolve(Shared(VolumeName(set, set.count)))), expected);
        const QStringList volumes = ArchiveVolumes::Resolve(Shared(VolumeName(set, 2)));
        EXPECT_FALSE(ArchiveVolumes::HasMoreVolumes(volumes.back()));
        EXPECT_NO_THROW(ArchiveVolumes::EnsureComplete(volumes));

        QTemporaryDir out;
        if (!set.unpacks) {
            // Even for this set the volumes are found and pass EnsureComplete; the failure belongs
            // to unpacking alone.
            EXPECT_THROW(ArchiveExtractor::Extract(volumes, out.path()), Helpers::Archives::UnreadableArchiveException);
            continue;
        }
        const auto result = ArchiveExtractor::Extract(volumes, out.path());
        EXPECT_GT(result.FilesWritten, 0u);
        EXPECT_GT(result.BytesWritten, 0u);
    }
}

TEST(ArchiveVolumesTest, EachSetMinusAVolumeNamesTheMissingOne) {
    for (const auto& set : kSets) {
        SCOPED_TRACE(set.stem);
        QTemporaryDir withoutLast;
        QTemporaryDir withoutFirst;
        // One pass fills both folders. For a set of three, withoutLast receives volumes 1 and 2
        // and withoutFirst receives 2 and 3.
        for (int i = 1; i <= set.count; ++i) {
            if (i < set.count) QFile::copy(Shared(VolumeName(set, i)), withoutLast.filePath(VolumeName(set, i)));
            if (i > 1) QFile::copy(Shared(VolumeName(set, i)), withoutFirst.filePath(VolumeName(set, i)));
        }
        const QStringList volumes = ArchiveVolumes::Resolve(withoutLast.filePath(VolumeName(set, 1)));
        EXPECT_EQ(volumes.size(), set.count - 1);
        // A missing tail does not make Resolve throw: it returns the volumes present, and the last
        // of them says that more should follow. EnsureComplete turns that into the exception, with
        // the next name in line as the missing one.
        EXPECT_TRUE(ArchiveVolumes::HasMoreVolumes(volumes.back()));
        try {
            ArchiveVolumes::EnsureComplete(volumes);
            ADD_FAILURE() << "the set was taken as complete";
        } catch (const IncompleteArchiveSetException& error) {
            EXPECT_EQ(error.MissingVolume(), VolumeName(set, set.count));
            EXPECT_TRUE(error.Message().contains(VolumeName(set, set.count)));
        }

        try {
            // A missing first volume is different: Resolve itself throws, since there is no start
            // from which to list the set.
            ArchiveVolumes::Resolve(withoutFirst.filePath(VolumeName(set, 2)));
            ADD_FAILURE() << "the missing first volume was not noticed";
        } catch (const IncompleteArchiveSetException& error) {
            EXPECT_EQ(error.MissingVolume(), VolumeName(set, 1));
        }
    }
}

TEST(ArchiveVolumesTest, LegacyNamesAreFollowedAndOtherArchivesAreSetsOfOne) {
    QTemporaryDir temp;
    // Opening for writing is enough to create each file, and the temporary QFile closes it again.
    // Being empty, the files can be grouped by name only; "other.z00" is there to show that a ZIP
    // does not pull in a neighbour with a volume-like name.
    for (const char* name : {"book.rar", "book.r00", "book.r01", "other.zip", "other.z00"})
        QFile(temp.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    EXPECT_EQ(Names(ArchiveVolumes::Resolve(temp.filePath(QStringLiteral("book.rar")))),
              (QStringList{QStringLiteral("book.rar"), QStringLiteral("book.r00"), QStringLiteral("book.r01")}));
    EXPECT_EQ(Names(ArchiveVolumes::Resolve(temp.filePath(QStringLiteral("other.zip")))),
              QStringList{QStringLiteral("other.zip")});
    // Files that are no RAR volume never count as incomplete.
    EXPECT_FALSE(ArchiveVolumes::HasMoreVolumes(temp.filePath(QStringLiteral("book.rar"))));
    // An absent file answers false instead of throwing. The empty book.rar above also answers
    // false although book.r00 lies next to it, so neighbouring names do not decide.
    EXPECT_FALSE(ArchiveVolumes::HasMoreVolumes(temp.filePath(QStringLiteral("absent.rar"))));
}

}  // namespace
