#pragma once
// One bucket of the usage quota as the gateway reports it, and which bucket it is.

#include <cstdint>

namespace Lexiwand::Utils::Gateway {

enum class QuotaBucket { Popup = 0, Screen = 1 };

struct SessionQuota {
    int32_t Used = 0;
    int32_t Limit = 0;
    int32_t ResetInSeconds = 0;
    bool operator==(const SessionQuota&) const = default;
};

}  // namespace Lexiwand::Utils::Gateway
