#pragma once
// One term of a search: a free word, a word limited to one field ("form:gehen") or a flag
// ("is:incomplete"), possibly negated ("-word").

#include "Core/SavedWords/Search/CardField.h"
#include "Core/SavedWords/Search/CardFlag.h"

#include <QString>

#include <optional>

namespace Lexiwand::Core::SavedWords::Search {

struct SearchTerm {
    QString Text;
    const CardField* Field = nullptr;
    const CardFlag* Flag = nullptr;
    bool Negated = false;

    // The term of one token; nothing for a token that names no term ("is:", "form:", "-").
    static std::optional<SearchTerm> Parse(const QString& token, bool quoted);
    bool Matches(const Models::Card& card, const Models::CardRepeats* repeats) const;
    // Whether a hit of this term in `field` counts: a field term's own field, any field but the
    // language for a free word, none for a flag.
    bool Covers(const CardField* field) const;
};

}  // namespace Lexiwand::Core::SavedWords::Search
