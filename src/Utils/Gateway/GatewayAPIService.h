#pragma once
// Hands out the process-wide gateway client. Until a client is installed (the gateway client does
// that at start-up; tests install fakes) the online features fail with GatewayNotConfigured, which
// the lookup card shows like any other gateway failure. Thread-safe.

#include "Platform/Exceptions.h"
#include "Utils/Gateway/API.h"

#include <memory>

namespace Lexiwand::Utils::Gateway {

LEXIWAND_EXCEPTION(GatewayNotConfigured, Platform::InvalidOperation);

class GatewayAPIService {
public:
    // The installed client. Throws GatewayNotConfigured ("Online services are not configured.")
    // when there is none.
    static std::shared_ptr<API> EnsureAPI();
    // Makes `api` the process-wide client; null uninstalls it.
    static void Install(std::shared_ptr<API> api);
};

}  // namespace Lexiwand::Utils::Gateway
