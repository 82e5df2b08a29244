#pragma once
// One variant of the local translation model on disk: its folder
// (<local data>/models/translategemma-4b/<id>), whether it is installed, how much is left to
// fetch, its download and its deletion. The files are the state; nothing else records
// installation. Safe on any thread; the download runs on the downloader's threads.
//
// Downloads are verified: every file must match the size and SHA-256 digest the configuration
// gives for it (TranslateGemmaManifest), and each checked file is recorded in the folder's
// ".verified" stamp, which loading checks again. Without a configuration for the variant the
// download fails with InvalidOperation before anything is fetched.

#include "Platform/Task.h"
#include "Utils/Downloads/ILexiwandServerDownload.h"
#include "Utils/TranslateGemma/Models/TranslateGemmaVariant.h"
#include "Utils/TranslateGemma/TranslateGemmaManifest.h"

#include <QLocale>

#include <functional>
#include <memory>

namespace Lexiwand::Utils::TranslateGemma {

class TranslateGemmaModel {
public:
    using ManifestSource = std::function<TranslateGemmaManifest()>;

    // Empty `downloader`: the process's file-server downloader. Empty `manifest`: the configured one.
    TranslateGemmaModel(Models::TranslateGemmaVariant variant, QString folderPath,
                        std::shared_ptr<Downloads::ILexiwandServerDownload> downloader = {}, ManifestSource manifest = {});

    static QString DefaultFolder(const Models::TranslateGemmaVariant& variant);
    // "/models/translategemma-4b/<id>/<file>"
    static QString ServerPath(const Models::TranslateGemmaVariant& variant, const QString& fileName);

    const Models::TranslateGemmaVariant& Variant() const { return m_variant; }
    const QString& FolderPath() const { return m_folderPath; }
    // Every file exists, whatever its size.
    bool IsInstalled() const;
    // ApproximateBytes minus the bytes on disk (finished, else partial, else 0), never below 0.
    int64_t BytesToGo() const;
    // All files under the folder, subfolders included; 0 without a folder.
    int64_t DiskUsageBytes() const;
    // The configured sizes and digests of the variant's files, or none.
    std::optional<TranslateGemmaManifest::Files> ExpectedFiles() const;

    // Fetches every missing file in order, reporting progress for the whole variant (bytes capped
    // at ApproximateBytes). Errors and cancellation end it; finished files and the interrupted
    // file's resume files stay for the next call. Throws InvalidOperation when not configured.
    Platform::Task<void> DownloadAsync(Downloads::TransferProgressReceiver progress, Platform::CancellationToken token);

    // Deletes the folder with everything in it; true also when there was nothing. A failure is sent
    // to crash reporting and gives false.
    bool Delete() const;

    // "1.0 GB", "1 MB", "1023 KB": powers of 1024, the locale's decimal separator, no grouping.
    static QString FormatBytes(int64_t bytes, const QLocale& locale = QLocale());

private:
    Models::TranslateGemmaVariant m_variant;
    QString m_folderPath;
    std::shared_ptr<Downloads::ILexiwandServerDownload> m_downloader;
    ManifestSource m_manifest;
};

}  // namespace Lexiwand::Utils::TranslateGemma
