#pragma once
// The gateway's refusals: the user's quota is used up (HTTP 402), or the service refused the
// content (HTTP 451; its message is shown to the user as it is). And the failure to read a body.

#include "Platform/Exceptions.h"
#include "Utils/Gateway/SessionQuota.h"

namespace Lexiwand::Utils::Gateway {

class QuotaReachedException : public Platform::Exception {
public:
    explicit QuotaReachedException(QString message, QString detail = {}, SessionQuota quota = {})
        : Platform::Exception(std::move(message)), m_detail(std::move(detail)), m_quota(quota) {}
    // The sentence shown to the user ("Lexinook Pro AI magic ended.").
    const QString& Detail() const noexcept { return m_detail; }
    // The quota from the refusing answer's headers.
    const SessionQuota& Quota() const noexcept { return m_quota; }

private:
    QString m_detail;
    SessionQuota m_quota;
};

LEXIWAND_EXCEPTION(ContentBlockedException, Platform::Exception);

// A gateway body that is not valid JSON or does not fit its record.
LEXIWAND_EXCEPTION(GatewayJsonException, Platform::InvalidData);

}  // namespace Lexiwand::Utils::Gateway
