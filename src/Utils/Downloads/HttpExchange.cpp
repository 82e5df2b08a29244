/*
 * Runs one GET at a time and turns Qt's signals into a blocking call that returns or throws.
 * NewRequest builds the request; Run sends it, spins a local event loop and hands headers and body
 * to the callbacks until the reply finishes. Callbacks, the time limit, Abort and the cancellation
 * token can each end it early, and each leaves a flag or stored exception. Run reads these after
 * the loop to choose its outcome, since an aborted reply's own error does not tell why it was
 * aborted.
 */
#include "Utils/Downloads/HttpExchange.h"

#include "Helpers/NetworkFailure.h"
#include "Platform/Exceptions.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <mutex>

namespace Lexiwand::Utils::Downloads {


namespace {
// The largest piece passed to OnData: 80 KiB.
constexpr qint64 kChunkBytes = 81920;
// Caps what Qt holds unread at 8 MiB, so a slow consumer slows the connection instead of filling
// memory.
constexpr qint64 kReadBufferBytes = 8 * 1024 * 1024;

// What a cancellation (on any thread) needs to abort the reply on its own thread.
struct AbortRelay {
    // Held while posting and while clearing, so the reply cannot be destroyed between the null
    // test and the queued call.
    std::mutex mutex;
    QPointer<QNetworkReply> reply;
    void Post() {
        std::lock_guard lock(mutex);
        if (reply) QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    }
    void Clear() {
        std::lock_guard lock(mutex);
        reply = nullptr;
    }
};
}  // namespace

struct HttpExchange::Impl {
    // A reference, not a copy: the options must outlive the exchange.
    const DownloadOptions& options;
    QNetworkAccessManager manager;
    // Set only while Run has a live reply; Abort relies on null meaning there is nothing to stop.
    QNetworkReply* current = nullptr;
    bool aborted = false;
    explicit Impl(const DownloadOptions& o) : options(o) {}
};

HttpExchange::HttpExchange(const DownloadRoute& route, const DownloadOptions& options)
    : m_impl(std::make_unique<Impl>(options)) {
    if (route.Proxy) {
        m_impl->manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, route.Proxy->host(),
                                               static_cast<quint16>(route.Proxy->port(8080))));
    } else {
        // Set explicitly, because a manager without a proxy of its own would fall back to the
        // application-wide one.
        m_impl->manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    // Run owns the reply through a unique_ptr; automatic deletion by Qt would free it a second
    // time.
    m_impl->manager.setAutoDeleteReplies(false);
}

HttpExchange::~HttpExchange() = default;

QNetworkRequest HttpExchange::NewRequest(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers) const {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Qt holds each redirect until redirectAllowed is emitted, which lets Run inspect the target
    // first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(m_impl->options.MaxRedirects);
    // Byte offsets must be those of the file itself: never let a content coding in between.
    request.setRawHeader("Accept-Encoding", "identity");
    // Applied after the fixed headers, so a caller's header of the same name replaces the fixed
    // one.
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Added to the default authorities, not put in their place.
    if (!m_impl->options.ExtraCaCertificates.isEmpty()) tls.addCaCertificates(m_impl->options.ExtraCaCertificates);
    request.setSslConfiguration(tls);
    return request;
}

void HttpExchange::Abort() {
    // Set before the abort, which can finish the reply at once. Run needs the flag to report a
    // cancellation, and clears it when the next exchange starts.
    m_impl->aborted = true;
    if (m_impl->current) m_impl->current->abort();
}

void HttpExchange::Run(const QNetworkRequest& request, const ExchangeCallbacks& callbacks,
                       const Platform::CancellationToken& token, std::optional<std::chrono::milliseconds> limit) {
    // A token that is already cancelled throws here, before anything is sent.
    token.ThrowIfCancellationRequested();
    m_chunked = false;
    m_impl->aborted = false;
    std::unique_ptr<QNetworkReply> reply(m_impl->manager.get(request));
    reply->setReadBufferSize(kReadBufferBytes);
    m_impl->current = reply.get();
    auto relay = std::make_shared<AbortRelay>();
    relay->reply = reply.get();
    // The callback shares ownership of the relay, so one that runs late finds a cleared relay, not
    // freed memory.
    auto registration = token.Register([relay] { relay->Post(); });

    QEventLoop loop;
    std::exception_ptr failure;
    bool headersSeen = false;
    bool stopped = false;
    bool timedOut = false;
    QByteArray buffer(kChunkBytes, Qt::Uninitialized);

    // What the reply's own signals (headers, data, redirect) end is aborted once they have returned.
    // An answer with an error status (a 416, a 404) is left to end by itself, its body unread: Qt 6.4
    // reports that answer's own error once its body is in, also after an abort, and then warns of an
    // error reported twice. Only one that has not ended after a grace period is aborted all the same.
    // Until the reply ends, the flags below keep further data away from the callbacks.
    QTimer errorAnswerGrace;
    errorAnswerGrace.setSingleShot(true);
    QObject::connect(&errorAnswerGrace, &QTimer::timeout, &loop, [&] { reply->abort(); });
    const auto abortSoon = [&] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400) {
            // Started once only: further calls must not extend the grace period.
            if (!errorAnswerGrace.isActive()) errorAnswerGrace.start(static_cast<int>(m_impl->options.ErrorAnswerGrace.count()));
            return;
        }
        QMetaObject::invokeMethod(
            reply.get(),
            [r = reply.get()] {
                // Checked again when the queued call runs, as the reply may have failed by itself
                // in the meantime.
                if (r->error() == QNetworkReply::NoError) r->abort();
            },
            Qt::QueuedConnection);
    };
    const auto fail = [&](std::exception_ptr error) {
        // The first failure is kept; later ones are usually its consequences.
        if (!failure) failure = std::move(error);
        abortSoon();
    };
    const auto headers = [&]() -> bool {
        // Both metaDataChanged and readyRead lead here; this flag is what makes OnHeaders run
        // once.
        if (headersSeen) return true;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // headersSeen stays false, so the response after the redirect still gets its OnHeaders
        // call.
        if (status >= 300 && status < 400) return false;  // a redirect on its way
        headersSeen = true;
        m_chunked = reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
        try {
            if (callbacks.OnHeaders && !callbacks.OnHeaders(*reply)) {
                stopped = true;
                abortSoon();
                return false;
            }
        } catch (...) {
            fail(std::current_exception());
            return false;
        }
        return true;
    };
    const auto drain = [&] {
        // Headers come before data even if readyRead is the first signal to arrive.
        if (stopped || failure || !headers()) return;
        while (reply->bytesAvailable() > 0) {
            const qint64 got = reply->read(buffer.data(), buffer.size());
            if (got <= 0) break;
            try {
                if (callbacks.OnData && !callbacks.OnData(buffer.constData(), got)) {
                    stopped = true;
                    abortSoon();
                    return;
                }
            } catch (...) {
                fail(std::current_exception());
                return;
            }
        }
    };

    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        if (!stopped && !failure) headers();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
        if (target.scheme() == QStringLiteral("https")) {
            emit reply->redirectAllowed();
        } else {
            fail(std::make_exception_ptr(Platform::HttpRequestException(
                QStringLiteral("%1 redirects to '%2', which is not https.").arg(request.url().host(), target.toString()),
                Platform::HttpRequestError::InvalidResponse)));
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer limitTimer;
    if (limit) {
        limitTimer.setSingleShot(true);
        // The limit covers the whole exchange including the body, not just the wait for headers.
        QObject::connect(&limitTimer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            reply->abort();
        });
        limitTimer.start(static_cast<int>(limit->count()));
    }
    // A reply that has already finished will not emit finished again, so entering the loop would
    // never return.
    if (!reply->isFinished()) loop.exec();
    errorAnswerGrace.stop();
    // Delivers bytes still buffered at the end, and the headers if no signal has delivered them
    // yet.
    if (!stopped && !failure && reply->error() == QNetworkReply::NoError) drain();

    // From here a cancellation on another thread finds no reply to abort. This must precede
    // reply.reset().
    relay->Clear();
    registration.Dispose();
    m_impl->current = nullptr;
    // Copied out now because the reply is destroyed before the outcome is decided.
    const auto error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString message = reply->errorString();
    reply.reset();

    // The order sets precedence: a callback's failure, then a stop it asked for, then
    // cancellation, then the limit. The network error comes last because an abort also sets one.
    if (failure) std::rethrow_exception(failure);
    if (stopped) return;
    if (token.IsCancellationRequested() || m_impl->aborted)
        throw Platform::OperationCanceled(QStringLiteral("The download of '%1' was cancelled.").arg(request.url().path()));
    if (timedOut)
        throw Platform::TimeoutError(QStringLiteral("%1 did not answer within %2 ms.").arg(request.url().host()).arg(limit->count()));
    if (error != QNetworkReply::NoError) std::rethrow_exception(Helpers::NetworkFailure::FromReply(error, message, status));
}

}  // namespace Lexiwand::Utils::Downloads
