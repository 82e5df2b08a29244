/*
 * Downloads one file over a list of routes, resuming and retrying until it is complete or too many
 * attempts fail in a row. DownloadFileAsync starts a thread that runs the blocking Download, which
 * picks a route and calls RunAttempt in a loop. Each attempt joins an HttpExchange, an
 * AttemptWatchdog and a BodyWriter; the writer decides from the status and the stored version
 * whether new bytes may follow those on disk. The partial file carries progress between attempts,
 * and only the chosen route, guarded by a mutex, is kept in the object between downloads.
 */
#include "Utils/Downloads/LexiwandServerDownload.h"

#include "Helpers/NetworkFailure.h"
#include "Helpers/PathSegment.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"
#include "Platform/AlternateSignalStack.h"
#include "Platform/ResumeContext.h"
#include "Utils/Downloads/AttemptWatchdog.h"
#include "Utils/Downloads/HttpExchange.h"
#include "Utils/Downloads/PartialFile.h"
#include "Utils/Downloads/ResumeFiles.h"
#include "Utils/Downloads/ServerTimeoutException.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <pthread.h>

namespace Lexiwand::Utils::Downloads {

using Helpers::TransferProgress;
using Helpers::TransferStage;
using Platform::CancellationToken;
using namespace std::chrono;

namespace {

struct ContentRange {
    std::optional<int64_t> First;     // first-byte position
    std::optional<int64_t> Complete;  // complete length
};

// "bytes 100-199/1000", "bytes */1000", "bytes 100-199/*".
ContentRange ParseContentRange(const QByteArray& header) {
    ContentRange range;
    QByteArray text = header.trimmed();
    // An absent header or another unit leaves both fields empty, and callers treat that as
    // unproven.
    if (!text.startsWith("bytes ")) return range;
    text = text.mid(6).trimmed();
    const qsizetype slash = text.indexOf('/');
    if (slash < 0) return range;
    bool ok = false;
    const QByteArray complete = text.mid(slash + 1).trimmed();
    if (complete != "*") {
        const qint64 value = complete.toLongLong(&ok);
        if (ok && value >= 0) range.Complete = value;
    }
    const QByteArray span = text.left(slash);
    if (span != "*") {
        const qint64 first = span.left(span.indexOf('-')).toLongLong(&ok);
        if (ok && first >= 0) range.First = first;
    }
    return range;
}

// A strong entity tag as sent (quotes included), else Last-Modified as an RFC 1123 date. A weak tag
// is never kept: two versions that share it could be spliced by a resume.
std::optional<QByteArray> ValidatorOf(const QNetworkReply& reply) {
    const QByteArray tag = reply.rawHeader("ETag").trimmed();
    // A weak tag such as W/"abc" fails the leading quote test and falls through to the date.
    if (tag.size() >= 2 && tag.startsWith('"') && tag.endsWith('"')) return tag;
    const QDateTime modified = reply.header(QNetworkRequest::LastModifiedHeader).toDateTime();
    if (modified.isValid()) {
        // The C locale gives the English day and month names HTTP requires, whatever the user's
        // language.
        return QLocale::c().toString(modified.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
    }
    return std::nullopt;
}

// Waits `delay`, ending early with OperationCanceled when `token` is cancelled.
void Pause(milliseconds delay, const CancellationToken& token) {
    struct Signal {
        std::mutex mutex;
        std::condition_variable changed;
        bool cancelled = false;
    };
    // Shared with the callback, so a cancellation that arrives as Pause returns still has a valid
    // mutex to lock.
    auto signal = std::make_shared<Signal>();
    auto registration = token.Register([signal] {
        std::lock_guard lock(signal->mutex);
        signal->cancelled = true;
        signal->changed.notify_all();
    });
    std::unique_lock lock(signal->mutex);
    // The predicate is tested before waiting too, so a cancellation between Register and this line
    // is not missed, and a spurious wakeup does not end the pause.
    signal->changed.wait_for(lock, delay, [&] { return signal->cancelled; });
    lock.unlock();
    token.ThrowIfCancellationRequested();
}

// One attempt's handling of the response: where the body goes, the validator, the hash, progress.
class BodyWriter {
public:
    BodyWriter(const QString& path, PartialFile& partial, const std::optional<ExpectedFile>& expected,
               const TransferProgressReceiver& progress, AttemptWatchdog& watchdog, Platform::IClock& clock)
        : m_path(path), m_partial(partial), m_expected(expected), m_progress(progress), m_watchdog(watchdog),
          m_clock(clock) {}

    // Decides from the status where the body goes; false when the file is already complete.
    // `resumed` is the stored version of the bytes on disk when the request asked for the rest.
    bool OnHeaders(QNetworkReply& reply, int64_t offset, const std::optional<PartialFile::Version>& resumed) {
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const ContentRange range = ParseContentRange(reply.rawHeader("Content-Range"));
        if (status == 416) {
            if (range.Complete && *range.Complete == offset && IsSameVersion(reply, range, resumed, false)) {
                m_received = m_total = offset;
                // No body will follow, so the digest that Finish checks has to come entirely from
                // the bytes on disk.
                HashPrefix(offset);
                m_complete = true;
                return false;
            }
            // The bytes do not fit what the server holds. Dropping them makes the next attempt
            // start at zero instead of meeting the same 416 again.
            m_partial.Reset();
            throw Platform::IoError(QStringLiteral("%1: HTTP 416 with %2 bytes on disk.").arg(m_path).arg(offset));
        }
        if (status < 200 || status > 299) {
            throw Platform::HttpRequestException(
                QStringLiteral("Response status code does not indicate success: %1 (%2).")
                    .arg(status)
                    .arg(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()),
                Platform::HttpRequestError::Unknown, status);
        }
        if (status == 206) {
            // Appending a range that starts anywhere else would leave a gap or an overlap in the
            // file.
            if (!range.First || *range.First != offset) {
                throw Platform::IoError(QStringLiteral("%1: HTTP 206 starts at %2, expected %3.")
                                            .arg(m_path, range.First ? QString::number(*range.First) : QString())
                                            .arg(offset));
            }
            // A server that ignores If-Range answers with the rest of whatever it holds now: only the
            // same validator and the same complete length prove the rest belongs to the bytes on disk.
            if (!IsSameVersion(reply, range, resumed, true)) {
                m_partial.Reset();
                throw Platform::IoError(
                    QStringLiteral("%1: the server answered the resume with another version of the file; starting over.").arg(m_path));
            }
        } else {
            offset = 0;  // the server ignored the range: the file starts over
        }
        const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
        // Content-Range gives the length of the whole file, Content-Length only that of this body.
        // With 400 bytes on disk and 600 to come, both branches reach 1000. With neither header
        // m_total stays -1, meaning unknown.
        if (range.Complete) {
            m_total = *range.Complete;
        } else if (length.isValid()) {
            m_total = offset + length.toLongLong();
        }
        // Only a file that starts from zero gets a new version record; a resumed one keeps the
        // record it has just been matched against.
        if (offset == 0) m_partial.WriteVersion(ValidatorOf(reply), m_total >= 0 ? std::optional<int64_t>(m_total) : std::nullopt);
        // For a 206 the offset is the current length; after a plain 200 it is zero and the old
        // bytes go.
        m_partial.Truncate(offset);
        HashPrefix(offset);
        m_received = offset;
        // Bytes from earlier attempts are given to the watchdog as its starting point, because
        // Record is later called with the total, not with the size of each piece.
        m_watchdog.SetBase(offset);
        m_sampleTime = m_reportTime = m_clock.Now();
        m_sampleBytes = offset;
        return true;
    }

    void OnData(const char* data, int64_t size) {
        m_partial.Write(data, size);
        if (m_hash) m_hash->addData(QByteArrayView(data, size));
        m_received += size;
        m_watchdog.Record(m_received);
        const auto now = m_clock.Now();
        const auto sampled = duration_cast<milliseconds>(now - m_sampleTime).count();
        // Speed is measured over windows of more than a second, which smooths out bursts:
        // 3,000,000 bytes in 1,500 ms give 2,000,000 bytes per second. The test also keeps the
        // divisor from being zero.
        if (sampled > 1000) {
            m_speed = (m_received - m_sampleBytes) * 1000 / sampled;
            m_sampleTime = now;
            m_sampleBytes = m_received;
        }
        // At most one report per 100 ms, however small the pieces are.
        if (m_progress && now - m_reportTime > milliseconds(100)) {
            m_progress(TransferProgress{m_received, m_total, m_speed, TransferStage::Downloading});
            m_reportTime = now;
        }
    }

    // At the end of the body: the length, what proves it complete, and the expected file.
    void Finish(bool chunked) {
        if (!m_complete) {
            // A connection that closes early can look like a normal end, so the count is compared
            // whenever a total is known. The exception leaves the partial file in place for a
            // resume.
            if (m_total >= 0 && m_received != m_total)
                throw Platform::IoError(QStringLiteral("%1 ended at %2 of %3 bytes.").arg(m_path).arg(m_received).arg(m_total));
            // Without a length, a finished chunked body still proves completeness because its
            // coding has an end marker. A body ended only by the connection closing proves
            // nothing, so it is accepted only when the caller gave an ExpectedFile.
            if (m_total < 0 && !chunked && !m_expected) {
                throw Platform::IoError(
                    QStringLiteral("%1 ended after %2 bytes without a length that proves the file complete.").arg(m_path).arg(m_received));
            }
        }
        if (m_expected) Verify();
        // The last report uses the received count as the total too, so progress ends at 100
        // percent even when the server gave no length.
        if (m_progress) m_progress(TransferProgress{m_received, m_received, 0, TransferStage::Downloading});
    }

private:
    // Whether the answer is about the version whose bytes are on disk. A 206 must name the stored
    // validator; a 416 may leave it out. Where a complete length was stored, the answer's must equal it.
    static bool IsSameVersion(const QNetworkReply& reply, const ContentRange& range,
                              const std::optional<PartialFile::Version>& resumed, bool validatorRequired) {
        if (!resumed) return false;
        const std::optional<QByteArray> validator = ValidatorOf(reply);
        // A validator that was sent must match. One that is missing fails a 206, which passes true
        // here, but not a 416.
        if (validator ? *validator != resumed->Validator : validatorRequired) return false;
        // An answer that leaves out the complete length fails as well, once a length has been
        // stored.
        if (resumed->CompleteLength && (!range.Complete || *range.Complete != *resumed->CompleteLength)) return false;
        return true;
    }

    void HashPrefix(int64_t length) {
        // m_hash stays empty without an expected digest, and OnData and Verify then skip hashing.
        if (!m_expected || m_expected->Sha256.isEmpty()) return;
        m_hash.emplace(QCryptographicHash::Sha256);
        // SHA-256 needs the bytes in order from the start, so those kept from earlier attempts are
        // read back before new ones are added.
        m_partial.ReadPrefix(length, [this](const char* data, int64_t size) { m_hash->addData(QByteArrayView(data, size)); });
    }

    void Verify() {
        const bool sizeWrong = m_expected->Size >= 0 && m_received != m_expected->Size;
        const bool hashWrong = m_hash && m_hash->result() != m_expected->Sha256;
        if (!sizeWrong && !hashWrong) return;
        // Wrong content would be resumed as if it were good, so the files are removed before the
        // failure is reported.
        m_partial.Discard();
        throw Platform::InvalidData(QStringLiteral("%1: the downloaded file (%2 bytes) is not the expected file%3.")
                                        .arg(m_path)
                                        .arg(m_received)
                                        .arg(sizeWrong ? QStringLiteral(" of %1 bytes").arg(m_expected->Size) : QString()));
    }

    // The references belong to RunAttempt and its callers; a writer must not outlive the attempt
    // it was made for.
    const QString& m_path;
    PartialFile& m_partial;
    const std::optional<ExpectedFile>& m_expected;
    const TransferProgressReceiver& m_progress;
    AttemptWatchdog& m_watchdog;
    Platform::IClock& m_clock;
    std::optional<QCryptographicHash> m_hash;
    int64_t m_received = 0;
    // -1 until the server states a length; Finish relies on the sign.
    int64_t m_total = -1;
    int64_t m_speed = 0;
    int64_t m_sampleBytes = 0;
    Platform::SteadyTime m_sampleTime{};
    Platform::SteadyTime m_reportTime{};
    // Set only by the accepted 416, where no body arrives and the length checks in Finish do not
    // apply.
    bool m_complete = false;
};

void NameThisThread(const QString& name) {
    QThread::currentThread()->setObjectName(name);
    // Linux limits a thread name to 15 bytes and a terminator, so "download:model.bin" shows as
    // "download:model." there, while the QThread object keeps the full name.
    pthread_setname_np(pthread_self(), name.left(15).toUtf8().constData());
}

}  // namespace

LexiwandServerDownload::LexiwandServerDownload(FileServers servers, DownloadOptions options, ProxyLookup proxyFor,
                                               Platform::IClock& clock)
    : m_servers(std::move(servers)),
      m_options(std::move(options)),
      m_proxyFor(proxyFor ? std::move(proxyFor) : ProxyLookup(&SystemProxyFor)),
      m_clock(clock) {}

std::shared_ptr<ILexiwandServerDownload> LexiwandServerDownload::ProcessInstance() {
    // Created on first use; C++ makes the initialisation of a local static thread-safe.
    static const std::shared_ptr<ILexiwandServerDownload> instance = std::make_shared<LexiwandServerDownload>();
    return instance;
}

std::vector<DownloadRoute> LexiwandServerDownload::BuildRoutes(const QString& path) const {
    return Downloads::BuildRoutes(m_servers.Servers, path, m_proxyFor);
}

std::optional<DownloadRoute> LexiwandServerDownload::CachedRoute() const {
    std::lock_guard lock(m_routeMutex);
    return m_cachedRoute;
}

int64_t LexiwandServerDownload::GetBytesOnDisk(const QString& folder, const QString& fileName) {
    const QString target = QDir(folder).filePath(fileName);
    // A finished file takes precedence over a partial one, and with neither the answer is 0.
    if (QFileInfo info(target); info.isFile()) return info.size();
    if (QFileInfo info(ResumeFiles::PartialPath(target)); info.isFile()) return info.size();
    return 0;
}

// Tests the most specific cause first: the watchdog's timeout, then a TLS failure anywhere in the
// chain of inner exceptions, then a general connection failure. Other failures give no text, which
// leaves the wording to the caller.
std::optional<QString> LexiwandServerDownload::DescribeFailure(const std::exception_ptr& failure) {
    QString key;
    Platform::VisitException(failure, [&](const std::exception& e) {
        if (auto* timeout = dynamic_cast<const ServerTimeoutException*>(&e))
            key = timeout->TooSlow() ? QStringLiteral("Download_ErrorTooSlow") : QStringLiteral("Download_ErrorServerSilent");
    });
    // A failed TLS handshake reached the server: "no connection" would send the user to the wrong fix.
    for (std::exception_ptr current = failure; key.isEmpty() && current;) {
        std::exception_ptr inner;
        Platform::VisitException(current, [&](const std::exception& e) {
            if (auto* http = dynamic_cast<const Platform::HttpRequestException*>(&e);
                http && http->Error() == Platform::HttpRequestError::SecureConnectionError)
                key = QStringLiteral("Download_ErrorSecureConnection");
            if (auto* ours = dynamic_cast<const Platform::Exception*>(&e)) inner = ours->InnerException();
        });
        // Moves one level inwards; the loop ends at the innermost exception or as soon as a key is
        // found.
        current = inner;
    }
    if (key.isEmpty() && Helpers::NetworkFailure::IsConnectionFailure(failure)) key = QStringLiteral("Download_ErrorNoConnection");
    if (key.isEmpty()) return std::nullopt;
    return Platform::AppHandles::ResourceLoader().GetString(key);
}

// Probes a route by asking for the file's first byte. The route counts only if a 2xx answer also
// delivers data, so a server that sends headers and then nothing is not chosen.
bool LexiwandServerDownload::Answers(const DownloadRoute& route, const QString& path, const CancellationToken& token) const {
    HttpExchange exchange(route, m_options);
    bool answered = false;
    ExchangeCallbacks callbacks;
    callbacks.OnHeaders = [](QNetworkReply& reply) {
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 200 && status <= 299;
    };
    callbacks.OnData = [&answered](const char*, int64_t size) {
        // The first piece is enough. Returning false ends the exchange, which spares the whole
        // body if the server ignores the range.
        answered = size > 0;
        return !answered;
    };
    try {
        exchange.Run(exchange.NewRequest(FileServers::FileUrl(route.Server, path), {{"Range", "bytes=0-0"}}), callbacks,
                     token, m_options.ProbeLimit);
    } catch (const Platform::OperationCanceled&) {
        // Only the caller's own cancellation may leave the probe; any other abort just means that
        // this route did not answer.
        token.ThrowIfCancellationRequested();
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return answered;
}

DownloadRoute LexiwandServerDownload::PickRoute(const std::vector<DownloadRoute>& routes, const QString& path,
                                                const CancellationToken& token) {
    // The last route is the fallback and is not probed: with three routes at most two are tried.
    // The list must not be empty.
    DownloadRoute chosen = routes.back();
    for (size_t i = 0; i + 1 < routes.size(); ++i) {
        if (Answers(routes[i], path, token)) {
            chosen = routes[i];
            break;
        }
    }
    // Taken only after the probes, so other downloads do not wait on the network for the cached
    // route.
    std::lock_guard lock(m_routeMutex);
    m_cachedRoute = chosen;
    return chosen;
}

void LexiwandServerDownload::RunAttempt(const DownloadRoute& route, const QString& path, PartialFile& partial,
                                        const std::optional<ExpectedFile>& expected, const TransferProgressReceiver& progress,
                                        const CancellationToken& token) const {
    HttpExchange exchange(route, m_options);
    // Declared after the exchange and so destroyed before it; its callback holds a reference to
    // the exchange.
    AttemptWatchdog watchdog(m_options, m_clock, route.Server.host(), [&exchange] { exchange.Abort(); });
    try {
        int64_t offset = partial.Length();
        std::optional<PartialFile::Version> version = partial.ReadVersion();
        if (offset > 0 && !version) {
            // Nothing ties these bytes to a version of the file: start over rather than splice.
            partial.Reset();
            offset = 0;
        }
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (offset > 0) {
            // With 1000 bytes on disk this asks for "bytes=1000-". If-Range asks the server to
            // send the whole file with a 200 if its version has changed.
            headers.append({"Range", "bytes=" + QByteArray::number(offset) + "-"});
            headers.append({"If-Range", version->Validator});
        }
        BodyWriter writer(path, partial, expected, progress, watchdog, m_clock);
        ExchangeCallbacks callbacks;
        // A version record without bytes has nothing to match, so OnHeaders must not see it as a
        // resume.
        if (offset == 0) version.reset();
        callbacks.OnHeaders = [&](QNetworkReply& reply) { return writer.OnHeaders(reply, offset, version); };
        callbacks.OnData = [&](const char* data, int64_t size) {
            writer.OnData(data, size);
            return true;
        };
        exchange.Run(exchange.NewRequest(FileServers::FileUrl(route.Server, path), headers), callbacks, token);
        // Reached only if the exchange ended without an error; the body's completeness is still to
        // be proved here.
        writer.Finish(exchange.WasChunked());
    } catch (const Platform::InvalidData&) {
        throw;
    } catch (...) {
        // The user's cancellation comes before a watchdog timeout that may have happened at the
        // same time.
        if (token.IsCancellationRequested())
            throw Platform::OperationCanceled(QStringLiteral("The download of '%1' was cancelled.").arg(path));
        // The watchdog stops the exchange through Abort, which surfaces as OperationCanceled. Its
        // own exception replaces that one, so Download sees a timeout to retry and not a
        // cancellation.
        if (watchdog.Timeout()) throw *watchdog.Timeout();
        throw;
    }
}

QString LexiwandServerDownload::Download(const QString& serverPath, const QString& folder, const QString& fileName,
                                         const std::optional<ExpectedFile>& expected,
                                         const TransferProgressReceiver& progress, const CancellationToken& token) {
    // Configuration, path and file name are all checked before a folder is created or a request is
    // sent.
    if (!m_servers.IsConfigured()) {
        throw Platform::InvalidOperation(
            QStringLiteral("No file server is configured (LEXIWAND_FILE_SERVERS or %1).").arg(FileServers::DefaultFile()));
    }
    const QString path = m_servers.CheckedPath(serverPath);
    if (!Helpers::IsSingleSegment(fileName))
        throw Platform::ArgumentError(QStringLiteral("'%1' is not a file name.").arg(fileName));
    if (!QDir().mkpath(folder)) throw Platform::IoError(QStringLiteral("Cannot create the folder '%1'.").arg(folder));

    PartialFile partial(QDir(folder).filePath(fileName));
    const auto report = [&](TransferStage stage) {
        if (progress) progress(TransferProgress{partial.Length(), -1, 0, stage});
    };
    try {
        report(TransferStage::Connecting);
        const std::vector<DownloadRoute> routes = BuildRoutes(path);
        std::optional<DownloadRoute> route = CachedRoute();
        // The cached route may come from another download or from proxy settings that have since
        // changed, so it is used only if it is still among the current routes.
        if (!route || std::find(routes.begin(), routes.end(), *route) == routes.end()) route = PickRoute(routes, path, token);
        size_t index = static_cast<size_t>(std::find(routes.begin(), routes.end(), *route) - routes.begin());

        int failures = 0;
        for (;;) {
            token.ThrowIfCancellationRequested();
            // Progress is judged by how much this attempt added to the file, not by the file's
            // size.
            const int64_t startLength = partial.Length();
            try {
                RunAttempt(routes[index], path, partial, expected, progress, token);
                return partial.CommitToTarget();
            } catch (const Platform::InvalidData&) {
                throw;
            } catch (const std::exception& e) {
                if (token.IsCancellationRequested()) throw;
                const auto* timeout = dynamic_cast<const ServerTimeoutException*>(&e);
                // An attempt fails if it was too slow or added fewer than AdvancingBytes. If the
                // partial file was reset the difference is negative, which counts as failed too.
                const bool failed = (timeout && timeout->TooSlow()) || partial.Length() - startLength < m_options.AdvancingBytes;
                // Counts failures in a row: with a limit of 3, two failures, one attempt that
                // advances and two more failures still allow another try.
                failures = failed ? failures + 1 : 0;
                if (failures >= m_options.MaxFailedAttempts) throw;
                // A connection that dropped after good progress is retried on the same route. A
                // timeout or a failure moves to the next one, and the last wraps round to the
                // first.
                if (timeout || failures > 0) index = (index + 1) % routes.size();
            }
            report(TransferStage::Retrying);
            Pause(m_options.RetryPause, token);
        }
    } catch (...) {
        // An attempt that never received a byte leaves no empty partial file behind.
        try {
            // A failed cleanup is swallowed so that the caller gets the original error from the
            // throw below.
            if (partial.Length() == 0) partial.Discard();
        } catch (...) {
        }
        throw;
    }
}

// The work captures `this`, so the downloader must outlive the task. The other arguments are
// copied into the thread's work, which does not depend on the caller's variables.
Platform::Task<QString> LexiwandServerDownload::DownloadFileAsync(QString serverPath, QString folder, QString fileName,
                                                                  std::optional<ExpectedFile> expected,
                                                                  TransferProgressReceiver progress, CancellationToken token) {
    struct Outcome {
        QString path;
        std::exception_ptr error;
    };
    struct ThreadAwaiter {
        std::function<QString()> work;
        QString threadName;
        std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            // Taken on the awaiting thread, before the download thread exists, so that the
            // coroutine can go back to where it was suspended.
            const Platform::ResumeContext context = Platform::ResumeContext::Current();
            // A QThread, not a std::thread: the attempt's watchdog timer needs one.
            QThread* thread = QThread::create([work = work, name = threadName, outcome = outcome, context, handle] {
                NameThisThread(name);
                Platform::AlternateSignalStack::EnsureForCurrentThread();
                try {
                    // An exception must not leave the thread's function, so it is stored here and
                    // thrown again in await_resume.
                    outcome->path = work();
                } catch (...) {
                    outcome->error = std::current_exception();
                }
                if (context.IsInline()) {
                    // With no context to return to, the rest of the coroutine runs on a pool
                    // thread, which lets the download thread end.
                    QThreadPool::globalInstance()->start([handle] { handle.resume(); });
                } else {
                    context.Resume(handle);
                }
            });
            // The thread object is deleted by the main thread's loop once the thread has ended.
            thread->moveToThread(QCoreApplication::instance()->thread());
            // Connected before the start, so even a very short run cannot finish unnoticed and
            // leave the thread object behind.
            QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
            // Must stay the last step: once the thread runs, the coroutine may resume and destroy
            // this awaiter. That is also why the thread's function works on its own copies.
            thread->start();
        }
        QString await_resume() {
            if (outcome->error) std::rethrow_exception(outcome->error);
            return outcome->path;
        }
    };
    // A named awaiter: temporaries inside a co_await expression are a known compiler hazard.
    ThreadAwaiter awaiter{[this, serverPath, folder, fileName, expected, progress, token] {
                              return Download(serverPath, folder, fileName, expected, progress, token);
                          },
                          QStringLiteral("download:") + fileName};
    co_return co_await awaiter;
}

}  // namespace Lexiwand::Utils::Downloads
