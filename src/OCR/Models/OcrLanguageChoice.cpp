/*
 * Reduces the language list to one picker entry per short code and script, then names and sorts
 * the entries. Build first collects the groups and the scripts seen for each code, then creates
 * the entries, and last orders them through NameOrder, which wraps an ICU collator.
 */
#include "OCR/Models/OcrLanguageChoice.h"

#include <QSet>
#include <algorithm>
#include <memory>
#include <unicode/coll.h>
#include <unicode/locid.h>

namespace Lexiwand::OCR::Models {

namespace {
icu::UnicodeString ToIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}

// Orders names as the UI language does; falls back to code-unit order if ICU has no collator.
class NameOrder {
public:
    explicit NameOrder(const QString& uiLanguage) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = icu::Locale::forLanguageTag(uiLanguage.toStdString(), status);
        // ICU functions do nothing when handed a failed status, so an error from parsing the tag
        // must be cleared before the collator is requested.
        status = U_ZERO_ERROR;
        m_collator.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) m_collator.reset();
    }
    bool Less(const QString& a, const QString& b) const {
        if (!m_collator) return a < b;
        UErrorCode status = U_ZERO_ERROR;
        return m_collator->compare(ToIcu(a), ToIcu(b), status) == UCOL_LESS;
    }

private:
    std::unique_ptr<icu::Collator> m_collator;
};
}  // namespace

QString OcrLanguageChoice::ScriptOf(const OcrLanguage& language) { return language.WindowsLanguage().Script(); }

QList<OcrLanguageChoice> OcrLanguageChoice::Build(const OcrLanguageList& languages, const QString& uiLanguage) {
    const QString ui = uiLanguage.isEmpty() ? Platform::Language::UiLanguage() : uiLanguage;
    QList<OcrLanguagePtr> representatives;
    QSet<QString> seenGroups;
    QHash<QString, QSet<QString>> scriptsByCode;
    // This pass must finish before any entry is named, since a later language can still add a
    // second script to a code already seen.
    for (const OcrLanguagePtr& language : languages) {
        const QString script = ScriptOf(*language);
        scriptsByCode[language->ShortCode()].insert(script);
        if (!seenGroups.contains(language->ShortCode() + QLatin1Char('\n') + script)) {
            seenGroups.insert(language->ShortCode() + QLatin1Char('\n') + script);
            representatives.append(language);
        }
    }

    QList<OcrLanguageChoice> choices;
    for (const OcrLanguagePtr& language : representatives) {
        // With "sr" present in both Latn and Cyrl, each entry takes its full tag as key and name
        // source so the two can be told apart. If "en" occurs only in Latn, its single entry is
        // named after the bare code.
        if (scriptsByCode.value(language->ShortCode()).size() > 1)
            choices.append({language, language->WindowsLanguage().DisplayName(ui), language->LanguageTag()});
        else
            choices.append({language, Platform::Language(language->ShortCode()).DisplayName(ui), language->ShortCode()});
    }
    const NameOrder order(ui);
    std::stable_sort(choices.begin(), choices.end(), [&order](const OcrLanguageChoice& a, const OcrLanguageChoice& b) {
        return order.Less(a.DisplayName, b.DisplayName);
    });
    return choices;
}

}  // namespace Lexiwand::OCR::Models
