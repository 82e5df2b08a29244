#pragma once

#include <QString>

namespace Lexiwand::Core::SavedWords::Search {

// One completion of the search box.
struct SearchSuggestion {
    static constexpr char16_t kFieldGlyph = 0xE71C;
    static constexpr char16_t kValueGlyph = 0xE721;

    QString Glyph;
    QString Text;        // shown
    QString Subtitle;    // shown under Text
    QString Completion;  // replaces the token being typed
    bool KeepsOpen = false;  // a field prefix: the user goes on typing its value
    friend bool operator==(const SearchSuggestion&, const SearchSuggestion&) = default;
};

}  // namespace Lexiwand::Core::SavedWords::Search
