/*
 * Turns failures and messages into stored events. The capture calls all end in CaptureEvent, which
 * completes the event, lets the filter decide, stores it and then wakes the sender. The sender is
 * created only in the constructor, and only for an address that parses; without it the sending
 * calls do nothing.
 */
#include "Utils/CrashReporting/CrashReporter.h"

#include "Utils/CrashReporting/EnvelopeSender.h"
#include "Utils/CrashReporting/SentryDsn.h"

#include <QDebug>
#include <QUuid>

namespace Lexiwand::Utils::CrashReporting {

// The sender is declared after the queue, so it is destroyed first, while the queue it was given
// still exists.
CrashReporter::CrashReporter(CrashReporterOptions options)
    : m_options(std::move(options)),
      m_clock(m_options.Clock ? *m_options.Clock : Platform::IClock::System()),
      m_queue(m_options.CacheFolder, m_options.MaxQueuedEvents) {
    if (m_options.Dsn.trimmed().isEmpty()) return;
    if (auto dsn = SentryDsn::Parse(m_options.Dsn)) {
        m_sender = std::make_unique<EnvelopeSender>(m_queue, std::move(*dsn), m_clock);
        // Starts on events that an earlier run left in the folder, without waiting for a new
        // capture.
        m_sender->Wake();
    } else {
        // The address itself holds a key: never echo it.
        qWarning("The crash-report address is malformed; crash reports stay on disk.");
    }
}

// Defined here because destroying the unique_ptr needs the complete EnvelopeSender type.
CrashReporter::~CrashReporter() = default;

QString CrashReporter::NewEventId() const { return QUuid::createUuid().toString(QUuid::Id128); }

QString CrashReporter::CaptureException(const std::exception_ptr& error, const Mechanism& mechanism,
                                        const ScopeCallback& scope) {
    // CaptureEvent catches its own failures; this block covers building the event and passing the
    // arguments.
    try {
        return CaptureEvent(CrashEvent::ForException(error, mechanism), scope);
    } catch (...) {
        return {};
    }
}

QString CrashReporter::CaptureMessage(const QString& message, Platform::ReportLevel level, const ScopeCallback& scope) {
    try {
        return CaptureEvent(CrashEvent::ForMessage(message, level), scope);
    } catch (...) {
        return {};
    }
}

QString CrashReporter::CaptureEvent(CrashEvent event, const ScopeCallback& scope) {
    try {
        CrashScope eventScope;
        {
            // Held only for the copy, so the callback and the filter run unlocked and a slow one
            // does not block other threads.
            std::lock_guard lock(m_scopeMutex);
            eventScope = m_scope;
        }
        if (scope) scope(eventScope);
        if (event.EventId.isEmpty()) event.EventId = NewEventId();
        if (!event.Timestamp.isValid())
            event.Timestamp = QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.UtcNow().time_since_epoch()).count(),
                Qt::UTC);
        if (event.Release.isEmpty()) event.Release = m_options.Release;
        // Applied before the filter, so BeforeSend sees the event with its scope. It receives the
        // event by reference, and what it changes ends up in the stored payload.
        eventScope.ApplyTo(event);
        if (m_options.BeforeSend && !m_options.BeforeSend(event)) return {};
        m_queue.Enqueue(event.EventId, event.ToJson());
        if (m_sender) m_sender->Wake();
        return event.EventId;
    } catch (...) {
        // Reporting must never become a failure of its own; a lost event is the lesser harm.
        qWarning("A crash report could not be stored.");
        return {};
    }
}

void CrashReporter::ConfigureScope(const ScopeCallback& change) {
    if (!change) return;
    std::lock_guard lock(m_scopeMutex);
    // Runs with the scope lock held, and the mutex is not recursive: the callback must not capture
    // an event or call ConfigureScope itself.
    change(m_scope);
}

bool CrashReporter::Flush(std::chrono::milliseconds timeout) {
    if (!m_sender) return true;
    return m_sender->Flush(timeout);
}

void CrashReporter::SendPending() {
    if (m_sender) m_sender->Wake();
}

void CrashReporter::StopSending() {
    if (m_sender) m_sender->Stop();
}

void CrashReporter::CaptureException(const std::exception_ptr& error, const QString& source, bool handled) {
    Mechanism mechanism;
    mechanism.Handled = handled;
    mechanism.Source = source;
    CaptureException(error, mechanism);
}

void CrashReporter::CaptureMessage(const QString& message, Platform::ReportLevel level) {
    // The third argument selects the overload that returns an id; with two arguments the call
    // would be ambiguous.
    CaptureMessage(message, level, {});
}

}  // namespace Lexiwand::Utils::CrashReporting
