#pragma once
// Grammar labels of a word's inflection or construction. Stored and compared as these integers.

#include <cstdint>

namespace Lexiwand::OCR::Models {

enum class GrammarFeature : int32_t {
    Past = 0,
    Negative = 1,
    Polite = 2,
    PassiveOrPotential = 3,
    Causative = 4,
    Desire = 5,
    Volitional = 6,
    Imperative = 7,
    Conditional = 8,
    TeForm = 9,
    Progressive = 10,
    Completion = 11,
    InAdvance = 12,
    Trying = 13,
    Coming = 14,
    Going = 15,
    Giving = 16,
    Receiving = 17,
    Request = 18,
    Becoming = 19,
    ResultantState = 20,
    Copula = 21,
    Seeming = 22,
    Appearance = 23,
    Suru = 24,
    Plural = 25,
    Honorific = 26,
    Counter = 27,
    Alternative = 28,
    Obligation = 29,
};

constexpr int kGrammarFeatureCount = 30;

// The member's name ("Past", "PassiveOrPotential"); "" for a value outside 0..29.
const char* GrammarFeatureName(GrammarFeature feature);

}  // namespace Lexiwand::OCR::Models
