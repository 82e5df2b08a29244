#pragma once
// One way to reach a file server: directly, or through an HTTP proxy (HTTPS is tunnelled with
// CONNECT). Routes are values; the downloader keeps the one that answered for the whole process.

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

namespace Lexiwand::Utils::Downloads {

struct DownloadRoute {
    QUrl Server;                // base address of the file server
    std::optional<QUrl> Proxy;  // HTTP proxy; none: direct

    // Where the TCP connection goes.
    QUrl ConnectTo() const { return Proxy ? *Proxy : Server; }
    // "host", or "host via proxyhost:port".
    QString Description() const;
    bool operator==(const DownloadRoute& other) const { return Server == other.Server && Proxy == other.Proxy; }
};

// The HTTP proxy the system names for an address, or none for a direct connection.
using ProxyLookup = std::function<std::optional<QUrl>(const QUrl& address)>;
// The system's proxy settings (https_proxy, no_proxy, …) through Qt's system proxy factory.
std::optional<QUrl> SystemProxyFor(const QUrl& address);

// For each server in order: the route through its proxy (when one is named), then the direct one.
std::vector<DownloadRoute> BuildRoutes(const std::vector<QUrl>& servers, const QString& path, const ProxyLookup& proxyFor);

}  // namespace Lexiwand::Utils::Downloads
