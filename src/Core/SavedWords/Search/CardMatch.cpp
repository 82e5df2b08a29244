/*
 * Looks through the hits that SearchQuery::Explain collected, by exact text or by whether the row
 * shows the field.
 */
#include "Core/SavedWords/Search/CardMatch.h"

namespace Lexiwand::Core::SavedWords::Search {

// The result points into m_matches and is valid only while this CardMatch lives.
const FieldMatch* CardMatch::FindByValue(const QString& value) const {
    if (value.isEmpty()) return nullptr;
    for (const FieldMatch& match : m_matches)
        if (match.Value == value) return &match;
    return nullptr;
}

std::vector<FieldMatch> CardMatch::Hidden() const {
    std::vector<FieldMatch> hidden;
    for (const FieldMatch& match : m_matches)
        if (!match.Field->ShownInRow()) hidden.push_back(match);
    return hidden;
}

}  // namespace Lexiwand::Core::SavedWords::Search
