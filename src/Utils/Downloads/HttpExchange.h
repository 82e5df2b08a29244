#pragma once
// One HTTP/1.1 GET through one route, run to its end on the calling thread's event loop and
// streamed to callbacks. Each exchange has its own network access manager, so every attempt makes
// a fresh connection. TLS peers are always verified; redirects are followed only to https.
// The calling thread must be able to run a QEventLoop (the download's own thread).

#include "Platform/CancellationToken.h"
#include "Utils/Downloads/DownloadOptions.h"
#include "Utils/Downloads/DownloadRoute.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace Lexiwand::Utils::Downloads {

struct ExchangeCallbacks {
    // Once, when the final response's headers arrive. Return false to end the exchange there,
    // successfully and without reading the body. Throwing ends it with that failure.
    std::function<bool(QNetworkReply& reply)> OnHeaders;
    // For each piece of the body, in order. Return false to end the exchange successfully.
    std::function<bool(const char* data, int64_t size)> OnData;
};

class HttpExchange {
public:
    HttpExchange(const DownloadRoute& route, const DownloadOptions& options);
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // A GET of `url` with our fixed headers plus `headers`.
    QNetworkRequest NewRequest(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers = {}) const;

    // Runs the request. Ends normally when the body is complete or a callback ends it; otherwise
    // throws: the callback's failure, OperationCanceled when `token` cancels or Abort() is called,
    // TimeoutError when `limit` passes, or the network failure (NetworkFailure::FromReply).
    // Abort() may be called from a timer on this thread (the watchdog); a callback ends the exchange
    // through its answer or by throwing instead. An error answer (status >= 400) that a callback ended
    // is left to finish its body for up to DownloadOptions::ErrorAnswerGrace before it is aborted.
    void Run(const QNetworkRequest& request, const ExchangeCallbacks& callbacks, const Platform::CancellationToken& token,
             std::optional<std::chrono::milliseconds> limit = std::nullopt);
    void Abort();

    // Whether the last response's body came in chunked transfer coding (so a clean end is known).
    bool WasChunked() const { return m_chunked; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_chunked = false;
};

}  // namespace Lexiwand::Utils::Downloads
