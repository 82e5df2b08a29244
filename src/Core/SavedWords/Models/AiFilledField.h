#pragma once
// The card fields that autofill may write; each member is named after the card view model's
// property it stands for.

#include <QString>

#include <optional>

namespace Lexiwand::Core::SavedWords::Models {

enum class AiFilledField {
    DictionaryForm,
    WordTranslation,
    Definition,
    ContextTranslation,
    Ipa,
    Reading,
    PartOfSpeech,
    Gender,
    Article,
    Forms,
    CefrLevel,
    Synonyms,
    Transliteration,
    Inflection,
    Parts,
    UsageLabels,
};

QString AiFilledFieldName(AiFilledField field);
// The member of exactly that name (case-sensitive); nothing otherwise.
std::optional<AiFilledField> ParseAiFilledField(const QString& name);

}  // namespace Lexiwand::Core::SavedWords::Models
