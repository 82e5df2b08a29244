#pragma once
// Our crash-report client: builds events from failures and messages, adds the process-wide scope,
// runs the filter, stores each event in the on-disk queue and sends the queue in the background
// when an address is configured (without one, events stay on disk until a later run has one).
// Any thread may capture; capturing never throws and does no network I/O (one small file write).

#include "Platform/Clock.h"
#include "Platform/CrashReporting.h"
#include "Utils/CrashReporting/CrashEvent.h"
#include "Utils/CrashReporting/CrashEventQueue.h"
#include "Utils/CrashReporting/CrashScope.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace Lexiwand::Utils::CrashReporting {

class EnvelopeSender;

struct CrashReporterOptions {
    // The service's address with its public key; empty or malformed: nothing is sent.
    QString Dsn;
    // The program version events carry; empty: none.
    QString Release;
    // Where events wait to be sent (created private to the user on first capture).
    QString CacheFolder;
    int MaxQueuedEvents = 30;
    // Runs on the capturing thread before an event is stored; false (or a throw) drops the event.
    std::function<bool(CrashEvent&)> BeforeSend;
    // Retry delays; null: the system clock.
    Platform::IClock* Clock = nullptr;
};

class CrashReporter final : public Platform::ICrashSink {
public:
    explicit CrashReporter(CrashReporterOptions options);
    ~CrashReporter() override;
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // Each returns the stored event's id, or an empty string when the filter dropped it or it
    // could not be stored. `scope` changes this event's copy of the process-wide scope.
    QString CaptureException(const std::exception_ptr& error, const Mechanism& mechanism = {},
                             const ScopeCallback& scope = {});
    QString CaptureMessage(const QString& message, Platform::ReportLevel level, const ScopeCallback& scope = {});
    // An event made elsewhere (a crash record of an earlier run); its id, time and release are
    // kept when set.
    QString CaptureEvent(CrashEvent event, const ScopeCallback& scope = {});

    // Changes the process-wide scope (tags, extras, user) that every later event carries.
    void ConfigureScope(const ScopeCallback& change);
    // Waits up to `timeout` for the queue to be sent; true when nothing is left to send. Without
    // an address it returns true at once (events are already on disk).
    bool Flush(std::chrono::milliseconds timeout);
    // True when a usable address is configured.
    bool IsSending() const { return m_sender != nullptr; }
    // Sends what is queued, in the background (after a QCoreApplication appeared, for instance).
    void SendPending();
    // Stops the background sending for good (before the QCoreApplication ends).
    void StopSending();
    const QString& CacheFolder() const { return m_queue.Folder(); }

    // Platform::ICrashSink: `source` goes into the mechanism data.
    void CaptureException(const std::exception_ptr& error, const QString& source, bool handled) override;
    void CaptureMessage(const QString& message, Platform::ReportLevel level) override;

private:
    QString NewEventId() const;
    CrashReporterOptions m_options;
    Platform::IClock& m_clock;
    CrashEventQueue m_queue;
    std::unique_ptr<EnvelopeSender> m_sender;
    mutable std::mutex m_scopeMutex;
    CrashScope m_scope;
};

}  // namespace Lexiwand::Utils::CrashReporting
