/*
 * Works out the ways to reach each file server and in which order they are listed. BuildRoutes
 * asks the given lookup for a proxy per server; SystemProxyFor is such a lookup, backed by Qt's
 * system settings.
 */
#include "Utils/Downloads/DownloadRoute.h"

#include "Utils/Downloads/FileServers.h"

#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>

namespace Lexiwand::Utils::Downloads {

QString DownloadRoute::Description() const {
    if (!Proxy) return Server.host();
    return QStringLiteral("%1 via %2:%3").arg(Server.host(), Proxy->host()).arg(Proxy->port(8080));
}

std::optional<QUrl> SystemProxyFor(const QUrl& address) {
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(address))) {
        // The list is in order of preference, so a direct entry ends the search even if proxies
        // follow; other proxy types are passed over.
        if (proxy.type() == QNetworkProxy::NoProxy) return std::nullopt;
        if (proxy.type() != QNetworkProxy::HttpProxy) continue;
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(proxy.hostName());
        url.setPort(proxy.port());
        return url;
    }
    return std::nullopt;
}

std::vector<DownloadRoute> BuildRoutes(const std::vector<QUrl>& servers, const QString& path, const ProxyLookup& proxyFor) {
    std::vector<DownloadRoute> routes;
    for (const QUrl& server : servers) {
        if (proxyFor) {
            // The lookup gets the file's full address, not just the server's. Servers A and B with
            // proxy P yield A via P, A, B via P, B; an empty lookup yields only A, B.
            if (auto proxy = proxyFor(FileServers::FileUrl(server, path))) routes.push_back({server, *proxy});
        }
        routes.push_back({server, std::nullopt});
    }
    return routes;
}

}  // namespace Lexiwand::Utils::Downloads
