#include "Helpers/TempFileCleaner.h"

#include "Helpers/PackageHelper.h"
#include "Platform/AlternateSignalStack.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <cerrno>
#include <unistd.h>

namespace Lexiwand::Helpers {

namespace {
const QDateTime g_processStart = QDateTime::currentDateTimeUtc();
}

QDateTime TempFileCleaner::ProcessStart() { return g_processStart; }

void TempFileCleaner::SweepInBackground() {
    SweepOptions options;
    options.modifiedBefore = ProcessStart();
    QThreadPool::globalInstance()->start([options] {
        Platform::AlternateSignalStack::EnsureForCurrentThread();
        Sweep(options);
    });
}

void TempFileCleaner::SweepBeforeExit() {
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
        if (!dir.exists()) throw Platform::DirectoryNotFound(QStringLiteral("The temporary folder '%1' is missing.").arg(folder));
        const QFileInfoList files = dir.entryInfoList({QStringLiteral("temp_*")}, QDir::Files | QDir::Hidden | QDir::System,
                                                      QDir::NoSort);
        for (const QFileInfo& file : files) {
            if (overLimit()) return;
            if (options.modifiedBefore && file.lastModified().toUTC() >= *options.modifiedBefore) continue;
            // A file that cannot be deleted now is left for the next sweep.
            ::unlink(QFile::encodeName(file.absoluteFilePath()).constData());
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
