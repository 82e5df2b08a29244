/*
 * Turns the search text into terms and tests cards against them. Parse splits the text with
 * Tokenize and hands each token to SearchTerm::Parse. TryMatch then tests the terms in order and,
 * once all have passed, calls Explain to locate the hits. Tokens that name no term are dropped, so
 * a query can end up empty and accept every card.
 */
#include "Core/SavedWords/Search/SearchQuery.h"

namespace Lexiwand::Core::SavedWords::Search {

std::vector<std::pair<QString, bool>> SearchQuery::Tokenize(const QString& text) {
    std::vector<std::pair<QString, bool>> tokens;
    QString buffer;
    bool inQuotes = false;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"') {
            // Only a quote that opens a token marks it as quoted: "a:b" in quotes is a plain
            // phrase, while app:"x y" yields app:x y unmarked and still reads as a field term.
            if (!inQuotes && buffer.isEmpty()) quoted = true;
            inQuotes = !inQuotes;
        } else if (!inQuotes && c.isSpace()) {
            if (!buffer.isEmpty()) tokens.emplace_back(buffer, quoted);
            buffer.clear();
            quoted = false;
        } else {
            buffer.append(c);
        }
    }
    // Also emits a phrase whose closing quote has not been typed yet.
    if (!buffer.isEmpty()) tokens.emplace_back(buffer, quoted);
    return tokens;
}

SearchQuery SearchQuery::Parse(const QString& text) {
    if (text.trimmed().isEmpty()) return {};
    std::vector<SearchTerm> terms;
    for (const auto& [token, quoted] : Tokenize(text))
        if (auto term = SearchTerm::Parse(token, quoted)) terms.push_back(std::move(*term));
    return SearchQuery(std::move(terms));
}

bool SearchQuery::FiltersSameAs(const SearchQuery& other) const {
    if (m_terms.size() != other.m_terms.size()) return false;
    for (size_t i = 0; i < m_terms.size(); ++i) {
        const SearchTerm& a = m_terms[i];
        const SearchTerm& b = other.m_terms[i];
        if (a.Negated != b.Negated || a.Field != b.Field || a.Flag != b.Flag ||
            a.Text.compare(b.Text, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

bool SearchQuery::TryMatch(const Models::Card& card, std::optional<CardMatch>& match,
                           const Models::CardRepeats* repeats) const {
    match.reset();
    if (m_terms.empty()) return true;
    // The comparison covers both cases: a plain term fails when it does not match, a negated one
    // when it does.
    for (const SearchTerm& term : m_terms)
        if (term.Matches(card, repeats) == term.Negated) return false;
    // With only flags or negated terms the match is present but holds no hits.
    match = Explain(card);
    return true;
}

CardMatch SearchQuery::Explain(const Models::Card& card) const {
    std::vector<FieldMatch> matches;
    for (const CardField* field : CardField::All()) {
        const QString value = field->Get(card).value_or(QString());
        if (value.isEmpty()) continue;
        for (const SearchTerm& term : m_terms) {
            if (term.Negated || !term.Covers(field)) continue;
            int index = 0, length = 0;
            if (field->TryFind(card, term.Text, index, length)) {
                matches.push_back({field, value, index, length});
                break;
            }
        }
    }
    return CardMatch(std::move(matches));
}

}  // namespace Lexiwand::Core::SavedWords::Search
