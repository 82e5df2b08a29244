#pragma once
// Fetches one file from the vendor's file servers into a local folder and survives slow, stalling
// and broken connections:
// - bytes already on disk stay between attempts and runs (".partial" + ".partial.meta");
// - the server is asked to resume with a byte range guarded by a strong validator (If-Range), and a
//   206 answer is taken only when it names the same validator and complete length as the bytes on
//   disk (a server that ignores If-Range would otherwise join two versions); else it starts over;
// - the first route that answers a one-byte request is chosen from direct and proxied routes to
//   the configured servers, and kept for the life of this object;
// - a watchdog ends an attempt that stays silent or crawls;
// - a bounded retry loop moves to the next route after failures.
// The application keeps one instance; several downloads may run on it at once, each on a thread
// of its own. Thread-safe.

#include "Platform/Clock.h"
#include "Utils/Downloads/DownloadOptions.h"
#include "Utils/Downloads/DownloadRoute.h"
#include "Utils/Downloads/FileServers.h"
#include "Utils/Downloads/ILexiwandServerDownload.h"

#include <memory>
#include <mutex>

namespace Lexiwand::Utils::Downloads {

class PartialFile;

class LexiwandServerDownload : public ILexiwandServerDownload {
public:
    // `proxyFor` empty: the system's proxy settings.
    explicit LexiwandServerDownload(FileServers servers = FileServers::Load(), DownloadOptions options = {},
                                    ProxyLookup proxyFor = {}, Platform::IClock& clock = Platform::IClock::System());

    // The process's downloader over the configured file servers, made on first use.
    static std::shared_ptr<ILexiwandServerDownload> ProcessInstance();

    using ILexiwandServerDownload::DownloadFileAsync;
    // Runs Download on a new thread named "download:" + fileName. The awaiting coroutine continues
    // on its own thread when that runs an event loop, otherwise on a pool thread, never on the
    // download thread.
    Platform::Task<QString> DownloadFileAsync(QString serverPath, QString folder, QString fileName,
                                              std::optional<ExpectedFile> expected, TransferProgressReceiver progress,
                                              Platform::CancellationToken token) override;

    // The same, synchronously on the calling thread, which must be able to run an event loop.
    // Throws ArgumentError (refused path or name, before any connection), InvalidOperation (no
    // file server configured), IoError (another download of the same target), OperationCanceled,
    // InvalidData (ExpectedFile mismatch), or the last attempt's failure.
    QString Download(const QString& serverPath, const QString& folder, const QString& fileName,
                     const std::optional<ExpectedFile>& expected, const TransferProgressReceiver& progress,
                     const Platform::CancellationToken& token);

    // The size of the finished file, else of its partial file, else 0.
    static int64_t GetBytesOnDisk(const QString& folder, const QString& fileName);
    // The user-facing text for a download failure, or none when it is of no known kind.
    static std::optional<QString> DescribeFailure(const std::exception_ptr& failure);

    std::vector<DownloadRoute> BuildRoutes(const QString& path) const;
    // The route every download uses once one was picked.
    std::optional<DownloadRoute> CachedRoute() const;

private:
    DownloadRoute PickRoute(const std::vector<DownloadRoute>& routes, const QString& path,
                            const Platform::CancellationToken& token);
    bool Answers(const DownloadRoute& route, const QString& path, const Platform::CancellationToken& token) const;
    void RunAttempt(const DownloadRoute& route, const QString& path, PartialFile& partial,
                    const std::optional<ExpectedFile>& expected, const TransferProgressReceiver& progress,
                    const Platform::CancellationToken& token) const;

    FileServers m_servers;
    DownloadOptions m_options;
    ProxyLookup m_proxyFor;
    Platform::IClock& m_clock;
    mutable std::mutex m_routeMutex;
    std::optional<DownloadRoute> m_cachedRoute;
};

}  // namespace Lexiwand::Utils::Downloads
