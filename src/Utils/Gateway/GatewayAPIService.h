#pragma once
// Hands out the process-wide gateway client. The program registers how to build it at start-up
// (no network I/O); the first EnsureAPI builds it, once, under a lock. Without a client (nothing
// configured; tests install fakes) the online features fail with GatewayNotConfigured, which the
// lookup card shows like any other gateway failure and NetworkFailure counts as expected (never a
// crash report). Thread-safe.

#include "Platform/Exceptions.h"
#include "Utils/Gateway/API.h"

#include <functional>
#include <memory>

namespace Lexiwand::Utils::Gateway {

using Platform::GatewayNotConfigured;

class GatewayAPIService {
public:
    // The client. Throws GatewayNotConfigured ("Online services are not configured.") when there
    // is none and none can be built.
    static std::shared_ptr<API> EnsureAPI();
    // Whether EnsureAPI would hand out a client (builds it when it can; no network I/O). The card
    // leaves the online kinds out when this is false.
    static bool IsConfigured();
    // Makes `api` the process-wide client; null uninstalls it.
    static void Install(std::shared_ptr<API> api);
    // How EnsureAPI builds the client on first use; the factory returns null when the gateway is
    // not configured.
    static void SetFactory(std::function<std::shared_ptr<API>()> factory);
    // Releases the client (exit sequence); `dispose` runs on it first.
    static void Dispose(const std::function<void(API&)>& dispose = {});
};

}  // namespace Lexiwand::Utils::Gateway
