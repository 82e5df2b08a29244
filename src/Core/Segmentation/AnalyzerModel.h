#pragma once
// The downloadable data pack an analyzer needs (a dictionary, a statistical model or a native
// library): its folder under "models" of the local data folder, its disk usage, its download and
// unpacking, and its deletion. Each kind is a small stateless object that its analyzer creates once;
// everything about a model is read from its folder every time. Const members are safe on any thread.

#include "Core/Segmentation/DictionaryInstallProgress.h"
#include "Platform/CancellationToken.h"
#include "Platform/Tasks.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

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
    // deletes the archive (whatever the unpacking did). Reports go to `progress` (may be empty) on
    // the calling thread's event loop, in order: the downloader's values with Unpacking false, then
    // one {0, 0, Unpacking true, Downloading} once the archive is complete. Completes when the
    // files are in place; fails with the failing step's exception; OperationCanceled when `token`
    // fires. A failed or cancelled download leaves the downloader's resume files for the next
    // attempt. The model and the downloader must outlive the task.
    Platform::Task<void> DownloadAsync(Utils::Downloads::ILexiwandServerDownload& downloader,
                                       ProgressReceiver progress, Platform::CancellationToken token) const;

    // The unpacking step of DownloadAsync, on the calling thread: opens `archivePath` as a ZIP and
    // lets the kind write its files. Throws as Unpack does; the archive is left alone.
    void UnpackArchive(const QString& archivePath, const Platform::CancellationToken& token) const;

    // Removes the folder with everything in it. True when it is gone or was never there; false when
    // removing failed (reported to crash reporting; nothing is shown). Never throws. Callers unload
    // the analyzer first.
    bool Delete() const;

protected:
    // Writes the kind's files from the archive into the folder, each through Extract. Throws
    // InvalidData when the archive lacks the kind's essential file; runs on the unpacking thread.
    virtual void Unpack(ModelArchive& archive, const Platform::CancellationToken& token) const = 0;

    // Writes one File entry to FolderPath/relativePath through a ".partial" sibling and a replacing
    // move, so the target is always absent, old or complete. Throws OperationCanceled when the
    // token has fired, InvalidData (writing nothing) when the target would lie outside the folder
    // (rooted or climbing path) or the entry is a link, device or folder. Returns the target path.
    QString Extract(ModelArchive& archive, const ModelArchiveEntry& entry, const QString& relativePath,
                    const Platform::CancellationToken& token) const;

    // Runs `validate` on freshly extracted files; when it throws, deletes `files` before the failure
    // leaves, so that a pack known to be bad never counts as installed.
    static void ValidateExtracted(const std::vector<QString>& files, const std::function<void()>& validate);
};

}  // namespace Lexiwand::Core::Segmentation
