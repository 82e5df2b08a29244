#include "Core/SavedWords/Search/SearchText.h"

#include <unicode/coll.h>
#include <unicode/stsearch.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>
#include <mutex>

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

// Whether the text holds a unit that may be an accented letter, or an accent, of the scripts whose
// accents the search ignores. Text without one (ASCII, CJK, …) gains nothing from ignoring accents.
bool MayHoldAccents(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x80 && u < 0x500) || (u >= 0x1AB0 && u < 0x1B00) || (u >= 0x1DC0 && u < 0x2000) ||
            (u >= 0x20D0 && u < 0x2100) || (u >= 0xFE20 && u < 0xFE30))
            return true;
    }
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

// The folded text, or nothing when some unit cannot be folded.
std::optional<QString> Fold(const QString& text) {
    QString folded(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto unit = FoldUnit(text[i].unicode());
        if (!unit) return std::nullopt;
        folded[i] = QChar(*unit);
    }
    return folded;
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
    const qsizetype at = value.indexOf(query, 0, Qt::CaseInsensitive);
    if (at >= 0) {
        index = int(at);
        length = int(query.size());
        return true;
    }
    // Without accents on either side the case-insensitive search has already answered.
    if (!FoldsAccents(query) || (!MayHoldAccents(value) && !MayHoldAccents(query))) return false;
    // Most accented text folds unit by unit, which finds the same hits at a fraction of ICU's cost.
    if (const auto foldedQuery = Fold(query)) {
        if (const auto foldedValue = Fold(value)) {
            const qsizetype at = foldedValue->indexOf(*foldedQuery);
            if (at < 0) return false;
            index = int(at);
            length = int(query.size());
            return true;
        }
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
