#pragma once
// The enumerations and the character parts of the vendor dictionary's answer. Member values are
// the wire numbers; the names are the resource keys' suffixes ("PartOfSpeech_Noun", …).

#include <QString>

#include <optional>

namespace Lexiwand::Utils::Gateway {

enum class PartOfSpeech {
    Noun, Verb, Adjective, Adverb, Pronoun, Preposition, Conjunction, Determiner, Interjection, Particle,
    Numeral, Classifier, PhrasalVerb, Idiom, FixedExpression, Affix,
};

enum class GrammaticalGender { Masculine, Feminine, Neuter };

// The gender members (10 to 12) duplicate GrammaticalGender for answers that carry no gender field.
enum class InflectionValue {
    PastTense = 0, PastParticiple, PresentParticiple, ThirdPersonSingular, Gerund, Subjunctive, Comparative,
    Superlative,
    Masculine = 10, Feminine = 11, Neuter = 12,
};

enum class UsageLabel {
    Informal, Formal, Humble, Slang, Vulgar, Archaic, Literary, Lore, Historical, Derogatory, Poetic, Dialect,
    Figurative, Programming,
};

enum class CefrLevel { A1, A2, B1, B2, C1, C2 };

// One character of a multi-character answer (a Chinese or Japanese word) with its reading.
struct LexinookPart {
    QString Text;
    QString Reading;
    QString Meaning;
    bool operator==(const LexinookPart&) const = default;
};

// "Noun", "Masculine", … ; "" for a value outside the enumeration.
QString EnumMemberName(PartOfSpeech value);
QString EnumMemberName(GrammaticalGender value);
QString EnumMemberName(InflectionValue value);
QString EnumMemberName(UsageLabel value);
QString EnumMemberName(CefrLevel value);
// A CEFR level from its member name (any case) or its number; nothing otherwise.
std::optional<CefrLevel> ParseCefrLevel(const QString& text);

}  // namespace Lexiwand::Utils::Gateway
