/*
 * Gives the analysis record its value behaviour: equality, hash, debug text and shared empty
 * lists. Texts are compared by content and the two lists by address, and the hash follows the same
 * split. Debug output turns each grammar feature into a name through a fixed table.
 */
#include "OCR/Models/WordAnalysis.h"

#include <QHash>

namespace Lexiwand::OCR::Models {

const char* GrammarFeatureName(GrammarFeature feature) {
    // A name's position is the numeric value of its enum member: 0 gives "Past" and 5 gives
    // "Desire". Any change to the enum's order needs the same change here. Too many names fail to
    // compile, but too few leave null pointers at the end.
    static const char* const kNames[kGrammarFeatureCount] = {
        "Past", "Negative", "Polite", "PassiveOrPotential", "Causative", "Desire", "Volitional", "Imperative",
        "Conditional", "TeForm", "Progressive", "Completion", "InAdvance", "Trying", "Coming", "Going", "Giving",
        "Receiving", "Request", "Becoming", "ResultantState", "Copula", "Seeming", "Appearance", "Suru", "Plural",
        "Honorific", "Counter", "Alternative", "Obligation"};
    const auto index = static_cast<int32_t>(feature);
    // The bounds check matters because an enum variable can hold a number that has no name; such a
    // value yields empty text instead of a read outside the table.
    return index >= 0 && index < kGrammarFeatureCount ? kNames[index] : "";
}

const StringListPtr& EmptyStringList() {
    // Records built with defaults share this instance, which lets them compare equal although
    // lists are matched by address.
    static const StringListPtr empty = std::make_shared<const QStringList>();
    return empty;
}

const GrammarListPtr& EmptyGrammarList() {
    static const GrammarListPtr empty = std::make_shared<const std::vector<GrammarFeature>>();
    return empty;
}

namespace {
// Ordinal equality where a null string (absent) equals only a null string.
bool SameText(const QString& a, const QString& b) { return a.isNull() == b.isNull() && a == b; }

// Past and Negative give "[Past, Negative]"; an empty list gives "[]".
QString GrammarText(const std::vector<GrammarFeature>& grammar) {
    QStringList names;
    for (GrammarFeature g : grammar) names << QString::fromLatin1(GrammarFeatureName(g));
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}
}  // namespace

bool WordAnalysis::operator==(const WordAnalysis& other) const {
    // SameText keeps null and empty apart, which QString's own comparison does not.
    return SameText(Language, other.Language) && SameText(Surface, other.Surface) && SameText(Reading, other.Reading) &&
           SameText(DictionaryForm, other.DictionaryForm) &&
           SameText(DictionaryFormReading, other.DictionaryFormReading) &&
           LookupCandidates == other.LookupCandidates && Grammar == other.Grammar &&
           IsLookupWorthy == other.IsLookupWorthy;
}

size_t qHash(const WordAnalysis& a, size_t seed) {
    // List addresses are hashed because operator== compares the pointers; hashing the contents
    // would cost more without separating more unequal records.
    return qHashMulti(seed, a.Language, a.Surface, a.Reading, a.DictionaryForm, a.DictionaryFormReading,
                      reinterpret_cast<quintptr>(a.LookupCandidates.get()), reinterpret_cast<quintptr>(a.Grammar.get()),
                      a.IsLookupWorthy);
}

QString WordAnalysis::ToString() const {
    auto flag = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    // Both lists are dereferenced below and must not be null; the member defaults ensure that
    // unless a caller overwrites them. The texts are inserted in one pass, so a percent sign in a
    // recognised word is not read as a marker.
    return QStringLiteral("WordAnalysis { Language = %1, Surface = %2, Reading = %3, DictionaryForm = %4, "
                          "DictionaryFormReading = %5, LookupCandidates = %6, Grammar = %7, IsLookupWorthy = %8, "
                          "IsConjugated = %9 }")
        .arg(Language, Surface, Reading, DictionaryForm, DictionaryFormReading,
             QLatin1Char('[') + LookupCandidates->join(QStringLiteral(", ")) + QLatin1Char(']'), GrammarText(*Grammar),
             flag(IsLookupWorthy), flag(IsConjugated()));
}

}  // namespace Lexiwand::OCR::Models
