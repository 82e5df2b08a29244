/*
 * Delivers queued events from a worker object living on its own thread. Wake and Flush post a pump
 * to it; a pump takes the first pending event, posts it, and the reply handler either removes the
 * event and pumps again or schedules a retry on the clock. Callers and worker meet in one shared
 * State, whose mutex guards the flush counters, the stop flag and the thread and worker pointers.
 * Flush waits on its condition variable until the worker reports on the numbered request. Stop is
 * final: later wakes do nothing.
 */
#include "Utils/CrashReporting/EnvelopeSender.h"

#include "Platform/AlternateSignalStack.h"
#include "Platform/PackageInfo.h"
#include "Utils/CrashReporting/CrashEventQueue.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace Lexiwand::Utils::CrashReporting {

using namespace std::chrono_literals;

namespace {
constexpr auto kFirstRetry = 30s;
constexpr auto kLastRetry = std::chrono::seconds(30min);
constexpr int kTransferTimeoutMs = 30000;

QString ClientName() {
    const Platform::PackageVersion v = Platform::PackageInfo::Version();
    return QStringLiteral("lexiwand/%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Build).arg(v.Revision);
}

enum class Outcome { Done, Retry };

// 2xx: delivered; other 4xx but 429: the service will never take it. Everything else is retried.
Outcome Classify(QNetworkReply* reply) {
    // A failure without any HTTP response has no status attribute, which reads as 0 and therefore
    // ends in Retry.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) return Outcome::Done;
    if (status >= 400 && status < 500 && status != 429) return Outcome::Done;
    return Outcome::Retry;
}

// Understands only the number-of-seconds form. A date, a missing header or a value below 1 gives
// 0, which tells Finished to use its own delay.
std::chrono::seconds RetryAfter(QNetworkReply* reply) {
    bool ok = false;
    const int seconds = reply->rawHeader("Retry-After").trimmed().toInt(&ok);
    return ok && seconds > 0 ? std::chrono::seconds(seconds) : std::chrono::seconds(0);
}
}  // namespace

// Shared with the worker, the clock's callbacks and Flush.
struct EnvelopeSender::State {
    State(CrashEventQueue& q, SentryDsn d, Platform::IClock& c) : queue(q), dsn(std::move(d)), clock(c) {}
    CrashEventQueue& queue;
    SentryDsn dsn;
    Platform::IClock& clock;

    std::mutex mutex;
    std::condition_variable changed;
    // Flush requests are numbered; the worker tells which request it had seen when it last found
    // the queue empty and when an attempt failed, so a stale answer never ends a later flush.
    uint64_t flushRequest = 0;
    // Flush number 5 waits for either counter to reach 5; a 4 left behind by an earlier flush does
    // not end it.
    uint64_t emptySeen = 0;
    uint64_t failureSeen = 0;
    bool stopped = false;
    QThread* thread = nullptr;
    // Null before the thread is started and again after Stop; PostPump relies on this to drop late
    // requests.
    Worker* worker = nullptr;
};

// Lives on the sender's thread; all its members are touched only there.
class EnvelopeSender::Worker : public QObject {
public:
    explicit Worker(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    uint64_t CurrentFlushRequest() {
        std::lock_guard lock(m_state->mutex);
        return m_state->flushRequest;
    }

    void Pump(bool now) {
        if (m_busy) {
            // One request runs at a time. An urgent pump that arrives meanwhile is remembered for
            // Finished; an ordinary one can be dropped, because Finished either continues with the
            // queue or schedules a retry.
            m_tryAgainAtOnce = m_tryAgainAtOnce || now;
            return;
        }
        // An ordinary wake respects the retry delay, so storing new events does not hammer a
        // failing service.
        if (!now && m_state->clock.Now() < m_retryAt) return;
        // Read before looking at the queue: events stored before that request are then seen.
        m_request = CurrentFlushRequest();
        const QStringList pending = m_state->queue.Pending();
        if (pending.isEmpty()) {
            Publish([request = m_request](State& s) { s.emptySeen = std::max(s.emptySeen, request); });
            return;
        }
        Send(pending.first());
    }

private:
    void Send(const QString& name) {
        const QByteArray payload = m_state->queue.Read(name);
        // An entry without content would block everything behind it, so it is removed. The next
        // pump is posted rather than called, which keeps a run of such entries from nesting calls.
        if (payload.isEmpty()) {
            m_state->queue.Remove(name);
            QMetaObject::invokeMethod(this, [this] { Pump(true); }, Qt::QueuedConnection);
            return;
        }
        // Created on first use because a network manager belongs to the thread that constructs it,
        // and the Worker's constructor runs on the caller's thread.
        if (!m_network) m_network = new QNetworkAccessManager(this);
        QNetworkRequest request(m_state->dsn.EnvelopeUrl());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-sentry-envelope"));
        request.setRawHeader("X-Sentry-Auth", m_state->dsn.AuthHeader(ClientName()));
        request.setTransferTimeout(kTransferTimeoutMs);
        const QByteArray envelope =
            BuildEnvelope(CrashEventQueue::EventIdOf(name), payload, QDateTime::currentDateTimeUtc());
        m_busy = true;
        QNetworkReply* reply = m_network->post(request, envelope);
        // With the worker as context, the handler runs on the sender's thread and is disconnected
        // when the worker is destroyed.
        connect(reply, &QNetworkReply::finished, this, [this, reply, name] { Finished(reply, name); });
    }

    void Finished(QNetworkReply* reply, const QString& name) {
        // The reply is still emitting its signal here, so it may only be deleted later.
        reply->deleteLater();
        m_busy = false;
        // Cleared on both paths; success pumps at once anyway, so only the failure path has to
        // look at it.
        const bool tryAgainAtOnce = std::exchange(m_tryAgainAtOnce, false);
        if (Classify(reply) == Outcome::Done) {
            m_state->queue.Remove(name);
            m_delay = kFirstRetry;
            m_retryAt = {};
            Pump(true);
            return;
        }
        const std::chrono::seconds after = RetryAfter(reply);
        // The server's delay wins for this attempt, yet the own delay still doubles: after
        // failures without Retry-After the waits are 30, 60, 120, 240, 480, 960 and then 1800
        // seconds.
        const auto delay = after.count() > 0 ? after : m_delay;
        m_delay = std::min<std::chrono::seconds>(m_delay * 2, kLastRetry);
        m_retryAt = m_state->clock.Now() + delay;
        // A weak reference, since the clock may run the callback after the sender is gone; it then
        // finds no state and does nothing.
        std::weak_ptr<State> weak = m_state;
        m_state->clock.Schedule(delay, [weak] {
            if (auto state = weak.lock()) EnvelopeSender::PostPump(*state, false);
        });
        // Reports the request number read when this attempt began. If flush 4 arrives during an
        // attempt begun under 3, this publishes 3, flush 4 keeps waiting, and the pump below makes
        // the attempt that answers it.
        Publish([request = m_request](State& s) { s.failureSeen = std::max(s.failureSeen, request); });
        // A flush asked for an attempt while an older one was under way.
        if (tryAgainAtOnce) Pump(true);
    }


    // Changing the state under the mutex keeps a waiting Flush from missing the notification
    // between testing its condition and going to sleep.
    template <typename Fn>
    void Publish(Fn&& change) {
        {
            std::lock_guard lock(m_state->mutex);
            change(*m_state);
        }
        m_state->changed.notify_all();
    }

    std::shared_ptr<State> m_state;
    QNetworkAccessManager* m_network = nullptr;
    bool m_busy = false;
    bool m_tryAgainAtOnce = false;
    uint64_t m_request = 0;  // the flush request seen by the current attempt
    Platform::SteadyTime m_retryAt{};
    std::chrono::seconds m_delay = kFirstRetry;
};

EnvelopeSender::EnvelopeSender(CrashEventQueue& queue, SentryDsn dsn, Platform::IClock& clock)
    : m_state(std::make_shared<State>(queue, std::move(dsn), clock)) {
    EnsureThread();
}

EnvelopeSender::~EnvelopeSender() { Stop(); }

// True when a worker exists to post to. Without an application object it changes nothing, so a
// later call can still start the thread; after Stop it refuses for good.
bool EnvelopeSender::EnsureThread() {
    std::lock_guard lock(m_state->mutex);
    if (m_state->stopped) return false;
    if (m_state->thread) return true;
    if (!QCoreApplication::instance()) return false;
    m_state->thread = new QThread;
    m_state->thread->setObjectName(QStringLiteral("CrashReportSender"));
    m_state->worker = new Worker(m_state);
    m_state->worker->moveToThread(m_state->thread);
    // The worker is deleted on its own thread as that thread finishes, taking the network manager
    // and any running reply with it.
    QObject::connect(m_state->thread, &QThread::finished, m_state->worker, &QObject::deleteLater);
    // Runs on the new thread itself (a direct connection without a context object).
    QObject::connect(m_state->thread, &QThread::started, [] { Platform::AlternateSignalStack::EnsureForCurrentThread(); });
    m_state->thread->start();
    return true;
}

void EnvelopeSender::PostPump(State& state, bool now) {
    // Held while posting: Stop clears the pointer under the same mutex before it ends the thread,
    // so a non-null worker is still alive here.
    std::lock_guard lock(state.mutex);
    if (Worker* worker = state.worker)
        QMetaObject::invokeMethod(worker, [worker, now] { worker->Pump(now); }, Qt::QueuedConnection);
}

void EnvelopeSender::Wake(bool now) {
    if (EnsureThread()) PostPump(*m_state, now);
}

bool EnvelopeSender::Flush(std::chrono::milliseconds timeout) {
    if (!EnsureThread()) return m_state->queue.Pending().isEmpty();
    uint64_t request = 0;
    {
        std::lock_guard lock(m_state->mutex);
        // Numbered before the wake, so the pump posted below is bound to read this number or a
        // higher one.
        request = ++m_state->flushRequest;
    }
    Wake(true);
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait_for(lock, timeout, [&] {
        return m_state->emptySeen >= request || m_state->failureSeen >= request || m_state->stopped;
    });
    return m_state->emptySeen >= request;
}

// The pointers are taken under the lock but the thread is awaited without it, because the worker
// may need the mutex to finish what it is doing. Raising the flag first also releases a Flush in
// progress.
void EnvelopeSender::Stop() {
    QThread* thread = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopped) return;
        m_state->stopped = true;
        thread = m_state->thread;
        m_state->thread = nullptr;
        m_state->worker = nullptr;
    }
    m_state->changed.notify_all();
    if (!thread) return;
    thread->quit();
    thread->wait();
    delete thread;
}

QByteArray EnvelopeSender::BuildEnvelope(const QString& eventId, const QByteArray& payload, const QDateTime& sentAt) {
    const QJsonObject header{{QStringLiteral("event_id"), eventId},
                             {QStringLiteral("sent_at"), sentAt.toUTC().toString(Qt::ISODateWithMs)}};
    const QJsonObject item{{QStringLiteral("type"), QStringLiteral("event")},
                           {QStringLiteral("length"), payload.size()},
                           {QStringLiteral("content_type"), QStringLiteral("application/json")}};
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' +
           QJsonDocument(item).toJson(QJsonDocument::Compact) + '\n' + payload + '\n';
}

}  // namespace Lexiwand::Utils::CrashReporting
