/*
 * Keeps the latest report of each bucket together with its arrival time and turns it into
 * localised text. A report enters through OnQuotaReceived, is stamped there and passes through a
 * setter to Store, which compares and writes under the mutex and then raises the event. Readers
 * get copies, so a snapshot in hand does not change when a newer report arrives.
 */
#include "Utils/Gateway/QuotaService.h"

#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/ResourceLoader.h"
#include "Platform/StringFormat.h"
#include "Helpers/NetworkFailure.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include <algorithm>
#include <limits>

namespace Lexiwand::Utils::Gateway {

Platform::Duration QuotaService::Snapshot::ResetIn(const Platform::IClock& clock) const {
    // Received at 100 s with 60 s to go: at 130 s this gives 30 s, from 160 s on zero.
    const Platform::SteadyTime end = ReceivedAt + std::chrono::seconds(Quota.ResetInSeconds);
    const Platform::SteadyTime now = clock.Now();
    return end > now ? end - now : Platform::Duration::zero();
}

QuotaService& QuotaService::Instance() {
    static QuotaService instance;
    return instance;
}

std::optional<QuotaService::Snapshot> QuotaService::Popup() const {
    std::lock_guard lock(m_mutex);
    return m_popup;
}

std::optional<QuotaService::Snapshot> QuotaService::Screen() const {
    std::lock_guard lock(m_mutex);
    return m_screen;
}

void QuotaService::SetPopup(std::optional<Snapshot> snapshot) { Store(m_popup, std::move(snapshot), "Popup"); }

void QuotaService::SetScreen(std::optional<Snapshot> snapshot) { Store(m_screen, std::move(snapshot), "Screen"); }

void QuotaService::Store(std::optional<Snapshot>& field, std::optional<Snapshot> value, const char* name) {
    {
        // The lock ends before the event is raised: the mutex is not recursive, so a handler
        // calling Popup or Screen would otherwise block on its own thread.
        std::lock_guard lock(m_mutex);
        // The comparison includes ReceivedAt, so equal counts with a later arrival time still
        // count as a change and restart the window.
        if (field == value) return;
        field = std::move(value);
    }
    PropertyChanged.Raise(QString::fromLatin1(name));
}

void QuotaService::OnQuotaReceived(QuotaBucket bucket, const SessionQuota& quota) {
    // Stamped from m_clock, not from the member's default system clock, so age is measured on the
    // clock given to the constructor.
    Snapshot snapshot{quota, m_clock.Now()};
    if (bucket == QuotaBucket::Popup)
        SetPopup(snapshot);
    else
        SetScreen(snapshot);
}

Platform::Task<bool> QuotaService::RefreshAsync() {
    try {
        auto api = GatewayAPIService::EnsureAPI();
        const std::optional<QuotaResponse> answer = co_await api->GetQuota(Platform::CancellationToken());
        // A bucket missing from the answer keeps its earlier snapshot, and an empty answer still
        // returns true.
        if (answer && answer->Popup) OnQuotaReceived(QuotaBucket::Popup, *answer->Popup);
        if (answer && answer->Screen) OnQuotaReceived(QuotaBucket::Screen, *answer->Screen);
        co_return true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // An unconfigured gateway counts as expected too: nothing to report.
        if (!Helpers::NetworkFailure::IsExpected(error))
            Platform::CrashReporting::CaptureException(error, QStringLiteral("QuotaService.RefreshAsync"), true);
    }
    co_return false;
}

QString QuotaService::FormatResetIn(Platform::Duration span) {
    using namespace std::chrono;
    const auto nanos = duration_cast<nanoseconds>(std::max(span, Platform::Duration::zero())).count();
    const int64_t perMinute = duration_cast<nanoseconds>(minutes(1)).count();
    // Rounds up: 60 s stays 1 minute, 61 s becomes 2. Zero is lifted to 1 by the clamp below.
    const int64_t rounded = nanos / perMinute + (nanos % perMinute != 0 ? 1 : 0);
    const int64_t minutesLeft = std::clamp<int64_t>(rounded, 1, std::numeric_limits<int32_t>::max());
    auto& strings = Platform::AppHandles::ResourceLoader();
    // 59 uses the minutes text; 60 becomes 1 h 0 min and 65 becomes 1 h 5 min.
    if (minutesLeft < 60) return Platform::Format(strings.GetString(QStringLiteral("Quota_ResetIn_Minutes")), minutesLeft);
    return Platform::Format(strings.GetString(QStringLiteral("Quota_ResetIn_HoursMinutes")), minutesLeft / 60,
                            minutesLeft % 60);
}

QString QuotaService::FormatUsage(const QString& key, const Snapshot& snapshot, const Platform::IClock& clock) {
    const QString format = Platform::AppHandles::ResourceLoader().GetString(key);
    return Platform::Format(format, snapshot.Used(clock), snapshot.Quota.Limit,
                            FormatResetIn(snapshot.ResetIn(clock)));
}

QString QuotaService::FormatUsage(const QString& key, const QString& plainKey, const std::optional<Snapshot>& snapshot,
                                  const Platform::IClock& clock) {
    // The plain text is returned as it is, without passing through Format.
    if (!snapshot) return Platform::AppHandles::ResourceLoader().GetString(plainKey);
    return FormatUsage(key, *snapshot, clock);
}

}  // namespace Lexiwand::Utils::Gateway
