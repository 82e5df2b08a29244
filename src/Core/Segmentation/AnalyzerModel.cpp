/*
 * Installs, measures, cleans up and deletes the folder of one model pack. DownloadAsync fetches
 * the archive into that folder and has UnpackArchive run on a separate thread, which unpacks into
 * a hidden staging folder beside it. ReplaceFolderWith then swaps the finished folder in by
 * renaming, so a half-unpacked pack never appears under the final name. Staging and replaced
 * folders that an interrupted run leaves behind are found again by their name prefix in
 * SweepLeftovers.
 */
#include "Core/Segmentation/AnalyzerModel.h"

#include "Core/Segmentation/ModelArchive.h"
#include "Helpers/PackageHelper.h"
#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "Platform/AlternateSignalStack.h"
#include "Platform/ResumeContext.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/Downloads/ILexiwandServerDownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <filesystem>
#include <thread>

namespace Lexiwand::Core::Segmentation {

using Platform::CancellationToken;
using Platform::InvalidData;
using Platform::ResumeContext;
using Platform::Task;

namespace {
// Runs fn on a thread of its own (long work that should not hold a pool thread); the awaiting
// coroutine continues in its own context with fn's failure, if any.
struct DedicatedThreadAwaiter {
    std::function<void()> fn;
    std::exception_ptr error;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        // The context is taken on the awaiting thread, before the new one starts. `this` stays
        // valid because the awaiter lives in the suspended coroutine; once Resume is called it may
        // be gone, so nothing may follow that call.
        std::thread([this, handle, context = ResumeContext::Current()] {
            // An alternate signal stack belongs to a single thread, so this new thread needs its
            // own.
            Platform::AlternateSignalStack::EnsureForCurrentThread();
            try {
                fn();
            } catch (...) {
                // An exception leaving the thread function would end the program, so it is carried
                // over and rethrown in await_resume.
                error = std::current_exception();
            }
            context.Resume(handle);
        }).detach();
    }
    void await_resume() {
        if (error) std::rethrow_exception(error);
    }
};

std::filesystem::path FsPath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

// The target of `relativePath` inside `folder`, or empty when it would lie outside.
QString ResolveInside(const QString& folder, const QString& relativePath) {
    if (relativePath.isEmpty() || relativePath.startsWith(u'/')) return {};
    const QString root = QDir::cleanPath(folder);
    const QString target = QDir::cleanPath(root + u'/' + relativePath);
    // For the folder "/m/a", "x/../y" resolves to "/m/a/y" and is accepted, while "../b" resolves
    // to "/m/b" and gives an empty result. The slash in the comparison matters: without it
    // "../ab", which becomes "/m/ab", would pass as inside.
    return target.startsWith(root + u'/') ? target : QString();
}
}  // namespace

QString AnalyzerModel::FolderPath() const {
    return Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/models/") + FolderName();
}

int64_t AnalyzerModel::DiskUsageBytes() const {
    const auto root = FsPath(FolderPath());
    try {
        // A pack that is not installed takes up no space and is no error.
        if (!std::filesystem::is_directory(root)) return 0;
        int64_t total = 0;
        for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
            // is_regular_file follows links, so links are left out explicitly; otherwise the size
            // of their targets would be counted too.
            if (item.is_regular_file() && !item.is_symlink()) total += static_cast<int64_t>(item.file_size());
        }
        return total;
    } catch (const std::filesystem::filesystem_error& e) {
        throw Platform::IoError(QStringLiteral("Cannot measure '%1': %2").arg(FolderPath(), QString::fromLocal8Bit(e.what())));
    }
}

Task<void> AnalyzerModel::DownloadAsync(Utils::Downloads::ILexiwandServerDownload& downloader,
                                        ProgressReceiver progress, CancellationToken token) const {
    const ResumeContext caller = ResumeContext::Current();
    Utils::Downloads::TransferProgressReceiver receiver;
    if (progress) {
        // Reports are posted to the context that called DownloadAsync, so `progress` runs there
        // whichever thread the downloader reports from. Both captures are copies, because a posted
        // report can run later.
        receiver = [caller, progress](const Helpers::TransferProgress& value) {
            const DictionaryInstallProgress report{value.BytesReceived, value.TotalBytes, false, value.Stage};
            caller.Post([progress, report] { progress(report); });
        };
    }
    const QString archivePath =
        co_await downloader.DownloadFileAsync(DownloadPath(), FolderPath(), ArchiveFileName(), receiver, token);
    if (progress) {
        // Unpacking reports no amounts, so both byte counts are zero and the flag that was false
        // during the transfer is now true.
        caller.Post([progress] { progress({0, 0, true, Helpers::TransferStage::Downloading}); });
    }

    std::exception_ptr failure;
    try {
        token.ThrowIfCancellationRequested();
        // A named awaiter: GCC 12 may destroy a non-trivial temporary of a co_await expression twice.
        DedicatedThreadAwaiter unpack{[this, archivePath, token] { UnpackArchive(archivePath, token); }, nullptr};
        co_await unpack;
    } catch (...) {
        failure = std::current_exception();
    }
    // Needed mainly after a failure: on success the archive was moved aside and removed together
    // with the old folder, and this call finds nothing.
    QFile::remove(archivePath);
    if (!failure) co_return;
    // A pack that never got in leaves no empty folder behind (only an empty one goes).
    QDir().rmdir(FolderPath());
    std::rethrow_exception(failure);
}

void AnalyzerModel::UnpackArchive(const QString& archivePath, const CancellationToken& token) const {
    // Staging lies beside the model folder, under the same parent, so that the later rename does
    // not have to cross file systems.
    const QString staging = SiblingFolder(QStringLiteral("unpacking"));
    if (!QDir().mkpath(staging)) throw Platform::IoError(QStringLiteral("Cannot create the folder '%1'.").arg(staging));
    try {
        {
            // The inner block closes the archive before ReplaceFolderWith moves the folder that
            // contains it.
            ModelArchive archive(archivePath);
            Unpack(archive, staging, token);
        }
        // The last point at which cancelling takes effect; the swap that follows runs to its end.
        token.ThrowIfCancellationRequested();
        ReplaceFolderWith(staging);
    } catch (...) {
        // A failed cleanup is ignored so that the original exception reaches the caller.
        std::error_code ignored;
        std::filesystem::remove_all(FsPath(staging), ignored);
        throw;
    }
}

QString AnalyzerModel::Extract(ModelArchive& archive, const ModelArchiveEntry& entry, const QString& folder,
                               const QString& relativePath, const CancellationToken& token) {
    token.ThrowIfCancellationRequested();
    const QString target = ResolveInside(folder, relativePath);
    if (target.isEmpty())
        throw InvalidData(QStringLiteral("The archive entry '%1' would be written outside the model folder.").arg(entry.Path));
    if (entry.Type != ModelArchiveEntryType::File)
        throw InvalidData(QStringLiteral("The archive entry '%1' is not a plain file.").arg(entry.Path));
    // ResolveInside returns only paths below the folder, so a slash is always found.
    const QString parent = target.left(target.lastIndexOf(u'/'));
    if (!QDir().mkpath(parent)) throw Platform::IoError(QStringLiteral("Cannot create the folder '%1'.").arg(parent));

    // The staging folder is discarded whole on failure: no sibling file is needed here.
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Platform::IoError(QStringLiteral("Cannot write '%1': %2").arg(target, out.errorString()));
    archive.CopyTo(entry, out);
    // Buffered data may fail to reach the disk only now; closing in the destructor would lose that
    // error.
    if (!out.flush()) throw Platform::IoError(QStringLiteral("Cannot write '%1': %2").arg(target, out.errorString()));
    return target;
}

QString AnalyzerModel::SiblingFolder(const QString& purpose) const {
    // For a folder named "ja" and the purpose "unpacking" the name is ".ja.unpacking-" and 12 hex
    // digits, new on each call. SweepLeftovers searches for these names, so its patterns have to
    // change along with the purposes used here.
    return QFileInfo(FolderPath()).path() + u'/' + LeftoverPrefix() + purpose + u'-' +
           QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QString AnalyzerModel::LeftoverPrefix() const { return u'.' + FolderName() + u'.'; }

void AnalyzerModel::ReplaceFolderWith(const QString& staging) const {
    const auto folder = FsPath(FolderPath());
    std::error_code error;
    std::filesystem::path replaced;
    // symlink_status looks at the link itself, so even a link with a missing target is seen and
    // moved aside.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, error))) {
        replaced = FsPath(SiblingFolder(QStringLiteral("replaced")));
        // A directory cannot be renamed onto one that has content, so the old pack has to make way
        // first. It is kept until the new one is in place.
        std::filesystem::rename(folder, replaced, error);
        if (error) {
            throw Platform::IoError(QStringLiteral("Cannot move '%1' aside: %2")
                                        .arg(FolderPath(), QString::fromStdString(error.message())));
        }
    }
    std::filesystem::rename(FsPath(staging), folder, error);
    if (error) {
        const QString message = QString::fromStdString(error.message());
        std::error_code ignored;
        // Puts the old pack back so that a failed swap leaves the previous installation usable.
        // The error of this attempt is dropped in favour of the one that caused it.
        if (!replaced.empty()) std::filesystem::rename(replaced, folder, ignored);
        throw Platform::IoError(QStringLiteral("Cannot move the unpacked pack into '%1': %2").arg(FolderPath(), message));
    }
    // What cannot be removed now is swept at a later start.
    if (!replaced.empty()) std::filesystem::remove_all(replaced, error);
}

void AnalyzerModel::SweepLeftovers(const QDateTime& before) const {
    // Anything changed at or after `before` is kept, since it may belong to an installation still
    // under way.
    const auto modifiedBefore = [&](const QFileInfo& info) { return info.lastModified().toUTC() < before; };
    QDir models(QFileInfo(FolderPath()).path());
    const QStringList patterns{LeftoverPrefix() + QStringLiteral("unpacking-*"), LeftoverPrefix() + QStringLiteral("replaced-*")};
    // The leftover names begin with a dot, so they are listed only with QDir::Hidden.
    for (const QFileInfo& leftover : models.entryInfoList(patterns, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        std::error_code ignored;
        if (!leftover.isSymLink() && modifiedBefore(leftover)) std::filesystem::remove_all(FsPath(leftover.filePath()), ignored);
    }
    const QFileInfo archive(FolderPath() + u'/' + ArchiveFileName());
    if (archive.isFile() && !archive.isSymLink() && modifiedBefore(archive)) QFile::remove(archive.filePath());
    models.rmdir(FolderName());  // only when empty
}

bool AnalyzerModel::Delete() const {
    std::error_code error;
    std::filesystem::remove_all(FsPath(FolderPath()), error);
    // A folder that does not exist is no error for remove_all, so deleting twice also gives true.
    // A real failure is reported at info level and returned as false, not thrown.
    if (!error) return true;
    Utils::CrashReporting::CrashReports::CaptureException(
        std::make_exception_ptr(Platform::IoError(
            QStringLiteral("Cannot delete '%1': %2").arg(FolderPath(), QString::fromStdString(error.message())))),
        [](Utils::CrashReporting::CrashScope& scope) { scope.SetLevel(Platform::ReportLevel::Info); });
    return false;
}

}  // namespace Lexiwand::Core::Segmentation
