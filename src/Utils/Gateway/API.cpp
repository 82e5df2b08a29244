#include "Utils/Gateway/API.h"

#include "Utils/Gateway/GatewayAPIService.h"

namespace Lexiwand::Utils::Gateway {

QCoro::AsyncGenerator<QString> API::LexinookExplain(QString, QString, QString, QString, QString, QString,
                                                     Platform::CancellationToken) {
    throw GatewayNotConfigured(QStringLiteral("AI explanations are not available from this service."));
    co_return;
}

}  // namespace Lexiwand::Utils::Gateway
