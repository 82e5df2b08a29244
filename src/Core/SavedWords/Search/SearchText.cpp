#include "Core/SavedWords/Search/SearchText.h"

#include <unicode/coll.h>
#include <unicode/stsearch.h>
#include <unicode/unistr.h>

#include <memory>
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

bool FindIgnoringAccents(const QString& value, const QString& query, int& index, int& length) {
    icu::Collator* collator = PrimaryCollator();
    if (!collator) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = Icu(query);
    const icu::UnicodeString text = Icu(value);
    icu::StringSearch search(pattern, text, static_cast<icu::RuleBasedCollator*>(collator), nullptr, status);
    if (U_FAILURE(status)) return false;
    const int32_t at = search.first(status);
    if (U_FAILURE(status) || at == USEARCH_DONE) return false;
    index = at;
    length = search.getMatchedLength();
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
    return FoldsAccents(query) && FindIgnoringAccents(value, query, index, length);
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
