#pragma once
// The quotas of card lookups and of screen translations as the gateway last reported them. The
// gateway client stores each report (SetPopup, SetScreenTranslations); until one arrives there is
// none, and texts fall back to their plain forms. Thread-safe.

#include <QString>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace Lexiwand::Utils::Gateway {

struct SessionQuota {
    int32_t Used = 0;
    int32_t Limit = 0;
    int64_t ResetInSeconds = 0;
    bool operator==(const SessionQuota&) const = default;
};

class QuotaService {
public:
    struct Snapshot {
        SessionQuota Quota;
        std::chrono::steady_clock::time_point ReceivedAt = std::chrono::steady_clock::now();
        int32_t Remaining() const { return Quota.Limit > Quota.Used ? Quota.Limit - Quota.Used : 0; }
        // Seconds until the reset, counted from when the report arrived; never negative.
        int64_t ResetInSeconds() const;
    };

    static QuotaService& Instance();

    std::optional<Snapshot> Popup() const;
    void SetPopup(std::optional<Snapshot> snapshot);
    // The bucket of screen translations (translation mode's boxes).
    std::optional<Snapshot> ScreenTranslations() const;
    void SetScreenTranslations(std::optional<Snapshot> snapshot);

    // The localised format of `key` filled with the used count ({0}), the limit ({1}) and the time
    // until the reset ({2}).
    static QString FormatUsage(const QString& key, const Snapshot& snapshot);
    // As above; the plain localised text of `plainKey` when there is no snapshot.
    static QString FormatUsage(const QString& key, const QString& plainKey, const std::optional<Snapshot>& snapshot);

private:
    mutable std::mutex m_mutex;
    std::optional<Snapshot> m_popup;
    std::optional<Snapshot> m_screenTranslations;
};

}  // namespace Lexiwand::Utils::Gateway
