/*
 * Reads one token into a term and tests it against a card. Parse strips the minus and decides
 * between flag, field and free word. Matches answers as if the term were not negated and leaves
 * Negated to SearchQuery, while Covers tells Explain which fields a hit may come from.
 */
#include "Core/SavedWords/Search/SearchTerm.h"

namespace Lexiwand::Core::SavedWords::Search {

std::optional<SearchTerm> SearchTerm::Parse(const QString& token, bool quoted) {
    SearchTerm term;
    QString rest = token;
    if (rest.size() > 1 && rest.startsWith(u'-')) {
        term.Negated = true;
        rest.remove(0, 1);
    }
    if (rest.isEmpty()) return std::nullopt;
    if (!quoted) {
        const qsizetype colon = rest.indexOf(u':');
        if (colon >= 1) {
            const QString key = rest.left(colon);
            const QString value = rest.mid(colon + 1);
            if (key.compare(QLatin1String("is"), Qt::CaseInsensitive) == 0) {
                term.Flag = CardFlag::Find(value);
                if (!term.Flag) return std::nullopt;
                term.Text = value;
                return term;
            }
            // An unknown key is no error: 12:30 falls through and is searched as a free word,
            // colon included.
            if (const CardField* field = CardField::Find(key)) {
                if (value.isEmpty()) return std::nullopt;
                term.Field = field;
                term.Text = value;
                return term;
            }
        }
    }
    term.Text = rest;
    return term;
}

bool SearchTerm::Matches(const Models::Card& card, const Models::CardRepeats* repeats) const {
    if (Flag) return Flag->Matches(card, repeats);
    // TryFind needs somewhere to put the position, which is dropped here; Explain searches again
    // for it.
    int index = 0, length = 0;
    if (Field) return Field->TryFind(card, Text, index, length);
    for (const CardField* field : CardField::All())
        if (!field->IsLanguageField() && field->TryFind(card, Text, index, length)) return true;
    return false;
}

// Must choose the same fields as Matches, or the hits shown would come from fields that did not
// count.
bool SearchTerm::Covers(const CardField* field) const {
    if (Flag) return false;
    if (Field) return Field == field;
    return !field->IsLanguageField();
}

}  // namespace Lexiwand::Core::SavedWords::Search
