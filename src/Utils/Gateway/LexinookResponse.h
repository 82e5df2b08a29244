#pragma once
// The vendor dictionary's structured entry for a word in its context. The text fields are here;
// the gateway client adds the enumerations and lists of its wire record (part of speech, gender,
// CEFR level, inflection, labels, parts) when it is built. A plain value.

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
};

}  // namespace Lexiwand::Utils::Gateway
