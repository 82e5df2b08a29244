/*
 * Deletes leftover temporary files and keeps notes about partial files written elsewhere.
 * RememberPartial stores a path in a note before the export, ForgetPartial removes the note
 * afterwards, and a note that outlives its process leads a later start-up sweep to the abandoned
 * file. Both public sweeps run through Sweep and differ in their options: the start-up one spares
 * files as new as this process, the exit one has a time limit and leaves the notes alone.
 */
#include "Helpers/TempFileCleaner.h"

#include "Helpers/PackageHelper.h"
#include "Platform/AlternateSignalStack.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Lexiwand::Helpers {

namespace {
// Taken during static initialisation. If it were read at the first call, files this process had
// already written could look older than the start and be swept.
const QDateTime g_processStart = QDateTime::currentDateTimeUtc();
}

QDateTime TempFileCleaner::ProcessStart() { return g_processStart; }

namespace {
// Sweep finds the notes by this prefix, so RememberPartial must write the same one.
const QString kPartialPrefix = QStringLiteral("partial-");

// Deletes a regular file (never what a link points at); a missing one is no failure.
void UnlinkRegularFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat looks at the link itself, so a symbolic link fails the regular-file test and stays.
    if (::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(native.constData());
}

// The ".part" files a note names, then the note.
void SweepPartial(const QFileInfo& note) {
    // A note that cannot be read, or holds something else, still goes to the unlink at the end, so
    // it is not tried again at every start.
    QFile file(note.absoluteFilePath());
    if (file.open(QIODevice::ReadOnly)) {
        const QString part = QString::fromUtf8(file.read(64 * 1024));
        // Only what this program writes: an absolute ".part" path.
        if (part.endsWith(QStringLiteral(".part")) && QFileInfo(part).isAbsolute()) {
            UnlinkRegularFile(part);
            // For "a.apkg.part" this is "a.apkg.part.part".
            UnlinkRegularFile(part + QStringLiteral(".part"));
        }
        file.close();
    }
    ::unlink(QFile::encodeName(note.absoluteFilePath()).constData());
}
}  // namespace

QString TempFileCleaner::RememberPartial(const QString& partPath, const QString& temporaryFolder) {
    try {
        const QString folder = temporaryFolder.isEmpty() ? PackageHelper::TemporaryFolderPath() : temporaryFolder;
        // Hashing the path gives a valid file name without slashes, and the same path maps to the
        // same note, so repeated exports overwrite it instead of piling up.
        const QString note = QDir(folder).filePath(
            kPartialPrefix + QString::fromLatin1(QCryptographicHash::hash(partPath.toUtf8(), QCryptographicHash::Sha1).toHex()));
        QFile file(note);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(partPath.toUtf8()) < 0)
            return {};
        return note;
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("TempFileCleaner.RememberPartial"));
        return {};
    }
}

void TempFileCleaner::ForgetPartial(const QString& note) {
    // Empty is what RememberPartial returns on failure, so callers can pass its result on
    // unchecked.
    if (!note.isEmpty()) ::unlink(QFile::encodeName(note).constData());
}

void TempFileCleaner::SweepInBackground() {
    SweepOptions options;
    options.modifiedBefore = ProcessStart();
    // The options are captured by copy because this function returns before the job runs.
    QThreadPool::globalInstance()->start([options] {
        Platform::AlternateSignalStack::EnsureForCurrentThread();
        Sweep(options);
    });
}

void TempFileCleaner::SweepBeforeExit() {
    // With modifiedBefore left absent, files of this process are deleted too, and the partial
    // notes are skipped.
    SweepOptions options;
    options.limit = std::chrono::milliseconds(500);
    Sweep(options);
}

void TempFileCleaner::Sweep(const SweepOptions& options) {
    Platform::IClock& clock = options.clock ? *options.clock : Platform::IClock::System();
    const Platform::SteadyTime start = clock.Now();
    auto overLimit = [&] { return options.limit && clock.Now() - start > *options.limit; };
    try {
        const QString folder = options.temporaryFolder.isEmpty() ? PackageHelper::TemporaryFolderPath() : options.temporaryFolder;
        QDir dir(folder);
        // Lands in the catch below, so a missing temporary folder also leaves the thumbnails for
        // another time.
        if (!dir.exists()) throw Platform::DirectoryNotFound(QStringLiteral("The temporary folder '%1' is missing.").arg(folder));
        const QFileInfoList files =
            dir.entryInfoList({QStringLiteral("temp_*"), QStringLiteral("Lexiwand-*.apkg"), QStringLiteral("Lexiwand-*.apkg.part")},
                              QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QFileInfo& file : files) {
            // Leaves the whole sweep, thumbnails included, not just this loop.
            if (overLimit()) return;
            // A file stamped exactly at the limit is kept.
            if (options.modifiedBefore && file.lastModified().toUTC() >= *options.modifiedBefore) continue;
            // A file that cannot be deleted now is left for the next sweep.
            ::unlink(QFile::encodeName(file.absoluteFilePath()).constData());
        }
        // Only at start-up: an export of this process may still be writing.
        if (options.modifiedBefore) {
            for (const QFileInfo& note : dir.entryInfoList({kPartialPrefix + u'*'}, QDir::Files, QDir::NoSort)) {
                if (overLimit()) return;
                if (note.lastModified().toUTC() < *options.modifiedBefore) SweepPartial(note);
            }
        }
        if (overLimit()) return;
        const QString local = options.localFolder.isEmpty() ? PackageHelper::LocalFolderPath() : options.localFolder;
        QDir thumbnails(local + QStringLiteral("/anki_thumbnails"));
        if (thumbnails.exists() && !thumbnails.removeRecursively())
            throw Platform::IoError(QStringLiteral("Cannot remove the folder '%1'.").arg(thumbnails.path()));
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("TempFileCleaner.Sweep"));
    }
}

}  // namespace Lexiwand::Helpers
