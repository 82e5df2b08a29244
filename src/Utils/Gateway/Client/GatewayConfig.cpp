/*
 * Reads the gateway addresses from one source, either the environment or the JSON file, and passes
 * every text through the same https check. The two sources are never mixed, so the file is not
 * consulted once the environment names gateways, even if none of those addresses passes.
 */
#include "Utils/Gateway/Client/GatewayConfig.h"

#include "Helpers/PackageHelper.h"
#include "Utils/Downloads/FileServers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace Lexiwand::Utils::Gateway {

using Downloads::FileServers;

QString GatewayConfig::DefaultFile() { return Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/gateway.json"); }

GatewayConfig GatewayConfig::Load() { return Load(DefaultFile(), QProcessEnvironment::systemEnvironment()); }

GatewayConfig GatewayConfig::Load(const QString& file, const QProcessEnvironment& environment) {
    GatewayConfig config;
    QStringList primaries;
    QString china;
    const QString fromEnvironment = environment.value(QStringLiteral("LEXIWAND_GATEWAYS"));
    // A blank value counts as unset. The China variable is read only in this branch, so setting it
    // alone has no effect.
    if (!fromEnvironment.trimmed().isEmpty()) {
        primaries = fromEnvironment.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        china = environment.value(QStringLiteral("LEXIWAND_CHINA_GATEWAY"));
    } else {
        QFile in(file);
        if (in.open(QIODevice::ReadOnly)) {
            // At most 64 KiB is read. Text cut off there, like malformed JSON, parses to an empty
            // object and leaves nothing configured.
            const QJsonObject object = QJsonDocument::fromJson(in.read(64 * 1024)).object();
            for (const QJsonValue& value : object.value(QStringLiteral("PrimaryGateways")).toArray())
                primaries.append(value.toString());
            china = object.value(QStringLiteral("ChinaGateway")).toString();
        }
    }
    for (const QString& text : primaries)
        if (auto url = FileServers::HttpsBaseAddress(text)) config.PrimaryGateways.push_back(*url);
    if (!china.trimmed().isEmpty()) config.ChinaGateway = FileServers::HttpsBaseAddress(china);
    return config;
}

}  // namespace Lexiwand::Utils::Gateway
