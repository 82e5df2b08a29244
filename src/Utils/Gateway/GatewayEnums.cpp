#include "Utils/Gateway/GatewayEnums.h"

#include <array>

namespace Lexiwand::Utils::Gateway {

namespace {

template <std::size_t N>
QString NameAt(const std::array<const char*, N>& names, int index) {
    return index >= 0 && index < static_cast<int>(N) && names[index] ? QString::fromLatin1(names[index]) : QString();
}

constexpr std::array<const char*, 6> kCefr{"A1", "A2", "B1", "B2", "C1", "C2"};

}  // namespace

QString EnumMemberName(PartOfSpeech value) {
    static constexpr std::array<const char*, 16> kNames{
        "Noun",     "Verb",     "Adjective", "Adverb",     "Pronoun", "Preposition",     "Conjunction", "Determiner",
        "Interjection", "Particle", "Numeral", "Classifier", "PhrasalVerb", "Idiom", "FixedExpression", "Affix"};
    return NameAt(kNames, static_cast<int>(value));
}

QString EnumMemberName(GrammaticalGender value) {
    static constexpr std::array<const char*, 3> kNames{"Masculine", "Feminine", "Neuter"};
    return NameAt(kNames, static_cast<int>(value));
}

QString EnumMemberName(InflectionValue value) {
    static constexpr std::array<const char*, 13> kNames{
        "PastTense", "PastParticiple", "PresentParticiple", "ThirdPersonSingular", "Gerund", "Subjunctive",
        "Comparative", "Superlative", nullptr, nullptr, "Masculine", "Feminine", "Neuter"};
    return NameAt(kNames, static_cast<int>(value));
}

QString EnumMemberName(UsageLabel value) {
    static constexpr std::array<const char*, 14> kNames{
        "Informal", "Formal", "Humble", "Slang", "Vulgar", "Archaic", "Literary", "Lore", "Historical",
        "Derogatory", "Poetic", "Dialect", "Figurative", "Programming"};
    return NameAt(kNames, static_cast<int>(value));
}

QString EnumMemberName(CefrLevel value) { return NameAt(kCefr, static_cast<int>(value)); }

std::optional<CefrLevel> ParseCefrLevel(const QString& text) {
    const QString trimmed = text.trimmed();
    bool isNumber = false;
    const int number = trimmed.toInt(&isNumber);
    if (isNumber) {
        if (number >= 0 && number < static_cast<int>(kCefr.size())) return static_cast<CefrLevel>(number);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kCefr.size(); ++i)
        if (trimmed.compare(QLatin1String(kCefr[i]), Qt::CaseInsensitive) == 0) return static_cast<CefrLevel>(i);
    return std::nullopt;
}

}  // namespace Lexiwand::Utils::Gateway
