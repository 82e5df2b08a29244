#pragma once
// The downloadable data pack an analyzer needs (a dictionary, a statistical model or a native
// library): its folder under "models" of the local data folder, its disk usage, its download and
// unpacking, and its deletion. Each kind is a small stateless object that its analyzer creates once;
// everything about a model is read from its folder every time. Const members are safe on any thread.

#include "Core/Segmentation/DictionaryInstallProgress.h"
#include "Platform/CancellationToken.h"
#include "Platform/Tasks.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

namespace Lexiwand::Utils::Downloads {
class ILexiwandServerDownload;
}

namespace Lexiwand::Core::Segmentation {

class ModelArchive;
struct ModelArchiveEntry;

class AnalyzerModel {
public:
    using ProgressReceiver = std::function<void(const DictionaryInstallProgress&)>;

    virtual ~AnalyzerModel() = default;

    // Name of the kind's folder under "models".
    virtual QString FolderName() const = 0;
    // Path of the kind's archive on the vendor file server.
    virtual QString DownloadPath() const = 0;
    // Name under which the archive is kept in the folder while it is downloaded and unpacked.
    virtual QString ArchiveFileName() const = 0;
    // Whether the files the analyzer needs are present.
    virtual bool IsInstalled() const = 0;

    // <local data>/models/<FolderName>; computed on every call, not created here.
    QString FolderPath() const;
    // Sum of the lengths of all files in the folder tree; 0 when the folder does not exist. Throws
    // IoError when the tree changes under the walk (a file removed meanwhile).
    int64_t DiskUsageBytes() const;

    // Downloads the archive into the folder with `downloader`, unpacks it on a thread of its own and
    // deletes the archive (whatever the unpacking did). The pack is unpacked and checked in a
    // staging folder beside the folder and only then renamed into place: a failed, cancelled or
    // killed unpack never leaves files that count as installed, and an older pack stays whole. Reports go to `progress` (may be empty) on
    // the calling thread's event loop, in order: the downloader's values with Unpacking false, then
    // one {0, 0, Unpacking true, Downloading} once the archive is complete. Completes when the
    // files are in place; fails with the failing step's exception; OperationCanceled when `token`
    // fires. A failed or cancelled download leaves the downloader's resume files for the next
    // attempt. The model and the downloader must outlive the task.
    Platform::Task<void> DownloadAsync(Utils::Downloads::ILexiwandServerDownload& downloader,
                                       ProgressReceiver progress, Platform::CancellationToken token) const;

    // The unpacking step of DownloadAsync, on the calling thread: opens `archivePath` as a ZIP, lets
    // the kind write and check its files in a fresh staging folder, then replaces the folder with it
    // (the archive goes with the old folder when it lay there). Throws as Unpack does, after
    // removing the staging folder; the folder is then as it was.
    void UnpackArchive(const QString& archivePath, const Platform::CancellationToken& token) const;

    // Removes what an unpack or download killed with the process left behind: staging and replaced
    // folders of this kind, and a finished archive in the folder (never resumed: the next download
    // fetches again), when they were last modified before `before` (work of this run is newer).
    // Removes the folder when that leaves it empty. Never throws.
    void SweepLeftovers(const QDateTime& before) const;

    // Removes the folder with everything in it. True when it is gone or was never there; false when
    // removing failed (reported to crash reporting; nothing is shown). Never throws. Callers unload
    // the analyzer first.
    bool Delete() const;

protected:
    // Writes the kind's files from the archive into `folder` (the staging folder, laid out as the
    // installed folder will be), each through Extract, then checks them there. Throws InvalidData
    // when the archive lacks the kind's essential file, and the check's failure; runs on the
    // unpacking thread.
    virtual void Unpack(ModelArchive& archive, const QString& folder, const Platform::CancellationToken& token) const = 0;

    // Writes one File entry to folder/relativePath. Throws OperationCanceled when the token has
    // fired, InvalidData (writing nothing) when the target would lie outside `folder` (rooted or
    // climbing path) or the entry is a link, device or folder. Returns the target path.
    static QString Extract(ModelArchive& archive, const ModelArchiveEntry& entry, const QString& folder,
                           const QString& relativePath, const Platform::CancellationToken& token);

private:
    // A new folder beside the folder: ".<FolderName>.<purpose>-<random>".
    QString SiblingFolder(const QString& purpose) const;
    QString LeftoverPrefix() const;
    // Moves the folder aside, `staging` into its place, and removes the old one.
    void ReplaceFolderWith(const QString& staging) const;
};

}  // namespace Lexiwand::Core::Segmentation
