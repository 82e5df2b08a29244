#pragma once
// The resumable download of one file from the vendor's file server, as the analyzer models, the
// dictionaries and the translation model use it. LexiwandServerDownload implements it; tests use a
// fake that serves local files.

#include "Helpers/TransferProgress.h"
#include "Platform/CancellationToken.h"
#include "Platform/Tasks.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace Lexiwand::Utils::Downloads {

// Receives transfer progress. Called on the downloader's own thread; receivers that touch
// thread-bound objects post the value to their thread themselves.
using TransferProgressReceiver = std::function<void(const Helpers::TransferProgress&)>;

// What the finished file must be. Checked while writing (bytes kept from an earlier run first); a
// mismatch deletes the download's files and fails it with InvalidData.
struct ExpectedFile {
    int64_t Size = -1;   // -1: any size
    QByteArray Sha256;   // raw 32-byte digest; empty: not checked
};

class ILexiwandServerDownload {
public:
    virtual ~ILexiwandServerDownload() = default;

    // Downloads `serverPath` (text beginning with "/", e.g. "/models/sudachi/…zip") into
    // `folder`/`fileName` and returns that full path. The transfer runs on a thread of its own named
    // "download:" + fileName. It creates the folder, writes to `fileName` + ".partial" with a side
    // file `fileName` + ".partial.meta" (ResumeFiles), and resumes from a ".partial" file left by an
    // earlier attempt. The first report has BytesReceived = the bytes already on disk, TotalBytes -1,
    // BytesPerSecond 0 and Stage Connecting; later reports have Downloading while data arrives and
    // Retrying before another attempt. On success the ".meta" file is deleted and the ".partial"
    // file replaces the final name. Cancellation through `token` ends the task with
    // OperationCanceled; any other failure (no connection, a silent server, a transfer that is too
    // slow) ends it with that exception. Either way the resume files stay for the next attempt,
    // except after a failed ExpectedFile check. `progress` may be empty.
    virtual Platform::Task<QString> DownloadFileAsync(QString serverPath, QString folder, QString fileName,
                                                      std::optional<ExpectedFile> expected,
                                                      TransferProgressReceiver progress,
                                                      Platform::CancellationToken token) = 0;

    Platform::Task<QString> DownloadFileAsync(QString serverPath, QString folder, QString fileName,
                                              TransferProgressReceiver progress, Platform::CancellationToken token) {
        return DownloadFileAsync(std::move(serverPath), std::move(folder), std::move(fileName), std::nullopt,
                                 std::move(progress), std::move(token));
    }
};

}  // namespace Lexiwand::Utils::Downloads
