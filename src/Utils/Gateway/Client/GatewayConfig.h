#pragma once
// Where the vendor's gateways are. Never built in: the environment (LEXIWAND_GATEWAYS, HTTPS base
// addresses separated by spaces, primary first; LEXIWAND_CHINA_GATEWAY), else "gateway.json" in the
// local data folder: {"PrimaryGateways": ["https://…", "https://…"], "ChinaGateway": "https://…"}.
// Addresses other than plain https base addresses are dropped. The application key is not here:
// it lives in the desktop secret store (AppKeyStore).

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace Lexiwand::Utils::Gateway {

struct GatewayConfig {
    std::vector<QUrl> PrimaryGateways;
    std::optional<QUrl> ChinaGateway;

    bool IsConfigured() const { return !PrimaryGateways.empty(); }

    // The process's configuration. Never throws; an unreadable file counts as absent.
    static GatewayConfig Load();
    static GatewayConfig Load(const QString& file, const QProcessEnvironment& environment);
    static QString DefaultFile();
};

}  // namespace Lexiwand::Utils::Gateway
