/*
 * Fetches the gateway's version verdict, keeps it behind a mutex and announces what changed.
 * CheckAsync awaits the answer and posts Apply to the UI dispatcher; Apply stores status, version
 * and address together and then raises the events. OpenDownloadAsync later uses the stored
 * address, so it does nothing until an answer has brought one.
 */
#include "Utils/Gateway/Client/UpdateService.h"

#include "Helpers/NetworkFailure.h"
#include "Helpers/PackageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/UiDispatcher.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include <QDesktopServices>
#include <QStringList>
#include <QUrl>
#include <QVersionNumber>

namespace Lexiwand::Utils::Gateway {

UpdateService& UpdateService::Instance() {
    static UpdateService instance;
    return instance;
}

UpdateStatus UpdateService::Status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<QString> UpdateService::LatestVersion() const {
    std::lock_guard lock(m_mutex);
    return m_latest;
}

QString UpdateService::DisplayVersion(const QString& latest) {
    const QStringList parts = latest.split(QLatin1Char('.'));
    if (parts.size() < 3) return latest;
    for (const QString& part : parts) {
        bool ok = false;
        // All parts are checked, even those cut off afterwards: "2.4.1.x" comes back whole, as
        // does "2.4" through the length test above.
        if (part.toInt(&ok) < 0 || !ok) return latest;
    }
    return parts.mid(0, 3).join(QLatin1Char('.'));
}

void UpdateService::Apply(const CheckVersionResponse& answer) {
    std::optional<QString> latest;
    // An up-to-date verdict clears the version, so LatestVersion has a value only while an update
    // is available or required.
    if (answer.Status != UpdateStatus::UpToDate) latest = DisplayVersion(answer.Latest);
    bool statusChanged = false;
    bool latestChanged = false;
    {
        std::lock_guard lock(m_mutex);
        m_url = answer.Url;
        statusChanged = m_status != answer.Status;
        m_status = answer.Status;
        latestChanged = m_latest != latest;
        m_latest = latest;
    }
    // Raised after the lock is released, because a handler that calls Status() or LatestVersion()
    // takes the same non-recursive mutex.
    if (statusChanged) PropertyChanged.Raise(QStringLiteral("Status"));
    if (latestChanged) PropertyChanged.Raise(QStringLiteral("LatestVersion"));
}

// The parameters are taken by value so that they live in the coroutine's frame across the await.
Platform::Task<void> UpdateService::CheckAsync(std::shared_ptr<API> api, QString publisher) {
    if (publisher.isEmpty()) publisher = Helpers::PackageHelper::Publisher();
    if (publisher.contains(QStringLiteral("CN=Local"))) co_return;
    try {
        // Inside the try block, so that a missing configuration ends in the handler below and does
        // not reach the caller.
        if (!api) api = GatewayAPIService::EnsureAPI();
        const std::optional<CheckVersionResponse> answer = co_await api->CheckVersion(Platform::CancellationToken());
        if (!answer) co_return;
        auto* dispatcher = Platform::AppHandles::AppDispatcherQueue();
        // Without a UI dispatcher the answer is dropped and the earlier state stays.
        if (!dispatcher) co_return;
        dispatcher->Post([this, value = *answer] { Apply(value); });
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!Helpers::NetworkFailure::IsExpected(error))
            Platform::CrashReporting::CaptureException(error, QStringLiteral("UpdateService.CheckAsync"), true);
    }
}

Platform::Task<void> UpdateService::OpenDownloadAsync() {
    std::optional<QString> address;
    {
        std::lock_guard lock(m_mutex);
        address = m_url;
    }
    if (!address) co_return;
    // fromUserInput completes a bare host name with http, so such an address fails the https test
    // below.
    const QUrl url = QUrl::fromUserInput(*address);
    // Only a web page: an address from outside must not open local files or other handlers.
    if (!url.isValid() || url.scheme() != QStringLiteral("https"))
        throw Platform::ArgumentError(QStringLiteral("The download address is not an https address."));
    const bool opened = Launcher ? Launcher(url) : QDesktopServices::openUrl(url);
    if (!opened) throw Platform::InvalidOperation(QStringLiteral("The download page could not be opened."));
}

}  // namespace Lexiwand::Utils::Gateway
