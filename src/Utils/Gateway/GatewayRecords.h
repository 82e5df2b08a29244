#pragma once
// The records the gateway client writes and reads (plain values). Text fields the wire marks as
// optional are std::optional; a null QString in a required field stands for a JSON null.

#include "Utils/Gateway/CatalogDictionaryEntry.h"
#include "Utils/Gateway/GatewayEnums.h"
#include "Utils/Gateway/SessionQuota.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace Lexiwand::Utils::Gateway {

// The vendor's dictionary catalogue.
class DictionaryCatalogResponse {
public:
    std::vector<CatalogDictionaryEntry> Dictionaries;
};

// The source of a text to translate and the language to translate it into.
struct TranslateRequestBase {
    QString TargetLanguage;
    std::optional<QString> SourceExecutable;
    std::optional<QString> WindowTitle;
    std::optional<QString> OcrLanguage;
};

struct WordContextTranslateRequest : TranslateRequestBase {
    QString Text;
};

// The translation of a word's context.
class WordContextTranslateResponse {
public:
    QString TranslationHtml;  // the translated context, as HTML
};

struct ParagraphTranslateRequest : TranslateRequestBase {
    QString Text;
};

struct ParagraphTranslateResponse {
    QString Translation;
};

struct ScreenTranslateRequest : TranslateRequestBase {
    QStringList Paragraphs;  // in screen order; the answer refers to them by index
};

// One line of the streamed screen translation.
struct ScreenTranslateItem {
    int32_t Index = 0;
    QString Translation;
    bool operator==(const ScreenTranslateItem&) const = default;
};

struct TTSRequest {
    QString Text;
    QString Language;
};

struct LexinookRequest {
    QString Word;
    QString Context;
    QString DefinitionLanguage;
    QString HeadwordTranslationLanguage;
    std::optional<QString> SourceExecutable;
    std::optional<QString> WindowTitle;
    QString OcrLanguage;
};

struct LexinookExplainRequest {
    QString Headword;
    QString Context;
    QString ExplanationLanguage;
    std::optional<QString> SourceExecutable;
    std::optional<QString> WindowTitle;
};

// The vendor's recommended settings for one game.
struct GameDefaults {
    std::optional<QString> ExecutableName = QStringLiteral("");  // none when the answer has no key
    std::optional<bool> FocusOverlay;
    std::optional<bool> AutoPause;
};

struct GameDefaultsResponse {
    std::vector<GameDefaults> Games;
};

struct CheckVersionResponse {
    UpdateStatus Status = UpdateStatus::UpToDate;
    QString Latest;
    std::optional<QString> Url;
};

struct FeedbackRequest {
    QString Kind;  // "review" or "ai_report"
    QString Message;
    std::optional<QString> Email;   // left out of the body when none
    std::optional<int32_t> Rating;  // left out of the body when none
};

struct RegisterDeviceResponse {
    QString DeviceToken;
};

struct QuotaRequest {};

struct QuotaResponse {
    std::optional<SessionQuota> Popup;
    std::optional<SessionQuota> Screen;
};

}  // namespace Lexiwand::Utils::Gateway
