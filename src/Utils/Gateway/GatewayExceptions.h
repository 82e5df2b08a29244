#pragma once
// The gateway's refusals: the user's quota is used up (HTTP 402), or the service refused the
// content (HTTP 451; its message is shown to the user as it is).

#include "Platform/Exceptions.h"

namespace Lexiwand::Utils::Gateway {

LEXIWAND_EXCEPTION(QuotaReachedException, Platform::Exception);
LEXIWAND_EXCEPTION(ContentBlockedException, Platform::Exception);

}  // namespace Lexiwand::Utils::Gateway
