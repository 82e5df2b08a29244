/*
 * Supplies default bodies for the optional gateway operations, so an implementation overrides just
 * the ones it offers. Each default fails with GatewayNotConfigured, either with a text of its own
 * or through NotConfigured, which holds the shared one. The arguments are ignored, the
 * cancellation token included, so a cancelled call fails in the same way.
 */
#include "Utils/Gateway/API.h"

#include "Utils/Gateway/GatewayAPIService.h"

namespace Lexiwand::Utils::Gateway {

namespace {
[[noreturn]] void NotConfigured() {
    throw GatewayNotConfigured(QStringLiteral("Online services are not configured."));
}
}  // namespace

QCoro::AsyncGenerator<QString> API::LexinookExplain(QString, QString, QString, QString, QString, QString,
                                                     Platform::CancellationToken) {
    throw GatewayNotConfigured(QStringLiteral("AI explanations are not available from this service."));
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // the call itself, before the caller had a generator to advance.
    co_return;
}

Platform::Task<std::pair<ParagraphTranslateResponse, std::optional<SessionQuota>>> API::TranslateParagraph(
    QString, QString, QString, QString, QString, QString, Platform::CancellationToken) {
    throw GatewayNotConfigured(QStringLiteral("Paragraph translation is not available from this service."));
    // The empty pair only satisfies the result type of the task; no caller receives it.
    co_return std::pair<ParagraphTranslateResponse, std::optional<SessionQuota>>{};
}

QCoro::AsyncGenerator<ScreenTranslateItem> API::TranslateScreen(QStringList, QString, QString, QString, QString, QString,
                                                                Platform::CancellationToken) {
    throw GatewayNotConfigured(QStringLiteral("Screen translation is not available from this service."));
    co_return;
}

Platform::Task<std::optional<QuotaResponse>> API::GetQuota(Platform::CancellationToken) {
    NotConfigured();
    co_return std::nullopt;
}

Platform::Task<std::optional<CheckVersionResponse>> API::CheckVersion(Platform::CancellationToken) {
    NotConfigured();
    co_return std::nullopt;
}

Platform::Task<std::optional<GameDefaultsResponse>> API::GetGameDefaults(Platform::CancellationToken) {
    NotConfigured();
    co_return std::nullopt;
}

Platform::Task<QByteArray> API::TTS(QString, QString, Platform::CancellationToken) {
    NotConfigured();
    co_return QByteArray();
}

Platform::Task<void> API::SendFeedback(QString, QString, std::optional<QString>, std::optional<int32_t>) {
    NotConfigured();
    co_return;
}

}  // namespace Lexiwand::Utils::Gateway
