#pragma once
// The watchdog's verdict on an attempt: the server sent nothing for too long (TooSlow false) or
// sent too slowly over a whole window (TooSlow true).

#include "Platform/Exceptions.h"

namespace Lexiwand::Utils::Downloads {

class ServerTimeoutException : public Platform::TimeoutError {
public:
    ServerTimeoutException(QString message, bool tooSlow)
        : TimeoutError(message.isEmpty() ? QStringLiteral("The operation has timed out.") : std::move(message)),
          m_tooSlow(tooSlow) {}
    bool TooSlow() const noexcept { return m_tooSlow; }

private:
    bool m_tooSlow;
};

}  // namespace Lexiwand::Utils::Downloads
