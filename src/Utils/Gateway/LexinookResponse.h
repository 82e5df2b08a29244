#pragma once
// The vendor dictionary's structured entry for a word in its context, with the enumerations and
// lists of its wire record (part of speech, gender, CEFR level, inflection, labels, parts). A plain
// value.

#include "Utils/Gateway/GatewayEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Lexiwand::Utils::Gateway {

class LexinookResponse {
public:
    QString Headword;
    QString DisplayForm;
    QString LanguageTag;
    std::optional<QString> Ipa;
    std::optional<QString> Reading;
    std::optional<QString> Transliteration;
    std::optional<QString> Article;
    std::optional<QString> Forms;
    QString Definition;
    QString Translation;
    std::optional<QStringList> Synonyms = QStringList();
    std::optional<Gateway::PartOfSpeech> PartOfSpeech;
    std::optional<GrammaticalGender> Gender;
    QList<InflectionValue> Inflection;
    QList<UsageLabel> Labels;
    std::optional<Gateway::CefrLevel> CefrLevel;
    QList<LexinookPart> Parts;
};

}  // namespace Lexiwand::Utils::Gateway
