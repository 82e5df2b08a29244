#pragma once
// Finding a query in a field's text for the saved-words search: exact letters ignoring case first,
// then (for Latin, Greek and Cyrillic queries only) ignoring accents as well. Offsets and lengths
// are UTF-16 units of the value.

#include <QString>

namespace Lexiwand::Core::SavedWords::Search {

class SearchText {
public:
    // Where `query` is in `value`: index and length of the hit (the length may differ from the
    // query's when accents were ignored). False for an empty value or query.
    static bool TryFind(const QString& value, const QString& query, int& index, int& length);
    // Whether the accent-insensitive search applies: every unit of the query is below U+0500.
    static bool FoldsAccents(const QString& query);

    struct Excerpt {
        QString Text;
        int Index = 0;  // of the hit in Text
    };
    // One line around the hit: CR, LF and TAB become spaces; with more than `context` units on a
    // side the value is cut there and "…" marks the cut.
    static Excerpt Snippet(const QString& value, int index, int length, int context);
};

}  // namespace Lexiwand::Core::SavedWords::Search
