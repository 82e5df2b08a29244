// The lifecycle of one offline dictionary's files: install from the catalogue, unpack, reinstall
// and delete.

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Dictionaries/DictionaryDownloads.h"
#include "Core/Dictionaries/DictionaryEngineService.h"
#include "Core/Dictionaries/Models/Dictionary.h"
#include "Helpers/Archives/ArchiveErrors.h"
#include "Helpers/Archives/ArchiveExtractor.h"
#include "Helpers/NetworkFailure.h"
#include "Helpers/PathSegment.h"
#include "Platform/ResumeContext.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/Downloads/ILexiwandServerDownload.h"
#include "Utils/Downloads/LexiwandServerDownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace Lexiwand::Core::Dictionaries::Models {

using Platform::Task;
using Utils::CrashReporting::CrashReports;
using Utils::CrashReporting::CrashScope;

// Runs after an installation whether it succeeded or failed, so a stage that threw halfway cannot
// leave its flag set.
void Dictionary::ResetBusyFlags() {
    SetIsNotBusy(true);
    SetIsDownloading(false);
    SetIsUnarchiving(false);
    SetIsIndexing(false);
}

Task<void> Dictionary::InstallAsync() {
    // Keeps the model alive while this coroutine is suspended, even if its owner drops it
    // meanwhile.
    auto self = shared_from_this();
    // An earlier run holds its own copy of the old token, so it stays canceled after the source is
    // replaced below.
    if (m_workSource) m_workSource->Cancel();
    m_workSource = std::make_shared<Platform::CancellationTokenSource>();
    // Kept as a shared task so that DeleteAsync can wait for the same run. RunInstallAsync catches
    // its failures, so awaiting it does not throw them.
    m_installTask = Platform::SharedTask<void>(RunInstallAsync(self, m_workSource->Token()));
    co_await m_installTask;
}

// Goes through download, unpacking and indexing, each under its own busy flag. Any exception ends
// the chain and is kept in failure; the code after the try block then decides between silence and
// LastError.
Task<void> Dictionary::RunInstallAsync(std::shared_ptr<Dictionary> self, Platform::CancellationToken token) {
    SetIsNotBusy(false);
    // Ready and enabled are cleared here and return only after the engine has opened the new
    // files, so a failed run leaves both off.
    SetIsReady(false);
    SetIsEnabled(false);
    SetLastError(std::nullopt);
    std::exception_ptr failure;
    QString archive;
    try {
        if (DownloadURL().isEmpty())
            throw Platform::InvalidOperation(m_identifier + QStringLiteral(" has no DownloadURL to install from."));
        // The identifier becomes the last part of ContentFolderPath, which unpacking deletes and
        // creates again, so it has to be a single path segment.
        if (!Helpers::IsSingleSegment(m_identifier))
            throw Platform::ArgumentError(QStringLiteral("Not a dictionary identifier: ") + m_identifier);
        DictionariesDataController* controller = Controller();
        if (!controller) throw Platform::InvalidOperation(QStringLiteral("The dictionary has no controller."));
        auto engine = controller->EngineServicePtr();
        Utils::Downloads::ILexiwandServerDownload& downloader = controller->Downloader();
        const QString fileName = DictionaryDownloads::FileNameFor(DownloadURL());

        SetIsDownloading(true);
        SetDownloadProgress(0);
        // Reports are posted and may run after the model is gone; the guard is null by then and
        // the report is dropped.
        QPointer<Dictionary> guard(this);
        const auto context = Platform::ResumeContext::Current();
        archive = co_await downloader.DownloadFileAsync(
            DownloadURL(), controller->TemporaryFolder(), fileName,
            [guard, context](const Helpers::TransferProgress& progress) {
                const int percent = progress.Percent();
                if (percent < 0) return;
                context.Post([guard, percent] {
                    // A late report must not undo the final value: if 97 is still queued when the
                    // download ends, IsDownloading is already false and the 100 set below stays.
                    if (guard && guard->IsDownloading()) guard->SetDownloadProgress(float(percent));
                });
            },
            token);
        // Catches a cancellation that came just as the download finished, before any folder is
        // touched.
        token.ThrowIfCancellationRequested();
        SetIsDownloading(false);
        SetDownloadProgress(100);

        // The engine start sweeps folders it does not know: nothing is written before it is done.
        co_await controller->EngineStarted();
        SetIsUnarchiving(true);
        // The failure is held instead of handled in the catch block, because co_await is not
        // allowed there and the archive must be removed first in either case.
        std::exception_ptr unpackFailure;
        try {
            co_await UnarchiveAsync(archive);
        } catch (...) {
            unpackFailure = std::current_exception();
        }
        SetIsUnarchiving(false);
        // A corrupt or hostile archive is not kept for a resume.
        co_await Platform::RunOnPool([archive] { QFile::remove(archive); });
        if (unpackFailure) std::rethrow_exception(unpackFailure);
        token.ThrowIfCancellationRequested();

        SetIsIndexing(true);
        // An open or close step queued earlier has to finish first, or it could act on this
        // dictionary after the open below.
        if (m_engineSyncTask.IsValid()) co_await m_engineSyncTask;
        // Calls the engine directly rather than through OpenInEngineAsync, so that a failure
        // reaches the catch below and is reported as "installing".
        co_await engine->OpenAsync(m_identifier, CreateIndexingProgressSink());
        SetIsIndexing(false);
        m_isLoaded = true;
        SetIsReady(true);
        SetIsEnabled(true);
    } catch (...) {
        failure = std::current_exception();
    }
    ResetBusyFlags();
    // The token decides, not the type of exception: an I/O error during a canceled run is dropped
    // as well, and LastError stays cleared.
    if (!failure) co_return;
    if (token.IsCancellationRequested()) co_return;  // deleted meanwhile: nothing to tell
    const auto described = Utils::Downloads::LexiwandServerDownload::DescribeFailure(failure);
    // The download's own wording comes first; when it has none for this failure, the engine
    // service describes it.
    SetLastError(described ? *described : DictionaryEngineService::DescribeLoadFailure(failure));
    const bool connection = Helpers::NetworkFailure::IsConnectionFailure(failure);
    CrashReports::CaptureException(failure, [this, connection](CrashScope& scope) {
        DescribeDictionary(scope, QStringLiteral("installing"));
        if (connection) scope.SetLevel(Platform::ReportLevel::Info);
    });
}

void Dictionary::ExtractWithProgress(const QString& archivePath, const QString& destination,
                                     Engine::ProgressCallback progress, Platform::CancellationToken token) {
    Helpers::Archives::ArchiveExtractor::Extract({archivePath}, destination, std::move(progress), std::move(token));
}

// Makes up to two attempts, each starting from an empty folder. A failure of the second is thrown
// to the caller, which in an installation turns it into LastError.
Task<void> Dictionary::UnarchiveAsync(QString archivePath) {
    auto self = shared_from_this();
    const QString folder = ContentFolderPath();
    auto progress = CreateUnarchivingProgressSink();
    const auto token = m_workSource ? m_workSource->Token() : Platform::CancellationToken();
    auto attempt = [archivePath, folder, progress, token] {
        // The worker gets copies of everything it needs and never touches the model, which belongs
        // to the UI thread.
        return Platform::RunOnPool([archivePath, folder, progress, token] {
            // Old content goes first, so files of an earlier version or a broken attempt cannot
            // mix with the new ones.
            if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively())
                throw Platform::IoError(QStringLiteral("Cannot replace the folder ") + folder);
            if (!QDir().mkpath(folder)) throw Platform::IoError(QStringLiteral("Cannot create the folder ") + folder);
            ExtractWithProgress(archivePath, folder, progress, token);
        });
    };
    std::exception_ptr first;
    try {
        co_await attempt();
        co_return;
    } catch (const Platform::OperationCanceled&) {
        // A cancellation is not retried.
        throw;
    } catch (...) {
        first = std::current_exception();
    }
    // Also closes the dictionary in the engine, which the attempt itself does not do. DeleteAsync
    // would not work here: it waits for the installation that this call is part of, and neither
    // would ever end.
    co_await DeleteFilesAsync();
    std::exception_ptr second;
    try {
        co_await attempt();
    } catch (...) {
        second = std::current_exception();
    }
    if (!second) co_return;
    CrashReports::CaptureException(second, [this](CrashScope& scope) { DescribeDictionary(scope, QStringLiteral("unarchiving")); });
    // What the second attempt wrote is not a dictionary.
    co_await Platform::RunOnPool([folder] { QDir(folder).removeRecursively(); });
    std::rethrow_exception(second);
}

Task<void> Dictionary::Reinstall() {
    auto self = shared_from_this();
    // Only catalogue dictionaries can be fetched again; imported ones have an empty DownloadURL,
    // which InstallAsync turns into an error.
    if (!m_isCustom) {
        co_await DeleteAsync();
        co_await InstallAsync();
        co_return;
    }
    if (!Controller()) co_return;
    // Imported files stay as they are: the engine reads them again.
    if (m_engineSyncTask.IsValid()) co_await m_engineSyncTask;
    // OpenInEngineAsync does not throw on failure, so the flag is cleared first and read
    // afterwards as the result.
    m_isLoaded = false;
    co_await OpenInEngineAsync(QStringLiteral("re-indexing"));
    if (!m_isLoaded) co_return;
    SetIsReady(true);
    SetIsEnabled(true);
}

Task<bool> Dictionary::DeleteAsync() {
    auto self = shared_from_this();
    // Cancel before waiting, otherwise the wait below would last for the whole download and
    // unpacking.
    if (m_workSource) m_workSource->Cancel();
    // An installation still unpacking would write the folder again after it was removed.
    if (m_installTask.IsValid()) co_await m_installTask;
    co_return co_await DeleteFilesAsync();
}

Task<bool> Dictionary::DeleteFilesAsync() {
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        DictionariesDataController* controller = Controller();
        if (controller) {
            auto engine = controller->EngineServicePtr();
            if (m_engineSyncTask.IsValid()) co_await m_engineSyncTask;
            // The engine closes the dictionary before its folder is removed, so it is not reading
            // files that disappear.
            co_await engine->CloseAsync(m_identifier);
        }
        m_isLoaded = false;
        if (!Helpers::IsSingleSegment(m_identifier))
            throw Platform::ArgumentError(QStringLiteral("Not a dictionary identifier: ") + m_identifier);
        const QString folder = ContentFolderPath();
        const bool removed = co_await Platform::RunOnPool([folder] {
            // A folder that does not exist counts as removed, so deleting twice still returns
            // true.
            return !QFileInfo::exists(folder) || QDir(folder).removeRecursively();
        });
        if (!removed) throw Platform::IoError(QStringLiteral("Cannot delete the folder ") + folder);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return true;
    // Once the model is marked deleted, a failure is only returned as false and not reported.
    if (!m_isDeleted)
        CrashReports::CaptureException(failure, [this](CrashScope& scope) {
            DescribeDictionary(scope, QStringLiteral("deleting"));
            scope.SetLevel(Platform::ReportLevel::Info);
        });
    co_return false;
}

}  // namespace Lexiwand::Core::Dictionaries::Models
