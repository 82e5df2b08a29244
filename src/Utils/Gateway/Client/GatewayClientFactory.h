#pragma once
// Builds the program's gateway client from its configuration and this installation's identity,
// and registers it with GatewayAPIService (built on first use). Sets the crash-report user id.

#include "Utils/Gateway/Client/GatewayClient.h"

namespace Lexiwand::Utils::Gateway {

class GatewayClientFactory {
public:
    // "Lexiwand/2.4.1.0 (Linux; Standalone)": "MSStore" instead when the package publisher equals
    // the configured Store publisher exactly.
    static QString UserAgent(const QString& version, const QString& publisher, const QString& storePublisher);
    // The crash-report user: the first 16 upper-case hex digits of SHA-256(prefix + device id).
    static QString CrashUserId(const QString& deviceId);
    // The client's options from the configuration and this installation; nothing when no gateway
    // is configured.
    static std::optional<GatewayClient::Options> ConfiguredOptions();
    // Null when no gateway is configured. Its quota reports go to QuotaService.
    static std::shared_ptr<GatewayClient> FromConfiguration();
    // Registers FromConfiguration with GatewayAPIService.
    static void Register();
};

}  // namespace Lexiwand::Utils::Gateway
