#pragma once
// The parsed text of the saved-words search box. Free words, "field:value", "is:flag", "-"
// negation and double-quoted phrases; every term must hold (negated ones must not). Immutable.

#include "Core/SavedWords/Search/CardMatch.h"
#include "Core/SavedWords/Search/SearchTerm.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace Lexiwand::Core::SavedWords::Search {

class SearchQuery {
public:
    SearchQuery() = default;  // Empty: matches every card
    explicit SearchQuery(std::vector<SearchTerm> terms) : m_terms(std::move(terms)) {}

    static SearchQuery Parse(const QString& text);
    // The tokens of a text with their quoted marks.
    static std::vector<std::pair<QString, bool>> Tokenize(const QString& text);

    const std::vector<SearchTerm>& Terms() const { return m_terms; }
    bool IsEmpty() const { return m_terms.empty(); }

    // Same terms in the same order (texts compared ignoring case): filtering again would change
    // nothing.
    bool FiltersSameAs(const SearchQuery& other) const;
    // Whether the card matches; `match` then says where (nothing for a query without terms).
    // `repeats` serves "is:repeated" (null: no card is repeated).
    bool TryMatch(const Models::Card& card, std::optional<CardMatch>& match,
                  const Models::CardRepeats* repeats = nullptr) const;
    // The first covering, non-negated term's hit in each field with text.
    CardMatch Explain(const Models::Card& card) const;

private:
    std::vector<SearchTerm> m_terms;
};

}  // namespace Lexiwand::Core::SavedWords::Search
