#pragma once
// The completions the search box offers for the token being typed (the caret is at the end):
// field names, flags and, after "field:", the values the cards have in that field, most frequent
// first. UI thread.

#include "Core/SavedWords/Models/Card.h"
#include "Core/SavedWords/Search/CardField.h"
#include "Core/SavedWords/Search/SearchSuggestion.h"
#include "Helpers/ObservableCollectionEx.h"

#include <vector>

namespace Lexiwand::Core::SavedWords::Search {

class SearchSuggestions {
public:
    // Fields offered before anything is typed.
    static const std::vector<const CardField*>& Defaults();

    static std::vector<SearchSuggestion> For(const QString& text, const std::vector<Models::CardPtr>& cards);
    // Replaces the target's content with For(text, cards).
    static void Fill(Helpers::ObservableCollectionEx<SearchSuggestion>& target, const QString& text,
                     const std::vector<Models::CardPtr>& cards);
    // The text with the token being typed replaced by the completion (and a space after it unless
    // it keeps the list open).
    static QString Apply(const QString& text, const SearchSuggestion& suggestion);
    // Where the token being typed starts: after the last white space outside double quotes.
    static int TokenStart(const QString& text);

private:
    static void AddFields(std::vector<SearchSuggestion>& into, const QString& rest, const QString& prefix);
    static void AddValues(std::vector<SearchSuggestion>& into, const CardField* field, const QString& partial,
                          const QString& prefix, const std::vector<Models::CardPtr>& cards);
};

}  // namespace Lexiwand::Core::SavedWords::Search
