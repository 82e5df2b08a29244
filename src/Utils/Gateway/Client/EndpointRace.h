#pragma once
// Which gateway to talk to: every primary gateway is probed at once through the system proxy;
// where a proxy applies, a direct probe of the same gateway follows after a head start of 0.5 s
// unless the proxied one has already succeeded; the China gateway (when configured) starts 0.5 s
// after the race, or as soon as all primary probes have failed, and only if none succeeded. The
// first probe that confirms its gateway wins; the rest are cancelled.

#include "Platform/CancellationToken.h"
#include "Platform/Clock.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/Client/GatewayHttpClient.h"

#include <functional>
#include <optional>
#include <vector>

namespace Lexiwand::Utils::Gateway {

class EndpointRace {
public:
    static constexpr std::chrono::milliseconds kHeadStart{500};

    // A probe of one address through the proxy or directly: the route when the gateway answered
    // correctly, else nothing. May fail (counts as nothing).
    using Probe = std::function<Platform::Task<std::optional<GatewayRoute>>(QUrl address, bool useProxy,
                                                                            Platform::CancellationToken token)>;
    // Whether the system names a proxy for an address.
    using ProxyCheck = std::function<bool(const QUrl& address)>;

    static Platform::Task<std::optional<GatewayRoute>> RunAsync(std::vector<QUrl> primaries, std::optional<QUrl> china,
                                                                Probe probe, ProxyCheck hasProxy, Platform::IClock& clock);
};

}  // namespace Lexiwand::Utils::Gateway
