/*
 * Converts autofill field members to their names and back through one table, where the position in
 * the table is the member's value.
 */
#include "Core/SavedWords/Models/AiFilledField.h"

#include <iterator>

namespace Lexiwand::Core::SavedWords::Models {

namespace {
// Must keep the order and length of the enumeration: Ipa has the value 4 and is read from index 4.
constexpr const char* kNames[] = {"DictionaryForm", "WordTranslation", "Definition", "ContextTranslation",
                                  "Ipa",            "Reading",         "PartOfSpeech", "Gender",
                                  "Article",        "Forms",           "CefrLevel",  "Synonyms",
                                  "Transliteration", "Inflection",     "Parts",      "UsageLabels"};
}

QString AiFilledFieldName(AiFilledField field) { return QString::fromLatin1(kNames[int(field)]); }

std::optional<AiFilledField> ParseAiFilledField(const QString& name) {
    for (int i = 0; i < int(std::size(kNames)); ++i)
        if (name == QLatin1String(kNames[i])) return AiFilledField(i);
    return std::nullopt;
}

}  // namespace Lexiwand::Core::SavedWords::Models
