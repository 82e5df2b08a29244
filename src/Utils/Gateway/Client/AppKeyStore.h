#pragma once
// The gateway's 8-byte application key in the desktop secret store (Secret Service through
// QtKeychain and libsecret; no plain-file fall-back). Stored as 16 hexadecimal digits under the
// service "Lexiwand", key "gateway-app-key". `lexiwand-gateway set-app-key` puts it there.

#include "Platform/Tasks.h"
#include "Utils/Gateway/Client/GatewaySigner.h"

#include <optional>

namespace Lexiwand::Utils::Gateway {

class AppKeyStore {
public:
    // The key, or nothing when none is stored. Throws InvalidOperation when the secret store cannot
    // be reached, FormatError when the stored text is not an 8-byte key in hexadecimal.
    static Platform::Task<std::optional<SecretBytes>> ReadAsync();
    // Stores `hexKey` (16 hexadecimal digits); throws ArgumentError for anything else and
    // InvalidOperation when the secret store refuses.
    static Platform::Task<void> WriteAsync(SecretBytes hexKey);
    // Parses 16 hexadecimal digits into the 8 key bytes; throws FormatError otherwise.
    static SecretBytes ParseHexKey(const SecretBytes& hexKey);
};

}  // namespace Lexiwand::Utils::Gateway
