#pragma once
// The usage quota as the gateway last reported it, per bucket. The gateway client hands every
// report to OnQuotaReceived; RefreshAsync asks for both buckets. A snapshot ages on the monotonic
// clock: once its window has passed it reads as unused, without a new report. Until a report
// arrives there is none, and texts fall back to their plain forms. Thread-safe; PropertyChanged
// ("Popup", "Screen") is raised on the thread that stored the report.

#include "Platform/Clock.h"
#include "Platform/Event.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/SessionQuota.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace Lexiwand::Utils::Gateway {

class QuotaService {
public:
    struct Snapshot {
        SessionQuota Quota;
        Platform::SteadyTime ReceivedAt = Platform::IClock::System().Now();

        // Time left of the window; never negative.
        Platform::Duration ResetIn(const Platform::IClock& clock = Platform::IClock::System()) const;
        bool IsWindowRunning(const Platform::IClock& clock = Platform::IClock::System()) const {
            return ResetIn(clock) > Platform::Duration::zero();
        }
        // The reported count while the window runs, 0 after it.
        int32_t Used(const Platform::IClock& clock = Platform::IClock::System()) const {
            return IsWindowRunning(clock) ? Quota.Used : 0;
        }
        int32_t Remaining(const Platform::IClock& clock = Platform::IClock::System()) const {
            const int64_t left = int64_t(Quota.Limit) - Used(clock);
            return left > 0 ? int32_t(left) : 0;
        }
        bool operator==(const Snapshot&) const = default;
    };

    static QuotaService& Instance();
    explicit QuotaService(Platform::IClock& clock = Platform::IClock::System()) : m_clock(clock) {}

    std::optional<Snapshot> Popup() const;
    std::optional<Snapshot> Screen() const;
    void SetPopup(std::optional<Snapshot> snapshot);
    void SetScreen(std::optional<Snapshot> snapshot);
    Platform::IClock& Clock() const { return m_clock; }

    // Stores a report as Popup (bucket 0) or Screen (any other), received now.
    void OnQuotaReceived(QuotaBucket bucket, const SessionQuota& quota);
    // Asks the gateway for both buckets and stores those present. False (after reporting anything
    // but an expected network failure) when that failed.
    Platform::Task<bool> RefreshAsync();

    Platform::Event<QString> PropertyChanged;

    // "12 min", "1 h 5 min": the span rounded up to whole minutes, at least 1.
    static QString FormatResetIn(Platform::Duration span);
    // The localised format of `key` filled with the used count ({0}), the limit ({1}) and the time
    // until the reset ({2}).
    static QString FormatUsage(const QString& key, const Snapshot& snapshot,
                               const Platform::IClock& clock = Platform::IClock::System());
    // As above; the plain localised text of `plainKey` when there is no snapshot.
    static QString FormatUsage(const QString& key, const QString& plainKey, const std::optional<Snapshot>& snapshot,
                               const Platform::IClock& clock = Platform::IClock::System());

private:
    void Store(std::optional<Snapshot>& field, std::optional<Snapshot> value, const char* name);

    Platform::IClock& m_clock;
    mutable std::mutex m_mutex;
    std::optional<Snapshot> m_popup;
    std::optional<Snapshot> m_screen;
};

}  // namespace Lexiwand::Utils::Gateway
