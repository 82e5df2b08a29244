/*
 * Keeps one shared client behind a mutex, built on demand by the registered factory or installed
 * directly.
 */
#include "Utils/Gateway/GatewayAPIService.h"

#include <mutex>

namespace Lexiwand::Utils::Gateway {

namespace {
std::mutex g_mutex;
std::shared_ptr<API> g_api;
std::function<std::shared_ptr<API>()> g_factory;
}  // namespace

namespace {
std::shared_ptr<API> BuiltAPI() {
    std::lock_guard lock(g_mutex);
    // The factory runs with the mutex held, so it must not call back into this class. A null
    // result is not remembered: the next call tries again.
    if (!g_api && g_factory) g_api = g_factory();
    return g_api;
}
}  // namespace

bool GatewayAPIService::IsConfigured() { return BuiltAPI() != nullptr; }

std::shared_ptr<API> GatewayAPIService::EnsureAPI() {
    std::shared_ptr<API> api = BuiltAPI();
    if (!api) throw GatewayNotConfigured(QStringLiteral("Online services are not configured."));
    return api;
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
        // The client is moved out so that dispose runs without the lock. Clearing the factory too
        // keeps a later EnsureAPI from building a new client; it throws instead.
        api = std::move(g_api);
        g_factory = nullptr;
    }
    if (api && dispose) dispose(*api);
}

}  // namespace Lexiwand::Utils::Gateway
