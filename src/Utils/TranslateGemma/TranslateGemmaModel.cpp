/*
 * Manages one model variant as a folder of files: it reports what is there, fetches what is not,
 * and deletes it all. The queries look at the disk on each call and keep no cache, so they follow
 * a download or deletion at once. DownloadAsync first needs a complete set of expected sizes and
 * digests, then takes the files one after another and records each in the stamp as it finishes. An
 * interrupted download therefore continues at the first file still missing.
 */
#include "Utils/TranslateGemma/TranslateGemmaModel.h"

#include "Helpers/PackageHelper.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Utils/Downloads/LexiwandServerDownload.h"
#include "Utils/TranslateGemma/ModelVerification.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <atomic>

namespace Lexiwand::Utils::TranslateGemma {

using Helpers::TransferProgress;
using Helpers::TransferStage;

// A null downloader stays null here and is resolved in DownloadAsync, so building a model does not
// touch the process-wide one. The default manifest source loads the configuration again on each
// call.
TranslateGemmaModel::TranslateGemmaModel(Models::TranslateGemmaVariant variant, QString folderPath,
                                         std::shared_ptr<Downloads::ILexiwandServerDownload> downloader,
                                         ManifestSource manifest)
    : m_variant(std::move(variant)),
      m_folderPath(std::move(folderPath)),
      m_downloader(std::move(downloader)),
      m_manifest(manifest ? std::move(manifest) : ManifestSource([] { return TranslateGemmaManifest::Load(); })) {}

QString TranslateGemmaModel::DefaultFolder(const Models::TranslateGemmaVariant& variant) {
    return Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/models/translategemma-4b/") + variant.Id;
}

QString TranslateGemmaModel::ServerPath(const Models::TranslateGemmaVariant& variant, const QString& fileName) {
    return QStringLiteral("/models/translategemma-4b/") + variant.Id + u'/' + fileName;
}

bool TranslateGemmaModel::IsInstalled() const {
    const QDir folder(m_folderPath);
    for (const QString& file : m_variant.Files)
        if (!QFileInfo(folder.filePath(file)).isFile()) return false;
    return true;
}

int64_t TranslateGemmaModel::BytesToGo() const {
    int64_t onDisk = 0;
    for (const QString& file : m_variant.Files) onDisk += Downloads::LexiwandServerDownload::GetBytesOnDisk(m_folderPath, file);
    // The variant's size is only an estimate, so the files on disk can exceed it and the
    // difference must be held at 0. With 730'000'000 of 2'730'000'000 bytes present, 2'000'000'000
    // remain.
    return std::max<int64_t>(0, m_variant.ApproximateBytes - onDisk);
}

int64_t TranslateGemmaModel::DiskUsageBytes() const {
    if (!QFileInfo(m_folderPath).isDir()) return 0;
    int64_t total = 0;
    // Hidden is needed to count dot files such as the ".verified" stamp.
    QDirIterator it(m_folderPath, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

std::optional<TranslateGemmaManifest::Files> TranslateGemmaModel::ExpectedFiles() const {
    return m_manifest().FilesFor(m_variant);
}

Platform::Task<void> TranslateGemmaModel::DownloadAsync(Downloads::TransferProgressReceiver progress,
                                                        Platform::CancellationToken token) {
    const std::optional<TranslateGemmaManifest::Files> expected = ExpectedFiles();
    if (!expected) throw Platform::InvalidOperation(TranslateGemmaManifest::MissingMessage(m_variant));
    const std::shared_ptr<Downloads::ILexiwandServerDownload> downloader = m_downloader ? m_downloader : Downloads::LexiwandServerDownload::ProcessInstance();
    // The coroutine works on copies from here on and reads no member after its first suspension,
    // so it does not depend on this object while a file is being fetched.
    const Models::TranslateGemmaVariant variant = m_variant;
    const QString folder = m_folderPath;
    const int64_t total = variant.ApproximateBytes;

    // Files already present count as done from the start, so a resumed download does not begin its
    // progress at 0.
    int64_t done = 0;
    for (const QString& file : variant.Files)
        if (QFileInfo info(QDir(folder).filePath(file)); info.isFile()) done += info.size();
    // Shared by the receivers of all files, and atomic because reports may arrive on the
    // downloader's threads. Once one file has reached Downloading, the Connecting stage of later
    // files is shown as Downloading, so the display does not fall back between files.
    auto sawDownloading = std::make_shared<std::atomic<bool>>(false);

    for (const QString& file : variant.Files) {
        token.ThrowIfCancellationRequested();
        // Presence alone decides here: such a file is neither hashed nor recorded, which leaves
        // its check to ModelVerification::Verify.
        if (QFileInfo(QDir(folder).filePath(file)).isFile()) continue;
        // The receiver needs the sum as it stood before this file, because BytesReceived is added
        // to it: with 100 bytes done and 40 received it reports 140.
        const int64_t before = done;
        Downloads::TransferProgressReceiver perFile;
        if (progress) {
            perFile = [progress, before, total, sawDownloading](const TransferProgress& report) {
                TransferStage stage = report.Stage;
                if (stage == TransferStage::Downloading) sawDownloading->store(true);
                else if (stage == TransferStage::Connecting && sawDownloading->load()) stage = TransferStage::Downloading;
                progress({std::min(before + report.BytesReceived, total), total, report.BytesPerSecond, stage});
            };
        }
        // at() cannot throw: FilesFor returned a set that holds every name in this variant's list.
        const Downloads::ExpectedFile want = expected->at(file);
        co_await downloader->DownloadFileAsync(ServerPath(variant, file), folder, file, want, perFile, token);
        // Must follow the finished download, since the entry takes the file's present size, times
        // and inode. It stores the expected digest without hashing the file again.
        ModelVerification::Record(folder, file, want.Sha256);
        done += QFileInfo(QDir(folder).filePath(file)).size();
        if (progress) progress({std::min(done, total), total, 0, TransferStage::Downloading});
    }
}

bool TranslateGemmaModel::Delete() const {
    try {
        QDir folder(m_folderPath);
        // A missing folder skips the removal and counts as success. The throw sends a failed
        // removal through the same reporting path as any other exception.
        if (folder.exists() && !folder.removeRecursively())
            throw Platform::IoError(QStringLiteral("Cannot delete the model folder %1").arg(m_folderPath));
        return true;
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("TranslateGemmaModel.Delete"));
        return false;
    }
}

QString TranslateGemmaModel::FormatBytes(int64_t bytes, const QLocale& locale) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    // Each unit starts exactly at its power of 1024: 1'610'612'736 bytes give 1.5 GB, while one
    // byte under 1 GiB rounds to 1024 MB. Kilobytes are cut, not rounded, so 1023 bytes give 0 KB.
    constexpr int64_t kGiB = int64_t(1) << 30, kMiB = int64_t(1) << 20;
    if (bytes >= kGiB) return plain.toString(static_cast<double>(bytes) / kGiB, 'f', 1) + QStringLiteral(" GB");
    if (bytes >= kMiB) return plain.toString(static_cast<double>(bytes) / kMiB, 'f', 0) + QStringLiteral(" MB");
    return plain.toString(static_cast<qlonglong>(bytes / 1024)) + QStringLiteral(" KB");
}

}  // namespace Lexiwand::Utils::TranslateGemma
