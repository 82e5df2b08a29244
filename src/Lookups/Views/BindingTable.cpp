/*
 * Tells whether a language is written right to left by turning its tag into an ICU locale; an
 * empty or unconvertible tag counts as left to right.
 */
#include "Lookups/Views/BindingTable.h"

#include <unicode/uloc.h>

namespace Lexiwand::Lookups::Views {

bool IsRightToLeftLanguage(const QString& languageTag) {
    if (languageTag.isEmpty()) return false;
    char locale[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_forLanguageTag(languageTag.toUtf8().constData(), locale, sizeof locale, nullptr, &status);
    if (U_FAILURE(status)) return false;
    return uloc_isRightToLeft(locale);
}

}  // namespace Lexiwand::Lookups::Views
