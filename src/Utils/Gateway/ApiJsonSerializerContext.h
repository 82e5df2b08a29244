#pragma once
// Every body exchanged with the gateway is written and read here.
//
// Writing is compact, in the record's field order, every field every time (a field without value
// as null; only the feedback's e-mail and rating are left out). Strings escape everything outside
// printable ASCII and the HTML-special characters as \uXXXX, so the signed bytes are the same
// whatever the text. Whole doubles are written without a fraction.
//
// Reading is strict: keys match exactly, unknown keys are skipped, a missing required key, a value
// of the wrong JSON kind, an integer with a fraction or outside 32 bits, or an enumeration value
// that names no member fails the whole body with GatewayJsonException. A body that is just `null`
// reads as no record.

#include "Utils/Gateway/GatewayRecords.h"
#include "Utils/Gateway/LexinookResponse.h"

#include <QByteArray>

#include <optional>

namespace Lexiwand::Utils::Gateway {

class ApiJsonSerializerContext {
public:
    static QByteArray Write(const LexinookRequest& request);
    static QByteArray Write(const LexinookExplainRequest& request);
    static QByteArray Write(const WordContextTranslateRequest& request);
    static QByteArray Write(const ParagraphTranslateRequest& request);
    static QByteArray Write(const ScreenTranslateRequest& request);
    static QByteArray Write(const TTSRequest& request);
    static QByteArray Write(const FeedbackRequest& request);
    static QByteArray Write(const QuotaRequest& request);
    static QByteArray Write(const CatalogDictionaryEntry& entry);
    static QByteArray Write(const SessionQuota& quota);
    // The vendor dictionary's answer under its wire keys, indented, for people to read (an AI
    // report): enumerations by member name, non-ASCII and HTML characters as they are.
    static QByteArray WriteReadable(const LexinookResponse& answer);

    // One JSON value of type T from UTF-8 bytes (a byte-order mark is allowed).
    template <typename T>
    static std::optional<T> Read(const QByteArray& utf8);

    // A JSON string literal of `text` under the escaping rule above.
    static QByteArray Quote(const QString& text);
};

template <> std::optional<LexinookResponse> ApiJsonSerializerContext::Read(const QByteArray&);
template <> std::optional<WordContextTranslateResponse> ApiJsonSerializerContext::Read(const QByteArray&);
template <> std::optional<ParagraphTranslateResponse> ApiJsonSerializerContext::Read(const QByteArray&);
template <> std::optional<ScreenTranslateItem> ApiJsonSerializerContext::Read(const QByteArray&);
template <> std::optional<DictionaryCatalogResponse> ApiJsonSerializerContext::Read(const QByteArray&);
template <> std::optional<CatalogDictionaryEntry> ApiJsonSerializerContext::Read(const QByteArray&);
template <> std::optional<GameDefaultsResponse> ApiJsonSerializerContext::Read(const QByteArray&);
template <> std::optional<CheckVersionResponse> ApiJsonSerializerContext::Read(const QByteArray&);
template <> std::optional<RegisterDeviceResponse> ApiJsonSerializerContext::Read(const QByteArray&);
template <> std::optional<QuotaResponse> ApiJsonSerializerContext::Read(const QByteArray&);
template <> std::optional<SessionQuota> ApiJsonSerializerContext::Read(const QByteArray&);

}  // namespace Lexiwand::Utils::Gateway
