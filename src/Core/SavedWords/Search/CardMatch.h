#pragma once
// Where a search matched a card: at most one hit per field, in field order. The list row
// highlights its word and translation with it and lists hits in fields it does not show.

#include "Core/SavedWords/Search/CardField.h"

#include <QString>

#include <memory>
#include <vector>

namespace Lexiwand::Core::SavedWords::Search {

struct FieldMatch {
    const CardField* Field = nullptr;
    QString Value;   // the field's text when it matched
    int Index = 0;   // of the hit in Value, UTF-16 units
    int Length = 0;  // of the hit, UTF-16 units
};

class CardMatch {
public:
    explicit CardMatch(std::vector<FieldMatch> matches) : m_matches(std::move(matches)) {}

    const std::vector<FieldMatch>& Matches() const { return m_matches; }
    // The first hit whose text is exactly `value` (not empty).
    const FieldMatch* FindByValue(const QString& value) const;
    // Hits in fields the row does not show, in order.
    std::vector<FieldMatch> Hidden() const;

private:
    std::vector<FieldMatch> m_matches;
};

using CardMatchPtr = std::shared_ptr<const CardMatch>;

}  // namespace Lexiwand::Core::SavedWords::Search
