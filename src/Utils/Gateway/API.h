#pragma once
// The vendor gateway as the rest of the program uses it. The gateway client implements it; tests
// substitute their own. Every call may run on any thread and completes wherever the
// implementation resumes; failures (quota reached, blocked content, blocked connection, network
// errors) are thrown to the awaiting caller, a cancellation as OperationCanceled. Calls a
// substitute does not provide throw GatewayNotConfigured.

#include "Platform/CancellationToken.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/GatewayRecords.h"
#include "Utils/Gateway/LexinookResponse.h"
#include "Utils/Gateway/SessionQuota.h"

#include <QByteArray>
#include <QCoro/QCoroAsyncGenerator>
#include <QString>

#include <QStringList>
#include <optional>
#include <utility>

namespace Lexiwand::Utils::Gateway {

class API {
public:
    virtual ~API() = default;

    // The catalogue, or nothing when the gateway sent an empty answer.
    virtual Platform::Task<std::optional<DictionaryCatalogResponse>> GetDictionaryCatalog(
        Platform::CancellationToken token) = 0;

    virtual Platform::Task<WordContextTranslateResponse> TranslateWordContext(
        QString contextHtml, QString targetLanguageTag, QString lookupId, QString executableName,
        QString windowTitle, QString ocrLanguageTag, Platform::CancellationToken token) = 0;

    virtual Platform::Task<LexinookResponse> Lexinook(QString word, QString contextHtml, QString definitionLanguageTag,
                                                      QString translationLanguageTag, QString lookupId,
                                                      QString executableName, QString windowTitle,
                                                      QString ocrLanguageTag, Platform::CancellationToken token) = 0;

    // The AI explanation of a headword in its context, streamed as text pieces in arrival order.
    // Throws QuotaReachedException, ContentBlockedException or network failures while advanced.
    // A client without the service throws GatewayNotConfigured on the first advance.
    virtual QCoro::AsyncGenerator<QString> LexinookExplain(QString headword, QString contextHtml,
                                                           QString translationLanguageTag, QString lookupId,
                                                           QString executableName, QString windowTitle,
                                                           Platform::CancellationToken token);

    // One paragraph of a screen, with the screen-translation quota the answer reported (none when
    // it reported none). A client without the service throws GatewayNotConfigured.
    virtual Platform::Task<std::pair<ParagraphTranslateResponse, std::optional<SessionQuota>>> TranslateParagraph(
        QString text, QString targetLanguageTag, QString lookupId, QString executableName, QString windowTitle,
        QString ocrLanguageTag, Platform::CancellationToken token);

    // All paragraphs of a screen in one request, their translations streamed in arrival order,
    // each naming its paragraph by index. Throws as LexinookExplain while advanced.
    virtual QCoro::AsyncGenerator<ScreenTranslateItem> TranslateScreen(QStringList paragraphs, QString targetLanguageTag,
                                                                      QString lookupId, QString executableName,
                                                                      QString windowTitle, QString ocrLanguageTag,
                                                                      Platform::CancellationToken token);
    // Both quota buckets, or nothing for an empty answer.
    virtual Platform::Task<std::optional<QuotaResponse>> GetQuota(Platform::CancellationToken token);
    // Whether a newer version exists, or nothing for an empty answer.
    virtual Platform::Task<std::optional<CheckVersionResponse>> CheckVersion(Platform::CancellationToken token);
    // The gateway's recommended settings per game, or nothing for an empty answer.
    virtual Platform::Task<std::optional<GameDefaultsResponse>> GetGameDefaults(Platform::CancellationToken token);
    // Spoken audio of `text` (the gateway's audio format, bytes as received).
    virtual Platform::Task<QByteArray> TTS(QString text, QString languageTag, Platform::CancellationToken token);
    // Sends a review ("review") or an AI report ("ai_report"); a blank e-mail is sent as none.
    virtual Platform::Task<void> SendFeedback(QString kind, QString message, std::optional<QString> email,
                                              std::optional<int32_t> rating);
};

}  // namespace Lexiwand::Utils::Gateway
