#include "Utils/Gateway/API.h"

#include "Utils/Gateway/GatewayAPIService.h"

namespace Lexiwand::Utils::Gateway {

QCoro::AsyncGenerator<QString> API::LexinookExplain(QString, QString, QString, QString, QString, QString,
                                                     Platform::CancellationToken) {
    throw GatewayNotConfigured(QStringLiteral("AI explanations are not available from this service."));
    co_return;
}

Platform::Task<std::pair<ParagraphTranslateResponse, std::optional<SessionQuota>>> API::TranslateParagraph(
    QString, QString, QString, QString, QString, QString, Platform::CancellationToken) {
    throw GatewayNotConfigured(QStringLiteral("Paragraph translation is not available from this service."));
    co_return std::pair<ParagraphTranslateResponse, std::optional<SessionQuota>>{};
}

QCoro::AsyncGenerator<ScreenTranslateItem> API::TranslateScreen(QStringList, QString, QString, QString, QString, QString,
                                                                Platform::CancellationToken) {
    throw GatewayNotConfigured(QStringLiteral("Screen translation is not available from this service."));
    co_return;
}

}  // namespace Lexiwand::Utils::Gateway
