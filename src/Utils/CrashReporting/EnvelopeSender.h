#pragma once
// Sends the queued crash events to the crash-report service as envelopes (HTTP POST), one at a
// time, oldest first, on a thread of its own so that a blocked UI thread can still flush.
// Accepted (2xx) and refused (4xx other than 429) events leave the queue; after a network failure,
// 429 or 5xx they stay and are tried again later (Retry-After, else 30 s doubling up to 30 min).
// The thread needs a QCoreApplication: without one nothing is sent until Wake() runs with one.

#include "Platform/Clock.h"
#include "Utils/CrashReporting/SentryDsn.h"

#include <QDateTime>
#include <chrono>
#include <memory>

namespace Lexiwand::Utils::CrashReporting {

class CrashEventQueue;

class EnvelopeSender {
public:
    // `queue` and `clock` must outlive the sender.
    EnvelopeSender(CrashEventQueue& queue, SentryDsn dsn, Platform::IClock& clock);
    // Stops the thread; an envelope in flight stays queued.
    ~EnvelopeSender();
    EnvelopeSender(const EnvelopeSender&) = delete;
    EnvelopeSender& operator=(const EnvelopeSender&) = delete;

    // Starts sending what is queued; waits out a pending retry delay unless `now`. Any thread.
    void Wake(bool now = false);
    // Tries at once and waits until the queue is empty (true), an attempt made after the call
    // failed, the sender stopped, or `timeout` passed (false). Any thread but the sender's.
    bool Flush(std::chrono::milliseconds timeout);
    // Ends sending for good (before the QCoreApplication goes away). Idempotent.
    void Stop();

    // The envelope of one event: a header line, an item header line and the payload.
    static QByteArray BuildEnvelope(const QString& eventId, const QByteArray& payload, const QDateTime& sentAt);

private:
    struct State;
    class Worker;
    // Queues a pump on the worker's thread; dropped once the sender stopped.
    static void PostPump(State& state, bool now);
    bool EnsureThread();
    std::shared_ptr<State> m_state;
};

}  // namespace Lexiwand::Utils::CrashReporting
