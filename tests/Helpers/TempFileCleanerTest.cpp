/*
 * Runs the temp file sweep on real throwaway folders and checks what is left on disk. Each test
 * fills folders, describes them in SweepOptions and calls TempFileCleaner::Sweep. Without
 * modifiedBefore the sweep takes temp files whatever their age, as at exit; with it, as at
 * start-up, newer files stay and notes about unfinished exports are followed. Ages come from file
 * times set by hand and the time limit from a clock passed in, so no test has to wait.
 */
#include "Helpers/TempFileCleaner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Lexiwand;
using namespace Lexiwand::Helpers;
using namespace std::chrono_literals;

namespace {
// An invalid date, the default, leaves the file with its real time. The flush has to come before
// setFileTime: data still in the buffer would be written at close and move the modification time
// to now.
void Touch(const QString& path, const QDateTime& modified = {}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush();
    if (modified.isValid()) f.setFileTime(modified, QFileDevice::FileModificationTime);
}

// A clock that moves 1 ms every time it is read.
struct TickingClock : Platform::ManualClock {
    // Now is const in the base, so moving the clock needs the cast, and a TickingClock must not
    // itself be a const object. It advances before it reads, so the first reading is already 1 ms
    // on.
    Platform::SteadyTime Now() const override {
        const_cast<TickingClock*>(this)->Advance(1ms);
        return ManualClock::Now();
    }
};

// Both folders vanish with this object, so it must outlive the sweep and the checks. Options
// starts from the defaults each time, and a test adds its age or time limit to its own copy.
struct Folders {
    QTemporaryDir temp, local;
    SweepOptions Options() const {
        SweepOptions options;
        options.temporaryFolder = temp.path();
        options.localFolder = local.path();
        return options;
    }
};
}  // namespace

TEST(TempFileCleaner, DeletesTempFilesOfAnyCaseOnlyInTheFolderItself) {
    Folders f;
    Touch(f.temp.filePath(QStringLiteral("temp_a.jpg")));
    Touch(f.temp.filePath(QStringLiteral("Temp_B.mp3")));
    Touch(f.temp.filePath(QStringLiteral("TEMP_c")));
    // Here the prefix is not at the start of the name, so the file must stay.
    Touch(f.temp.filePath(QStringLiteral("my_temp_d")));
    QDir(f.temp.path()).mkdir(QStringLiteral("sub"));
    Touch(f.temp.filePath(QStringLiteral("sub/temp_e")));
    QDir(f.local.path()).mkpath(QStringLiteral("anki_thumbnails/inner"));
    Touch(f.local.filePath(QStringLiteral("anki_thumbnails/inner/x.png")));

    TempFileCleaner::Sweep(f.Options());
    EXPECT_EQ(QDir(f.temp.path()).entryList(QDir::Files), QStringList{QStringLiteral("my_temp_d")});
    EXPECT_TRUE(QFile::exists(f.temp.filePath(QStringLiteral("sub/temp_e"))));
    EXPECT_FALSE(QDir(f.local.filePath(QStringLiteral("anki_thumbnails"))).exists());
}

TEST(TempFileCleaner, StartUpSweepKeepsFilesNewerThanTheProcess) {
    Folders f;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // The times lie well to either side of the start, 60 seconds before and 5 after, so coarse
    // file times cannot blur the result.
    Touch(f.temp.filePath(QStringLiteral("temp_old")), start.addSecs(-60));
    Touch(f.temp.filePath(QStringLiteral("temp_new")), start.addSecs(5));
    SweepOptions options = f.Options();
    options.modifiedBefore = start;
    TempFileCleaner::Sweep(options);
    EXPECT_EQ(QDir(f.temp.path()).entryList(QDir::Files), QStringList{QStringLiteral("temp_new")});
}

TEST(TempFileCleaner, TimeLimitStopsBeforeTheNextFileAndSparesThumbnails) {
    Folders f;
    for (int i = 0; i < 2000; ++i) Touch(f.temp.filePath(QStringLiteral("temp_%1").arg(i)));
    QDir(f.local.path()).mkdir(QStringLiteral("anki_thumbnails"));
    TickingClock clock;
    SweepOptions options = f.Options();
    // At 1 ms per reading, 500 ms allow about 500 of the 2000 deletions, which leaves about 1500.
    // The bounds of 1400 and 1600 leave room for a few more or fewer readings.
    options.limit = 500ms;
    options.clock = &clock;
    TempFileCleaner::Sweep(options);
    const int left = static_cast<int>(QDir(f.temp.path()).entryList(QDir::Files).size());
    // One clock read per file plus the start: the limit passes after about 500 deletions.
    EXPECT_GT(left, 1400);
    EXPECT_LT(left, 1600);
    // The thumbnails come after the temp files, and a sweep whose time is up does not start on
    // them.
    EXPECT_TRUE(QDir(f.local.filePath(QStringLiteral("anki_thumbnails"))).exists());
}

TEST(TempFileCleaner, MissingFolderIsReportedNotThrown) {
    SweepOptions options;
    options.temporaryFolder = QStringLiteral("/nonexistent/lexiwand-temp");
    options.localFolder = QStringLiteral("/nonexistent/lexiwand-local");
    EXPECT_NO_THROW(TempFileCleaner::Sweep(options));
}

TEST(TempFileCleaner, StartUpSweepRemovesWhatAKilledExportOrSyncLeft) {
    Folders f;
    QTemporaryDir exports;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // An export killed midway: its ".part", the writer's own ".part" of it, and the note.
    const QString part = exports.filePath(QStringLiteral("words.apkg.part"));
    Touch(part);
    Touch(part + QStringLiteral(".part"));
    // The note goes into the temporary folder and leads the sweep to a file in a folder it would
    // not otherwise look at.
    const QString note = TempFileCleaner::RememberPartial(part, f.temp.path());
    ASSERT_FALSE(note.isEmpty());
    {
        // The note was written just now, after start, so it is dated back to look like one from an
        // earlier run. ReadWrite keeps its text; WriteOnly would empty it. The partial files keep
        // their present time and still have to go, so it is not their own age that decides.
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(start.addSecs(-60), QFileDevice::FileModificationTime);
    }
    // An export that finished forgets its note; its file stays.
    const QString done = exports.filePath(QStringLiteral("done.txt.part"));
    Touch(done);
    // With its note gone, nothing points the sweep at this file.
    TempFileCleaner::ForgetPartial(TempFileCleaner::RememberPartial(done, f.temp.path()));
    // A killed sync's package.
    Touch(f.temp.filePath(QStringLiteral("Lexiwand-0123456789abcdef0123456789abcdef.apkg")), start.addSecs(-60));
    Touch(f.temp.filePath(QStringLiteral("Lexiwand-0123456789abcdef0123456789abcdef.apkg.part")), start.addSecs(-60));

    SweepOptions exitSweep = f.Options();
    TempFileCleaner::Sweep(exitSweep);
    EXPECT_TRUE(QFile::exists(part)) << "only the start-up sweep touches notes";

    SweepOptions options = f.Options();
    options.modifiedBefore = start;
    TempFileCleaner::Sweep(options);
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_FALSE(QFile::exists(part + QStringLiteral(".part")));
    EXPECT_TRUE(QFile::exists(done));
    // The note itself must be gone too, as well as both package files, whose names do not begin
    // with "temp_".
    EXPECT_TRUE(QDir(f.temp.path()).entryList(QDir::Files).isEmpty()) << QDir(f.temp.path()).entryList(QDir::Files).join(u' ').toStdString();
}
