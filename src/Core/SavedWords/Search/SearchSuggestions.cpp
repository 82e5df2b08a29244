/*
 * Builds the completions for the last token of the search text and puts a chosen one in its place.
 * For isolates the token with TokenStart and strips a leading minus; after a known "key:" it lists
 * values or flags, otherwise it matches field and flag names by prefix. Apply finds the token with
 * TokenStart again, so it needs the text the suggestions were made from.
 */
#include "Core/SavedWords/Search/SearchSuggestions.h"

#include "Core/SavedWords/Search/CardFlag.h"
#include "Platform/AppHandles.h"
#include "Platform/Language.h"
#include "Platform/StringFormat.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace Lexiwand::Core::SavedWords::Search {

namespace {
bool StartsWith(const QString& text, const QString& prefix) { return text.startsWith(prefix, Qt::CaseInsensitive); }

// The prefix is part of the completion because Apply replaces the whole token, minus included.
SearchSuggestion FlagSuggestion(const CardFlag* flag, const QString& prefix) {
    const QString text = prefix + QStringLiteral("is:") + flag->Name();
    return {QString(QChar(SearchSuggestion::kFieldGlyph)), text, flag->DisplayName(), text, false};
}

// Tokenize splits at white space outside quotes, so Guten Tag must come back as "Guten Tag" to
// stay one token.
QString Quote(const QString& value) { return value.contains(u' ') ? u'"' + value + u'"' : value; }
}  // namespace

const std::vector<const CardField*>& SearchSuggestions::Defaults() {
    static const std::vector<const CardField*> fields = [] {
        std::vector<const CardField*> list;
        // Each name must be one that CardField::Find knows, since AddFields dereferences the
        // entries without a null check.
        for (const char* name : {"word", "translation", "definition", "context", "app", "cefr", "pos", "lang"})
            list.push_back(CardField::Find(QString::fromLatin1(name)));
        return list;
    }();
    return fields;
}

// Toggles on quotes as Tokenize does. For "app:x wo" it returns 6; text that ends in a space
// outside quotes gives its own size, which makes the token empty.
int SearchSuggestions::TokenStart(const QString& text) {
    bool inQuotes = false;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'"')
            inQuotes = !inQuotes;
        else if (!inQuotes && text[i].isSpace())
            start = i + 1;
    }
    return start;
}

std::vector<SearchSuggestion> SearchSuggestions::For(const QString& text, const std::vector<Models::CardPtr>& cards) {
    std::vector<SearchSuggestion> result;
    const QString token = text.mid(TokenStart(text));
    const QString prefix = token.startsWith(u'-') ? QStringLiteral("-") : QString();
    const QString rest = token.mid(prefix.size());
    const qsizetype colon = rest.indexOf(u':');
    if (colon >= 1) {
        const QString key = rest.left(colon);
        QString partial = rest.mid(colon + 1);
        if (const CardField* field = CardField::Find(key)) {
            // Card values are compared without the quotes of the search syntax, so a half-typed
            // "Guten T is looked up as Guten T.
            if (partial.startsWith(u'"') || partial.endsWith(u'"')) {
                while (partial.startsWith(u'"')) partial.remove(0, 1);
                while (partial.endsWith(u'"')) partial.chop(1);
            }
            AddValues(result, field, partial, prefix, cards);
            return result;
        }
        if (key.compare(QLatin1String("is"), Qt::CaseInsensitive) == 0) {
            for (const CardFlag* flag : CardFlag::All())
                if (StartsWith(flag->Name(), partial) || StartsWith(flag->DisplayName(), partial))
                    result.push_back(FlagSuggestion(flag, prefix));
            return result;
        }
    }
    AddFields(result, rest, prefix);
    // The name is also tried with "is:" in front, so a typed "i" offers all flags, while "rep"
    // finds "repeated" by its bare name.
    for (const CardFlag* flag : CardFlag::All())
        if (rest.isEmpty() || StartsWith(QStringLiteral("is:") + flag->Name(), rest) || StartsWith(flag->Name(), rest) ||
            StartsWith(flag->DisplayName(), rest))
            result.push_back(FlagSuggestion(flag, prefix));
    return result;
}

void SearchSuggestions::Fill(Helpers::ObservableCollectionEx<SearchSuggestion>& target, const QString& text,
                             const std::vector<Models::CardPtr>& cards) {
    target.Clear();
    target.AddRange(For(text, cards));
}

void SearchSuggestions::AddFields(std::vector<SearchSuggestion>& into, const QString& rest, const QString& prefix) {
    const auto& candidates = rest.isEmpty() ? Defaults() : CardField::All();
    for (const CardField* field : candidates) {
        if (!rest.isEmpty() && !StartsWith(field->Name(), rest) && !StartsWith(field->DisplayName(), rest)) continue;
        const QString text = prefix + field->Name() + u':';
        into.push_back({QString(QChar(SearchSuggestion::kFieldGlyph)), text, field->DisplayName(), text, true});
    }
}

void SearchSuggestions::AddValues(std::vector<SearchSuggestion>& into, const CardField* field, const QString& partial,
                                  const QString& prefix, const std::vector<Models::CardPtr>& cards) {
    // Other fields get no value list, and For then returns an empty result instead of going on to
    // names.
    const auto& suggested = CardField::ValueSuggested();
    if (std::find(suggested.begin(), suggested.end(), field) == suggested.end()) return;
    // Texts that differ only in case count together under the first one seen.
    std::vector<std::pair<QString, int>> counts;
    // Maps a folded value to its index in counts; an index survives growth of the vector, where a
    // pointer to an element would not. Chrome, chrome, Edge gives Chrome 2 and Edge 1.
    QHash<QString, size_t> byFolded;
    for (const Models::CardPtr& card : cards) {
        const QString value = field->Get(*card).value_or(QString());
        if (value.trimmed().isEmpty() || !value.contains(partial, Qt::CaseInsensitive)) continue;
        const QString folded = value.toCaseFolded();
        auto it = byFolded.constFind(folded);
        if (it == byFolded.constEnd()) {
            byFolded.insert(folded, counts.size());
            counts.emplace_back(value, 1);
        } else {
            ++counts[*it].second;
        }
    }
    QCollator collator{QLocale(Platform::Language::UiLanguage())};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // Ties follow the UI language's order, and stable sorting leaves values the collator calls
    // equal in card order. Verb 3, Noun 5, Adjective 3 comes out as Noun, Adjective, Verb.
    std::stable_sort(counts.begin(), counts.end(), [&](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return collator.compare(a.first, b.first) < 0;
    });
    const QString format =
        Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("SavedWords_Search_ValueSubtitle"));
    for (const auto& [value, count] : counts)
        into.push_back({QString(QChar(SearchSuggestion::kValueGlyph)), value,
                        Platform::Format(format, field->DisplayName(), count),
                        prefix + field->Name() + u':' + Quote(value), false});
}

// For "haus ap" the kept part is "haus ", so the field completion "app:" gives "haus app:". A
// finished term gets a space, which makes the next token start empty.
QString SearchSuggestions::Apply(const QString& text, const SearchSuggestion& suggestion) {
    return text.left(TokenStart(text)) + suggestion.Completion + (suggestion.KeepsOpen ? QString() : QStringLiteral(" "));
}

}  // namespace Lexiwand::Core::SavedWords::Search
