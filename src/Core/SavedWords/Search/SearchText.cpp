#include "Core/SavedWords/Search/SearchText.h"

#include <unicode/coll.h>
#include <unicode/stsearch.h>
#include <unicode/unistr.h>

#include <QVarLengthArray>

#include <memory>
#include <optional>

namespace Lexiwand::Core::SavedWords::Search {

namespace {
// A root collator at primary strength: letters compare without case and accents. ICU collators
// are not safe for concurrent use, so each thread gets its own.
icu::Collator* PrimaryCollator() {
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
        c->setStrength(icu::Collator::PRIMARY);
        return c;
    }();
    return collator.get();
}

icu::UnicodeString Icu(const QString& text) {
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

// Whether the unit may be an accented letter, or an accent, of the scripts whose accents the search
// ignores. Text without one (ASCII, CJK, …) gains nothing from ignoring accents.
inline bool MayHoldAccents(char16_t u) {
    return (u >= 0x80 && u < 0x500) || (u >= 0x1AB0 && u < 0x1B00) || (u >= 0x1DC0 && u < 0x2000) ||
           (u >= 0x20D0 && u < 0x2100) || (u >= 0xFE20 && u < 0xFE30);
}

bool MayHoldAccents(const QString& text) {
    for (QChar c : text)
        if (MayHoldAccents(c.unicode())) return true;
    return false;
}

// One unit with case and accents removed, keeping the text's length: canonical decompositions lose
// their marks, letters are lowered. Nothing for a unit the folding cannot speak for (a lone
// combining mark, a Latin letter without a decomposition such as ß, æ or ø): ICU decides then.
std::optional<char16_t> FoldUnit(char16_t u) {
    if (u < 0x80) return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
    if (u >= 0x0300 && u < 0x0370) return std::nullopt;
    const bool foldable = u < 0x500 || (u >= 0x1E00 && u < 0x2000);
    if (!foldable) return u;
    QChar c(u);
    while (c.decompositionTag() == QChar::Canonical) c = c.decomposition().at(0);
    if (c.unicode() != u) return FoldUnit(c.unicode());
    // Latin letters without a decomposition (ß, æ, ø, ł, …) compare in ways of their own.
    if (c.isLetter() && ((u >= 0x80 && u < 0x250) || (u >= 0x1E00 && u < 0x1F00))) return std::nullopt;
    return c.toLower().unicode();
}

// Per-unit tables, built once: the case folding Qt's case-insensitive search applies (simple
// folding; a surrogate stays itself, so a query without surrogates never matches one), and FoldUnit
// below U+2000 (above it FoldUnit changes nothing).
constexpr char16_t kNoFold = 0xFFFF;  // no unit below U+2000 folds to it
constexpr char16_t kFoldedBelow = 0x2000;

struct FoldTables {
    std::unique_ptr<char16_t[]> caseFolded{new char16_t[0x10000]};
    char16_t accentFolded[kFoldedBelow];
    FoldTables() {
        for (char32_t u = 0; u < 0x10000; ++u)
            caseFolded[u] = QChar::isSurrogate(u) ? char16_t(u) : char16_t(QChar::toCaseFolded(u));
        for (char16_t u = 0; u < kFoldedBelow; ++u) accentFolded[u] = FoldUnit(u).value_or(kNoFold);
    }
};

const FoldTables& Tables() {
    static const FoldTables tables;
    return tables;
}

inline char16_t AccentFolded(const FoldTables& tables, char16_t u) {
    return u < kFoldedBelow ? tables.accentFolded[u] : u;
}

bool HasSurrogates(const QString& text) {
    for (QChar c : text)
        if (c.isSurrogate()) return true;
    return false;
}

enum class Found { Yes, No, AskIcu };

// TryFind in one pass over the value: the first case-insensitive hit wins; failing that, the first
// hit with accents folded too, provided both texts fold and one may hold accents; when one of them
// does not fold, only ICU can say. The query holds no surrogates.
Found FindFolded(const QString& value, const QString& query, int& index, int& length) {
    const FoldTables& tables = Tables();
    const qsizetype n = value.size();
    const qsizetype m = query.size();
    const char16_t* v = reinterpret_cast<const char16_t*>(value.constData());
    QVarLengthArray<char16_t, 64> caseQuery(m);
    QVarLengthArray<char16_t, 64> accentQuery(m);
    const bool accents = SearchText::FoldsAccents(query);
    bool queryFolds = true;
    for (qsizetype k = 0; k < m; ++k) {
        const char16_t u = query[k].unicode();
        caseQuery[k] = tables.caseFolded[u];
        accentQuery[k] = AccentFolded(tables, u);
        queryFolds = queryFolds && accentQuery[k] != kNoFold;
    }
    const qsizetype last = n - m;  // the last start a hit of the query's length may have
    qsizetype accentAt = -1;
    bool valueFolds = true;
    bool valueMayHoldAccents = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = v[i];
        if (i <= last && tables.caseFolded[u] == caseQuery[0]) {
            qsizetype k = 1;
            while (k < m && tables.caseFolded[v[i + k]] == caseQuery[k]) ++k;
            if (k == m) {
                index = int(i);
                length = int(m);
                return Found::Yes;
            }
        }
        if (!accents) continue;
        const char16_t folded = AccentFolded(tables, u);
        valueFolds = valueFolds && folded != kNoFold;
        valueMayHoldAccents = valueMayHoldAccents || MayHoldAccents(u);
        if (accentAt < 0 && queryFolds && i <= last && folded == accentQuery[0]) {
            qsizetype k = 1;
            while (k < m && AccentFolded(tables, v[i + k]) == accentQuery[k]) ++k;
            if (k == m) accentAt = i;
        }
    }
    if (!accents || (!valueMayHoldAccents && !MayHoldAccents(query))) return Found::No;
    if (!queryFolds || !valueFolds) return Found::AskIcu;
    if (accentAt < 0) return Found::No;
    index = int(accentAt);
    length = int(m);
    return Found::Yes;
}

// The search of the last query on this thread, kept for the next value: building one is costly.
struct AccentSearch {
    QString query;
    std::unique_ptr<icu::StringSearch> search;
};

bool FindIgnoringAccents(const QString& value, const QString& query, int& index, int& length) {
    icu::Collator* collator = PrimaryCollator();
    if (!collator) return false;
    thread_local AccentSearch cached;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = Icu(value);
    if (!cached.search || cached.query != query) {
        cached.search.reset();
        auto search = std::make_unique<icu::StringSearch>(Icu(query), text,
                                                          static_cast<icu::RuleBasedCollator*>(collator), nullptr, status);
        if (U_FAILURE(status)) return false;
        cached = {query, std::move(search)};
    } else {
        cached.search->setText(text, status);
        if (U_FAILURE(status)) return false;
    }
    const int32_t at = cached.search->first(status);
    const int32_t matched = cached.search->getMatchedLength();
    // The search must not keep pointing into this call's text.
    UErrorCode reset = U_ZERO_ERROR;
    cached.search->setText(icu::UnicodeString(u" "), reset);
    if (U_FAILURE(status) || at == USEARCH_DONE) return false;
    index = at;
    length = matched;
    return true;
}
}  // namespace

bool SearchText::FoldsAccents(const QString& query) {
    for (QChar c : query)
        if (c.unicode() >= 0x0500) return false;
    return true;
}

bool SearchText::TryFind(const QString& value, const QString& query, int& index, int& length) {
    index = -1;
    length = 0;
    if (value.isEmpty() || query.isEmpty()) return false;
    if (HasSurrogates(query)) {
        // Case folding then works on whole code points, and the query never folds accents.
        const qsizetype at = value.indexOf(query, 0, Qt::CaseInsensitive);
        if (at < 0) return false;
        index = int(at);
        length = int(query.size());
        return true;
    }
    switch (FindFolded(value, query, index, length)) {
        case Found::Yes: return true;
        case Found::No: return false;
        case Found::AskIcu: break;
    }
    return FindIgnoringAccents(value, query, index, length);
}

SearchText::Excerpt SearchText::Snippet(const QString& value, int index, int length, int context) {
    QString line = value;
    for (QChar& c : line)
        if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
    if (length + 2 * context >= line.size()) return {line, index};
    const int start = std::max(0, index - context);
    const int end = std::min(int(line.size()), index + length + context);
    QString excerpt = line.mid(start, end - start);
    int at = index - start;
    if (start > 0) {
        excerpt.prepend(QChar(0x2026));
        ++at;
    }
    if (end < line.size()) excerpt.append(QChar(0x2026));
    return {excerpt, at};
}

}  // namespace Lexiwand::Core::SavedWords::Search
