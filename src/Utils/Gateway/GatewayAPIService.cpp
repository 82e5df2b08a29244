#include "Utils/Gateway/GatewayAPIService.h"

#include <mutex>

namespace Lexiwand::Utils::Gateway {

namespace {
std::mutex g_mutex;
std::shared_ptr<API> g_api;
std::function<std::shared_ptr<API>()> g_factory;

// The client, built on first use; null when nothing is configured. Under g_mutex.
const std::shared_ptr<API>& BuiltClient() {
    if (!g_api && g_factory) g_api = g_factory();
    return g_api;
}
}  // namespace

std::shared_ptr<API> GatewayAPIService::EnsureAPI() {
    std::lock_guard lock(g_mutex);
    if (!BuiltClient()) throw GatewayNotConfigured(QStringLiteral("Online services are not configured."));
    return g_api;
}

bool GatewayAPIService::IsConfigured() {
    std::lock_guard lock(g_mutex);
    return BuiltClient() != nullptr;
}

void GatewayAPIService::Install(std::shared_ptr<API> api) {
    std::lock_guard lock(g_mutex);
    g_api = std::move(api);
}

void GatewayAPIService::SetFactory(std::function<std::shared_ptr<API>()> factory) {
    std::lock_guard lock(g_mutex);
    g_factory = std::move(factory);
}

void GatewayAPIService::Dispose(const std::function<void(API&)>& dispose) {
    std::shared_ptr<API> api;
    {
        std::lock_guard lock(g_mutex);
        api = std::move(g_api);
        g_factory = nullptr;
    }
    if (api && dispose) dispose(*api);
}

}  // namespace Lexiwand::Utils::Gateway
