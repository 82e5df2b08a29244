#include "Utils/Gateway/GatewayAPIService.h"

#include <mutex>

namespace Lexiwand::Utils::Gateway {

namespace {
std::mutex g_mutex;
std::shared_ptr<API> g_api;
}  // namespace

std::shared_ptr<API> GatewayAPIService::EnsureAPI() {
    std::lock_guard lock(g_mutex);
    if (!g_api) throw GatewayNotConfigured(QStringLiteral("Online services are not configured."));
    return g_api;
}

void GatewayAPIService::Install(std::shared_ptr<API> api) {
    std::lock_guard lock(g_mutex);
    g_api = std::move(api);
}

}  // namespace Lexiwand::Utils::Gateway
