#include "Utils/Gateway/QuotaService.h"

#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"
#include "Platform/StringFormat.h"

#include <algorithm>

namespace Lexiwand::Utils::Gateway {

int64_t QuotaService::Snapshot::ResetInSeconds() const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - ReceivedAt).count();
    return std::max<int64_t>(0, Quota.ResetInSeconds - elapsed);
}

QuotaService& QuotaService::Instance() {
    static QuotaService instance;
    return instance;
}

std::optional<QuotaService::Snapshot> QuotaService::Popup() const {
    std::lock_guard lock(m_mutex);
    return m_popup;
}

void QuotaService::SetPopup(std::optional<Snapshot> snapshot) {
    std::lock_guard lock(m_mutex);
    m_popup = std::move(snapshot);
}

std::optional<QuotaService::Snapshot> QuotaService::ScreenTranslations() const {
    std::lock_guard lock(m_mutex);
    return m_screenTranslations;
}

void QuotaService::SetScreenTranslations(std::optional<Snapshot> snapshot) {
    std::lock_guard lock(m_mutex);
    m_screenTranslations = std::move(snapshot);
}

namespace {

QString ResetText(int64_t seconds) {
    const int64_t minutes = (seconds + 59) / 60;
    if (minutes < 60) return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

}  // namespace

QString QuotaService::FormatUsage(const QString& key, const Snapshot& snapshot) {
    const QString format = Platform::AppHandles::ResourceLoader().GetString(key);
    return Platform::Format(format, QString::number(snapshot.Quota.Used), QString::number(snapshot.Quota.Limit),
                            ResetText(snapshot.ResetInSeconds()));
}

QString QuotaService::FormatUsage(const QString& key, const QString& plainKey,
                                  const std::optional<Snapshot>& snapshot) {
    if (!snapshot) return Platform::AppHandles::ResourceLoader().GetString(plainKey);
    return FormatUsage(key, *snapshot);
}

}  // namespace Lexiwand::Utils::Gateway
