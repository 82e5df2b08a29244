#pragma once
// The vendor gateway as the dictionary list and its online dictionaries use it. The gateway client
// implements it; tests substitute their own. Every call may run on any thread and completes
// wherever the implementation resumes; failures (quota reached, blocked content, blocked
// connection, network errors) are thrown to the awaiting caller, a cancellation as
// OperationCanceled.

#include "Platform/CancellationToken.h"
#include "Platform/Tasks.h"
#include "Utils/Gateway/GatewayRecords.h"
#include "Utils/Gateway/LexinookResponse.h"
#include "Utils/Gateway/QuotaService.h"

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
};

}  // namespace Lexiwand::Utils::Gateway
