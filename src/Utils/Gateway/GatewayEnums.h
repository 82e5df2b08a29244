#pragma once
// The enumerations and the character parts of the vendor dictionary's answer. Member values are
// the wire numbers; the names are the resource keys' suffixes ("PartOfSpeech_Noun", …) and the
// names written on the wire.

#include <QList>
#include <QString>

#include <optional>
#include <span>

namespace Lexiwand::Utils::Gateway {

enum class PartOfSpeech {
    Noun, Verb, Adjective, Adverb, Pronoun, Preposition, Conjunction, Determiner, Interjection, Particle,
    Numeral, Classifier, PhrasalVerb, Idiom, FixedExpression, Affix,
};

enum class GrammaticalGender { Masculine, Feminine, Neuter, Common };

// The gender members (10 to 12) duplicate GrammaticalGender for answers that carry no gender field.
enum class InflectionValue {
    PastTense, PastParticiple, PresentParticiple, ThirdPersonSingular, Gerund, Imperative, Subjunctive, Plural,
    Comparative, Superlative, Masculine, Feminine, Neuter,
};

enum class UsageLabel {
    Informal, Formal, Honorific, Humble, Slang, Vulgar, Archaic, Literary, Lore, Historical, Derogatory, Poetic,
    Dialect, Figurative, Programming,
};

enum class CefrLevel { A1, A2, B1, B2, C1, C2 };

// The gateway's verdict on the running version.
enum class UpdateStatus { UpToDate, Available, Required };

// One character (or group of characters) of a multi-character headword with its meaning and reading.
struct LexinookPart {
    QString Text;     // "p"
    QString Reading;  // "r"; null when the answer has none
    QString Meaning;  // "m"
    bool operator==(const LexinookPart&) const = default;

    // The parts as a card stores them: one line per part, "水【すい】 — water" or "曜 — weekday"
    // when the reading is blank, joined by "\n". Nothing for no parts.
    static std::optional<QString> ToCardText(const QList<LexinookPart>& parts);
};

// The member names in value order.
template <typename E>
std::span<const char* const> EnumMembers();
template <> std::span<const char* const> EnumMembers<PartOfSpeech>();
template <> std::span<const char* const> EnumMembers<GrammaticalGender>();
template <> std::span<const char* const> EnumMembers<InflectionValue>();
template <> std::span<const char* const> EnumMembers<UsageLabel>();
template <> std::span<const char* const> EnumMembers<CefrLevel>();
template <> std::span<const char* const> EnumMembers<UpdateStatus>();

// "Noun", "Masculine", … ; "" for a value outside the enumeration.
template <typename E>
QString EnumMemberName(E value) {
    const auto names = EnumMembers<E>();
    const auto index = static_cast<std::size_t>(value);
    return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}
// A member from its name in any letter case; nothing otherwise.
template <typename E>
std::optional<E> ParseEnumMember(const QString& name) {
    const auto names = EnumMembers<E>();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return static_cast<E>(i);
    return std::nullopt;
}
// A CEFR level from its member name (any case) or its number; nothing otherwise.
std::optional<CefrLevel> ParseCefrLevel(const QString& text);

}  // namespace Lexiwand::Utils::Gateway
