/*
 * Runs HTTP requests on one long-lived thread and hands the results to coroutines awaiting
 * elsewhere. A send posts a job to that thread, where an exchange object owns the reply, its
 * timers and the size caps until the answer is complete, failed or abandoned. A whole answer comes
 * back through the shared send state; a streamed one is handed over at its headers, and its chunks
 * then pass through a mutex-guarded queue to the reader. Timers and send cancellation post to the
 * same thread instead of touching an exchange directly, so an exchange needs no lock of its own.
 */
#include "Utils/Gateway/Client/GatewayHttpClient.h"

#include "Helpers/NetworkFailure.h"
#include "Platform/AlternateSignalStack.h"
#include "Platform/Exceptions.h"
#include "Utils/Downloads/DownloadRoute.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>

namespace Lexiwand::Utils::Gateway {

using Platform::CancellationToken;

QObject* GatewayThreadObject() {
    // One thread for the whole process; it runs until the process ends (network objects may be
    // released on it up to the last moment).
    static QObject* const object = [] {
        // Initialisation of a local static is thread-safe, so concurrent first callers get the
        // same object. The owner must be moved because a QObject starts out belonging to the
        // thread that created it; calls invoked on it then run in the new thread's event loop.
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("gateway"));
        auto* owner = new QObject;
        owner->moveToThread(thread);
        thread->start();
        // Posted before the owner is returned to anyone, so it runs ahead of all other work on the
        // thread.
        QMetaObject::invokeMethod(owner, [] { Platform::AlternateSignalStack::EnsureForCurrentThread(); });
        return owner;
    }();
    return object;
}

namespace {

// Queued even when the caller is already on the gateway thread, so `fn` never runs inside the
// caller's stack. Jobs posted from one thread run in the order they were posted, which SendAsync
// relies on when a token is cancelled early.
template <typename Fn>
void OnGatewayThread(Fn fn) {
    QMetaObject::invokeMethod(GatewayThreadObject(), std::move(fn), Qt::QueuedConnection);
}

// Reply errors that stand for an HTTP status (the answer itself is then what counts).
bool IsStatusError(QNetworkReply::NetworkError code) {
    // Qt gives content errors 201 to 299 and server errors 401 to 499. A 404 arrives as
    // ContentNotFoundError (203) and a 503 as ServiceUnavailableError (403); connection, proxy and
    // protocol errors lie outside both ranges.
    return (code >= 201 && code < 300) || (code >= 401 && code < 500);
}

class Exchange;

// The outcome of one send, shared by the awaiting coroutine and the gateway thread.
struct SendState {
    Platform::detail::Rendezvous rendezvous;
    std::atomic<bool> done{false};
    GatewayHttpAnswer answer;
    std::exception_ptr error;
    QPointer<Exchange> exchange;  // gateway thread only

    // The first call wins and later ones are ignored: a time-out followed by the reply's finished
    // signal stays a time-out. The result must be stored before Complete, because the resumed
    // coroutine reads it without a lock.
    void Finish(GatewayHttpAnswer value, std::exception_ptr failure) {
        if (done.exchange(true)) return;
        answer = std::move(value);
        error = std::move(failure);
        rendezvous.Complete();
    }
};

// One suspended read. `canceled` is set under the stream's mutex before the reader is woken, and
// tells it to throw instead of looking at the queue again.
struct ReadWaiter {
    Platform::detail::Rendezvous rendezvous;
    bool canceled = false;
};

}  // namespace

struct AnswerStream::State {
    std::mutex mutex;
    std::deque<QByteArray> chunks;
    int64_t buffered = 0;
    bool ended = false;
    std::exception_ptr error;
    std::shared_ptr<ReadWaiter> waiter;
    QPointer<Exchange> exchange;  // gateway thread only

    // Applies `change` under the lock and takes the waiter out in the same step, so a read can be
    // completed either here or by its cancellation, not by both. The wake-up comes after the lock
    // is released because the woken reader takes the same mutex.
    void Deliver(const std::function<void()>& change) {
        std::shared_ptr<ReadWaiter> woken;
        {
            std::lock_guard lock(mutex);
            change();
            woken = std::move(waiter);
        }
        if (woken) woken->rendezvous.Complete();
    }
};

struct GatewayHttpClient::Impl {
    GatewayRoute route;
    HeaderList headers;
    GatewayHttpOptions options;
    // Not owned: the clock must outlive the client and every exchange still running, since each
    // exchange keeps this state alive.
    Platform::IClock* clock = nullptr;
    // The manager holds the connection pool. Each exchange keeps its manager, so a manager retired
    // for its age lives until its last request has ended, then closes its connections.
    std::shared_ptr<QNetworkAccessManager> manager;  // gateway thread only
    Platform::SteadyTime managerBorn{};
    // Atomic because exchanges change it on the gateway thread while OpenExchanges may read it
    // from another.
    std::atomic<int> open{0};

    std::shared_ptr<QNetworkAccessManager> Manager() {
        // No connection of a manager is older than the manager: a new one keeps every reused
        // connection within the lifetime.
        const auto lifetime = options.PooledLifetime;
        // With a lifetime of 10 minutes, a request at 9:59 still uses the old manager and one at
        // 10:00 gets a new one. The reset drops only this reference; exchanges in progress hold
        // their own.
        if (manager && lifetime > Platform::Duration::zero() && clock->Now() - managerBorn >= lifetime) manager.reset();
        if (!manager) {
            // The last reference may be released on any thread, or inside an exchange's
            // destructor, but the manager has to be deleted on the thread it lives on. Posting the
            // deletion covers both cases.
            manager = std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager, [](QNetworkAccessManager* owned) {
                OnGatewayThread([owned] { delete owned; });
            });
            managerBorn = clock->Now();
            manager->setAutoDeleteReplies(false);
            // The system proxy is looked up once per manager, so a changed proxy setting takes
            // effect only when the next manager is made.
            std::optional<QUrl> proxy = route.UseProxy ? Downloads::SystemProxyFor(route.BaseAddress) : std::nullopt;
            if (proxy)
                manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy->host(), quint16(proxy->port(8080))));
            else
                manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        }
        return manager;
    }
};

namespace {

// One request on the gateway thread, from sending until its answer is complete or abandoned.
class Exchange : public QObject {
public:
    Exchange(std::shared_ptr<GatewayHttpClient::Impl> client, std::shared_ptr<SendState> send,
             AnswerCompletion completion, int64_t cap)
        : m_client(std::move(client)), m_send(std::move(send)), m_completion(completion), m_cap(cap) {
        ++m_client->open;
    }
    ~Exchange() override {
        if (m_timer) m_timer->Cancel();
        if (m_idle) m_idle->Cancel();
        if (m_connecting) m_connecting->Cancel();
        // The signals are disconnected first because abort() emits finished() synchronously, which
        // would run OnFinished on an object already being destroyed. Aborting a reply that has
        // finished does nothing.
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply->deleteLater();
        }
        --m_client->open;
    }

    void Start(const GatewayHttpRequest& outgoing) {
        QUrl url = m_client->route.BaseAddress;
        // Trailing slashes go so that the joined path has a single one: a base path of "/api/"
        // with "/quota" gives "/api/quota". The request's path must therefore bring its own
        // leading slash.
        QString base = url.path();
        while (base.endsWith(QLatin1Char('/'))) base.chop(1);
        url.setPath(base + outgoing.Path);
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        // Redirects are not followed: a 3xx status reaches the caller as an ordinary answer.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!m_client->options.ExtraCaCertificates.isEmpty()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.addCaCertificates(m_client->options.ExtraCaCertificates);
            request.setSslConfiguration(tls);
        }
        if (const auto idle = m_client->options.PooledIdleLimit; idle > Platform::Duration::zero()) {
            // Rounded up to whole seconds, so 1500 ms becomes 2 and a limit below one second does
            // not turn into zero.
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(idle).count();
            request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                                 int(std::clamp<int64_t>(seconds, 1, std::numeric_limits<int>::max())));
        }
        // setRawHeader replaces an earlier value of the same name, so the order lets a request's
        // own headers override the client's defaults.
        for (const auto& [name, value] : m_client->headers) request.setRawHeader(name, value);
        for (const auto& [name, value] : outgoing.Headers) request.setRawHeader(name, value);
        // Held for the whole exchange, so a manager replaced for its age is not deleted while this
        // reply still depends on it.
        m_manager = m_client->Manager();
        m_reply = m_manager->sendCustomRequest(request, outgoing.Method, outgoing.Body);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &Exchange::OnHeaders);
        connect(m_reply, &QIODevice::readyRead, this, &Exchange::OnData);
        connect(m_reply, &QNetworkReply::finished, this, &Exchange::OnFinished);
        // A pooled connection is taken at once; a new one has the connect limit to be opened.
        connect(m_reply, &QNetworkReply::socketStartedConnecting, this, &Exchange::WatchConnect);
        connect(m_reply, &QNetworkReply::encrypted, this, &Exchange::Connected);
        connect(m_reply, &QNetworkReply::requestSent, this, &Exchange::Connected);

        const auto limit = m_client->options.RequestLimit;
        if (limit <= Platform::Duration::zero()) return;
        QPointer<Exchange> self(this);
        // The clock's callback only posts; the exchange is looked at on the gateway thread, where
        // the QPointer tells whether it still exists. A whole-body answer never sets m_handedOver,
        // so for it the limit covers the body as well.
        m_timer = m_client->clock->Schedule(limit, [self] {
            OnGatewayThread([self] {
                if (self && !self->m_handedOver)
                    self->Fail(std::make_exception_ptr(Platform::TaskCanceled(
                        QStringLiteral("The gateway did not answer in time."))));
            });
        });
    }

    // Ends the exchange with `error`: to the awaiting sender, or to the stream reader.
    void Fail(std::exception_ptr error) {
        if (m_timer) m_timer->Cancel();
        if (m_idle) m_idle->Cancel();
        Connected();
        if (m_stream) {
            m_stream->Deliver([&] {
                if (!m_stream->ended) m_stream->error = error;
                m_stream->ended = true;
            });
        } else {
            m_send->Finish({}, error);
        }
        // Deferred because Fail can be called from a slot of the reply. The destructor then aborts
        // the transfer.
        deleteLater();
    }

    // The reader dropped its stream: close the connection.
    void Abandon() { deleteLater(); }

private:
    void WatchConnect() {
        const auto limit = m_client->options.ConnectLimit;
        if (limit <= Platform::Duration::zero()) return;
        // Drops the limit of an earlier connect before setting a new one, so that one limit at a
        // time is pending.
        Connected();
        QPointer<Exchange> self(this);
        const int attempt = ++m_connectAttempt;  // a later connect of this request has a limit of its own
        m_connecting = m_client->clock->Schedule(limit, [self, attempt] {
            OnGatewayThread([self, attempt] {
                // Cancelling a timer cannot take back a job it has already posted, hence the
                // checks. If the first attempt's job is still queued when a second connect starts,
                // it finds m_connectAttempt at 2 instead of 1 and does nothing.
                if (self && self->m_connecting && self->m_connectAttempt == attempt && !self->m_handedOver)
                    self->Fail(std::make_exception_ptr(Platform::TaskCanceled(
                        QStringLiteral("The connection to the gateway could not be opened in time."),
                        std::make_exception_ptr(Platform::TimeoutError(QStringLiteral("Connect time-out."))))));
            });
        });
    }

    void Connected() {
        if (m_connecting) m_connecting->Cancel();
        m_connecting.reset();
    }

    // Gives 0 while no status line has arrived, because the missing attribute converts to zero.
    // Callers test for a value above 0.
    int Status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

    GatewayHttpAnswer Answer() const {
        GatewayHttpAnswer answer;
        answer.Status = Status();
        for (const auto& [name, value] : m_reply->rawHeaderPairs()) answer.Headers.append({name.toLower(), value});
        return answer;
    }

    void OnHeaders() {
        Connected();
        // Whole-body requests wait for OnFinished. The flag keeps a second signal from handing the
        // answer over twice, since metaDataChanged can fire again and OnData also calls this
        // method.
        if (m_completion != AnswerCompletion::Headers || m_handedOver || Status() <= 0) return;
        m_handedOver = true;
        // The request limit ends at the headers for a streamed answer; from here on the idle limit
        // watches the transfer.
        if (m_timer) m_timer->Cancel();
        m_stream = std::make_shared<AnswerStream::State>();
        // Lets the stream's destructor find this exchange and close the connection. The pointer
        // clears itself once the exchange is gone.
        m_stream->exchange = this;
        GatewayHttpAnswer answer = Answer();
        answer.Stream = std::make_shared<AnswerStream>(m_stream);
        m_send->Finish(std::move(answer), nullptr);
        WatchStreamIdle();
    }

    // (Re)starts the stream's idle limit: each chunk that arrives moves it on.
    void WatchStreamIdle() {
        const auto limit = m_client->options.StreamIdleLimit;
        if (limit <= Platform::Duration::zero()) return;
        if (m_idle) m_idle->Cancel();
        QPointer<Exchange> self(this);
        m_idle = m_client->clock->Schedule(limit, [self] {
            OnGatewayThread([self] {
                if (self) self->Fail(std::make_exception_ptr(Platform::TaskCanceled(
                    QStringLiteral("The gateway stopped sending its answer."))));
            });
        });
    }

    void OnData() {
        // Makes sure the stream exists before its first bytes are taken; otherwise they would go
        // into m_body.
        if (m_completion == AnswerCompletion::Headers && !m_handedOver) OnHeaders();
        const QByteArray data = m_reply->readAll();
        if (data.isEmpty()) return;
        if (m_stream) {
            // Both what waits unread and everything the stream has sent are capped: a paced stream
            // that is read as fast as it comes is no reason to read without end.
            m_streamed += data.size();
            bool over = m_streamed > m_cap;
            m_stream->Deliver([&] {
                m_stream->buffered += data.size();
                over = over || m_stream->buffered > m_cap;
                // The chunk is queued even when it exceeds the cap, so the reader gets it before
                // the error. With a cap of 100 bytes, chunks of 60 and 50 total 110 and fail the
                // stream, even if the first was already read.
                m_stream->chunks.push_back(data);
            });
            if (over) {
                Fail(std::make_exception_ptr(Platform::InvalidData(QStringLiteral("The gateway's answer is too large."))));
                return;
            }
            WatchStreamIdle();
            return;
        }
        m_body += data;
        if (m_body.size() > m_cap) Fail(std::make_exception_ptr(Platform::InvalidData(QStringLiteral("The gateway's answer is too large."))));
    }

    void OnFinished() {
        if (m_timer) m_timer->Cancel();
        if (m_idle) m_idle->Cancel();
        Connected();
        // Takes the bytes still waiting in the reply before the outcome is decided, so the end of
        // the body is not lost.
        OnData();
        const QNetworkReply::NetworkError code = m_reply->error();
        std::exception_ptr failure;
        // A 404 or 500 that carries a status is an answer, not a failure. An error such as a
        // connection closed halfway through the body is a failure even though a status had
        // arrived.
        if (code != QNetworkReply::NoError && !(IsStatusError(code) && Status() > 0))
            failure = Helpers::NetworkFailure::FromReply(code, m_reply->errorString(), 0);
        // Qt reports a connect the machine refused (EACCES, EPERM) only as an unknown network
        // error; the socket failure inside marks it for a closer look.
        if (code == QNetworkReply::UnknownNetworkError)
            failure = std::make_exception_ptr(Platform::HttpRequestException(
                m_reply->errorString(), Platform::HttpRequestError::ConnectionError, 0,
                std::make_exception_ptr(Platform::SocketError(m_reply->errorString()))));
        if (m_stream) {
            m_stream->Deliver([&] {
                m_stream->error = failure;
                m_stream->ended = true;
            });
        } else if (failure) {
            m_send->Finish({}, failure);
        } else {
            GatewayHttpAnswer answer = Answer();
            answer.Body = std::move(m_body);
            // Reached when a streamed request finished without ever being handed over. The caller
            // still gets a Stream, already ended and holding the collected body; it has no
            // exchange, so dropping it closes nothing.
            if (m_completion == AnswerCompletion::Headers) {
                auto state = std::make_shared<AnswerStream::State>();
                state->chunks.push_back(answer.Body);
                state->ended = true;
                answer.Stream = std::make_shared<AnswerStream>(state);
            }
            m_send->Finish(std::move(answer), nullptr);
        }
        deleteLater();
    }

    std::shared_ptr<GatewayHttpClient::Impl> m_client;
    std::shared_ptr<SendState> m_send;
    AnswerCompletion m_completion;
    int64_t m_cap;
    int64_t m_streamed = 0;  // every byte a streamed answer has sent
    Platform::ScheduledCallPtr m_idle;
    Platform::ScheduledCallPtr m_connecting;  // while a new connection is being opened
    int m_connectAttempt = 0;
    std::shared_ptr<QNetworkAccessManager> m_manager;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_body;
    bool m_handedOver = false;
    std::shared_ptr<AnswerStream::State> m_stream;
    Platform::ScheduledCallPtr m_timer;
};

}  // namespace

std::optional<QByteArray> GatewayHttpAnswer::Header(QByteArrayView name) const {
    for (const auto& [key, value] : Headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

AnswerStream::~AnswerStream() {
    // May run on any thread, so the work is posted. The job keeps the state alive, and an exchange
    // that has already gone leaves nothing to abandon.
    OnGatewayThread([state = m_state] {
        if (state->exchange) state->exchange->Abandon();
    });
}

Platform::Task<std::optional<QByteArray>> AnswerStream::ReadAsync(CancellationToken token) {
    const std::shared_ptr<State> state = m_state;
    for (;;) {
        {
            std::lock_guard lock(state->mutex);
            // Queued chunks are delivered before an error or the end is reported, so data that
            // arrived ahead of a failure still reaches the reader.
            if (!state->chunks.empty()) {
                QByteArray chunk = std::move(state->chunks.front());
                state->chunks.pop_front();
                state->buffered -= chunk.size();
                co_return chunk;
            }
            if (state->error) std::rethrow_exception(state->error);
            if (state->ended) co_return std::nullopt;
        }
        token.ThrowIfCancellationRequested();
        struct Awaiter {
            std::shared_ptr<State> state;
            std::shared_ptr<ReadWaiter> waiter = std::make_shared<ReadWaiter>();
            CancellationToken token;
            Platform::CancellationRegistration registration;
            bool await_ready() const noexcept { return false; }
            bool await_suspend(std::coroutine_handle<> handle) {
                waiter->rendezvous.Prepare(handle);
                {
                    std::lock_guard lock(state->mutex);
                    // Checked again because data or the end may have arrived since the lock was
                    // released in the loop above; waiting then could last forever. Returning false
                    // resumes the coroutine at once.
                    if (!state->chunks.empty() || state->ended) return false;
                    // There is room for one waiter, so a stream must have only one read pending at
                    // a time.
                    state->waiter = waiter;
                }
                // Registered after the lock is released, because the callback takes the same
                // mutex. It completes the read only if this waiter is still installed; if Deliver
                // has taken it, the delivery wins.
                registration = token.Register([s = state, w = waiter] {
                    bool mine = false;
                    {
                        std::lock_guard lock(s->mutex);
                        if (s->waiter == w) {
                            s->waiter.reset();
                            w->canceled = true;
                            mine = true;
                        }
                    }
                    if (mine) w->rendezvous.Complete();
                });
                return waiter->rendezvous.Suspend();
            }
            void await_resume() const {}
        };
        Awaiter awaiter{state, std::make_shared<ReadWaiter>(), token, {}};
        co_await awaiter;
        // Any other wake-up returns to the top of the loop, which finds the chunk, error or end
        // that caused it.
        if (awaiter.waiter->canceled) throw Platform::OperationCanceled(QStringLiteral("The read was canceled."));
    }
}

std::shared_ptr<GatewayHttpClient> GatewayHttpClient::Create(GatewayRoute route, HeaderList defaultHeaders,
                                                             GatewayHttpOptions options, Platform::IClock& clock) {
    std::shared_ptr<GatewayHttpClient> client(new GatewayHttpClient);
    client->m_route = route;
    client->m_impl = std::make_shared<Impl>();
    client->m_impl->route = std::move(route);
    client->m_impl->headers = std::move(defaultHeaders);
    client->m_impl->options = std::move(options);
    client->m_impl->clock = &clock;
    return client;
}

GatewayHttpClient::~GatewayHttpClient() = default;

int GatewayHttpClient::OpenExchanges() const { return m_impl->open.load(); }

Platform::Task<GatewayHttpAnswer> GatewayHttpClient::SendAsync(GatewayHttpRequest request, AnswerCompletion completion,
                                                               CancellationToken token, int64_t maxBodyBytes) {
    token.ThrowIfCancellationRequested();
    struct Awaiter {
        std::shared_ptr<Impl> client;
        GatewayHttpRequest request;
        AnswerCompletion completion;
        int64_t cap;
        CancellationToken token;
        std::shared_ptr<SendState> state = std::make_shared<SendState>();
        Platform::CancellationRegistration registration;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle) {
            auto s = state;
            s->rendezvous.Prepare(handle);
            // Registered before the request is posted. If the token is cancelled first, the
            // cancellation finds no exchange and finishes the state, and the start job below then
            // sees `done` and sends nothing.
            registration = token.Register([s] {
                OnGatewayThread([s] {
                    if (s->exchange) s->exchange->Fail(std::make_exception_ptr(
                                         Platform::OperationCanceled(QStringLiteral("The request was canceled."))));
                    else
                        s->Finish({}, std::make_exception_ptr(Platform::OperationCanceled(QStringLiteral("The request was canceled."))));
                });
            });
            OnGatewayThread([s, client = client, request = std::move(request), completion = completion, cap = cap] {
                if (s->done) return;
                auto* exchange = new Exchange(client, s, completion, cap);
                s->exchange = exchange;
                exchange->Start(request);
            });
            return s->rendezvous.Suspend();
        }
        GatewayHttpAnswer await_resume() {
            // Dropped before the answer is passed on, so cancelling the token later does not end a
            // stream the caller already holds.
            registration = {};
            if (state->error) std::rethrow_exception(state->error);
            return std::move(state->answer);
        }
    };
    Awaiter awaiter{m_impl, std::move(request), completion, maxBodyBytes > 0 ? maxBodyBytes : m_impl->options.MaxBodyBytes,
                    token, std::make_shared<SendState>(), {}};
    co_return co_await awaiter;
}

Platform::Task<bool> GatewayHttpClient::IsConnectBlockedAsync() {
    const GatewayRoute route = m_route;
    // Runs on the pool because waitForConnected blocks, here for up to 2 seconds. The route is
    // captured by value, so the probe does not depend on the client still existing.
    co_return co_await Platform::RunOnPool([route] {
        std::optional<QUrl> proxy = route.UseProxy ? Downloads::SystemProxyFor(route.BaseAddress) : std::nullopt;
        const QUrl hop = proxy ? *proxy : route.BaseAddress;
        QTcpSocket socket;
        socket.connectToHost(hop.host(), quint16(hop.port(proxy ? 8080 : 443)));
        socket.waitForConnected(2000);
        // Only an access error counts as blocked; a refused connection, a failed name lookup or a
        // time-out gives false.
        const bool blocked = socket.error() == QAbstractSocket::SocketAccessError;
        socket.abort();
        return blocked;
    });
}

}  // namespace Lexiwand::Utils::Gateway
