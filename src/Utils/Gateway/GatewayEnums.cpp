/*
 * Supplies the name tables behind the enumeration templates, reads CEFR levels and formats
 * character parts for a card. The templates in the header turn a value into a name by using it as
 * an index, and a name into a value by searching the same table. Both directions therefore depend
 * on each table following its enumeration's order.
 */
#include "Utils/Gateway/GatewayEnums.h"

#include <QStringList>

#include <array>

namespace Lexiwand::Utils::Gateway {

namespace {
// Position is the value: "Noun" is 0 and "Affix" 15. A new member needs its name at the same
// position and a larger array size; a name too few would leave a null pointer at the end.
constexpr std::array<const char*, 16> kPartOfSpeech{
    "Noun",     "Verb",     "Adjective", "Adverb",     "Pronoun",     "Preposition", "Conjunction",     "Determiner",
    "Interjection", "Particle", "Numeral", "Classifier", "PhrasalVerb", "Idiom",    "FixedExpression", "Affix"};
constexpr std::array<const char*, 4> kGender{"Masculine", "Feminine", "Neuter", "Common"};
constexpr std::array<const char*, 13> kInflection{
    "PastTense",  "PastParticiple", "PresentParticiple", "ThirdPersonSingular", "Gerund",   "Imperative", "Subjunctive",
    "Plural",     "Comparative",    "Superlative",       "Masculine",           "Feminine", "Neuter"};
constexpr std::array<const char*, 15> kLabels{
    "Informal",   "Formal",     "Honorific", "Humble",  "Slang",   "Vulgar",     "Archaic",    "Literary",
    "Lore",       "Historical", "Derogatory", "Poetic", "Dialect", "Figurative", "Programming"};
constexpr std::array<const char*, 6> kCefr{"A1", "A2", "B1", "B2", "C1", "C2"};
constexpr std::array<const char*, 3> kUpdateStatus{"UpToDate", "Available", "Required"};
}  // namespace

// The span refers to a table with static storage, so callers may keep it.
template <> std::span<const char* const> EnumMembers<PartOfSpeech>() { return kPartOfSpeech; }
template <> std::span<const char* const> EnumMembers<GrammaticalGender>() { return kGender; }
template <> std::span<const char* const> EnumMembers<InflectionValue>() { return kInflection; }
template <> std::span<const char* const> EnumMembers<UsageLabel>() { return kLabels; }
template <> std::span<const char* const> EnumMembers<CefrLevel>() { return kCefr; }
template <> std::span<const char* const> EnumMembers<UpdateStatus>() { return kUpdateStatus; }

std::optional<CefrLevel> ParseCefrLevel(const QString& text) {
    const QString trimmed = text.trimmed();
    bool isNumber = false;
    const int number = trimmed.toInt(&isNumber);
    // Numbers are settled here and never reach the name search: "3" gives B2, while "6" and "-1"
    // give nothing. "b2" is not a number and is matched by name.
    if (isNumber) {
        if (number >= 0 && number < static_cast<int>(kCefr.size())) return static_cast<CefrLevel>(number);
        return std::nullopt;
    }
    return ParseEnumMember<CefrLevel>(trimmed);
}

std::optional<QString> LexinookPart::ToCardText(const QList<LexinookPart>& parts) {
    if (parts.isEmpty()) return std::nullopt;
    QStringList lines;
    lines.reserve(parts.size());
    for (const LexinookPart& part : parts) {
        // A reading of only spaces counts as blank, like a null one, so no empty brackets appear.
        // The test trims, but a reading that is kept is written untrimmed.
        if (part.Reading.trimmed().isEmpty())
            lines.append(part.Text + QStringLiteral(" \u2014 ") + part.Meaning);
        else
            lines.append(part.Text + QStringLiteral("\u3010") + part.Reading + QStringLiteral("\u3011 \u2014 ") + part.Meaning);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace Lexiwand::Utils::Gateway
