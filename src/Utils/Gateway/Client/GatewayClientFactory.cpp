/*
 * Gathers the configured gateway addresses, this installation's identity and the system language
 * into one set of options and builds the gateway client from them. Without a configured gateway
 * the chain stops at the options: no client is made and the crash-report scope is left alone. With
 * one, the new client's quota reports are wired to QuotaService, and a hash of the device id
 * becomes the crash-report user.
 */
#include "Utils/Gateway/Client/GatewayClientFactory.h"

#include "Helpers/Hwid/HwidHelper.h"
#include "Helpers/PackageHelper.h"
#include "Utils/CrashReporting/CrashReportingConfig.h"
#include "Utils/CrashReporting/CrashReports.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "Utils/Gateway/QuotaService.h"

#include <QCryptographicHash>
#include <QLocale>

namespace Lexiwand::Utils::Gateway {

QString GatewayClientFactory::UserAgent(const QString& version, const QString& publisher, const QString& storePublisher) {
    // Without the emptiness test, a package with no publisher would equal an unset Store publisher
    // and be labelled MSStore.
    const bool store = !storePublisher.isEmpty() && publisher == storePublisher;
    return QStringLiteral("Lexiwand/%1 (Linux; %2)").arg(version, store ? QStringLiteral("MSStore") : QStringLiteral("Standalone"));
}

QString GatewayClientFactory::CrashUserId(const QString& deviceId) {
    static const QString kPrefix = QStringLiteral("lexiwand-crash-id");  // 17 characters
    // Sixteen hex digits are the first 8 bytes of the digest. The same device id gives the same
    // user id on each run.
    return QString::fromLatin1(QCryptographicHash::hash((kPrefix + deviceId).toUtf8(), QCryptographicHash::Sha256).toHex().toUpper().left(16));
}

std::optional<GatewayClient::Options> GatewayClientFactory::ConfiguredOptions() {
    GatewayClient::Options options;
    options.Config = GatewayConfig::Load();
    // Checked first, so an unconfigured program never computes its hardware id.
    if (!options.Config.IsConfigured()) return std::nullopt;
    options.DeviceId = Helpers::Hwid::HwidHelper::GetRobustHwid();
    options.AppVersion = Helpers::PackageHelper::Get4digitVersion();
    options.UserAgent = UserAgent(options.AppVersion, Helpers::PackageHelper::Publisher(),
                                  CrashReporting::CrashReportingConfig::Load().StorePublisher);
    // The C/POSIX locale names no language ("C"): ask for English then.
    const QStringList languages = QLocale().uiLanguages();
    const QString first = languages.isEmpty() ? QString() : languages.first();
    options.AcceptLanguage = first.isEmpty() || first == QLatin1String("C") || first == QLatin1String("POSIX")
                                 ? QStringLiteral("en")
                                 : first;
    return options;
}

std::shared_ptr<GatewayClient> GatewayClientFactory::FromConfiguration() {
    std::optional<GatewayClient::Options> options = ConfiguredOptions();
    if (!options) return nullptr;
    // Copied before the options are moved into the client, because the crash-report id is derived
    // from it afterwards.
    const QString deviceId = options->DeviceId;
    auto client = GatewayClient::Create(std::move(*options));
    // The subscription lives as long as the client.
    static Platform::Event<QuotaBucket, SessionQuota>::Subscription subscription;
    subscription = client->QuotaReceived.Subscribe(
        [](const QuotaBucket& bucket, const SessionQuota& quota) { QuotaService::Instance().OnQuotaReceived(bucket, quota); });
    const QString userId = CrashUserId(deviceId);
    CrashReporting::CrashReports::ConfigureScope([userId](CrashReporting::CrashScope& scope) { scope.SetUser(userId); });
    return client;
}

void GatewayClientFactory::Register() {
    // A null client stays null through the cast.
    GatewayAPIService::SetFactory([] { return std::static_pointer_cast<API>(FromConfiguration()); });
}

}  // namespace Lexiwand::Utils::Gateway
