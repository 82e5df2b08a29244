/*
 * Checks and normalises language tags and asks ICU for their script and display name. A tag passes
 * through NormalizeTag and then Parse, both when it is only tested and when an object is built;
 * the constructor throws if Parse yields nothing. DisplayName relies on that and parses m_tag
 * again without a test.
 */
#include "Platform/Language.h"

#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QStringList>
#include <optional>

namespace Lexiwand::Platform {

namespace {
std::optional<icu::Locale> Parse(const QString& normalizedTag) {
    if (normalizedTag.isEmpty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(normalizedTag.toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus()) return std::nullopt;
    return locale;
}

QString FromIcu(const icu::UnicodeString& text) {
    // Both types hold UTF-16, so the units are copied unconverted; the length is passed because
    // ICU's buffer need not be null-terminated.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}
}  // namespace

QString Language::NormalizeTag(const QString& languageTag) {
    QStringList subtags = languageTag.split(QLatin1Char('-'));
    // "zh-hant-tw" becomes "zh-Hant-TW", while in "en-x-us" the "x" sets this flag and "us" stays
    // lower-case.
    bool privateUse = false;
    for (qsizetype i = 0; i < subtags.size(); ++i) {
        QString& subtag = subtags[i];
        subtag = subtag.toLower();
        // After an extension or private-use singleton, subtags keep lower case.
        if (i > 0 && subtag.size() == 1) privateUse = true;
        if (i == 0 || privateUse) continue;
        if (subtag.size() == 4 && subtag.at(0).isLetter()) subtag[0] = subtag.at(0).toUpper();
        else if (subtag.size() == 2 && subtag.at(0).isLetter()) subtag = subtag.toUpper();
    }
    return subtags.join(QLatin1Char('-'));
}

bool Language::IsWellFormed(const QString& languageTag) { return Parse(NormalizeTag(languageTag)).has_value(); }

Language::Language(const QString& languageTag) : m_tag(NormalizeTag(languageTag)) {
    auto locale = Parse(m_tag);
    if (!locale) throw ArgumentError(QStringLiteral("'%1' is not a well-formed language tag.").arg(languageTag));
    UErrorCode status = U_ZERO_ERROR;
    // Fills in what the tag omits: "zh-TW" gains Hant and "sr" gains Cyrl. m_tag itself is not
    // changed.
    locale->addLikelySubtags(status);
    m_script = QString::fromLatin1(locale->getScript());
}

QString Language::UiLanguage() {
    const QString ui = AppHandles::ResourceLoader().UiLanguage();
    return IsWellFormed(ui) ? ui : QStringLiteral("en");
}

QString Language::DisplayName(const QString& uiLanguage) const {
    const QString ui = uiLanguage.isEmpty() ? UiLanguage() : uiLanguage;
    const auto display = Parse(NormalizeTag(ui));
    icu::UnicodeString name;
    // A UI language that does not parse falls back to English names.
    Parse(m_tag)->getDisplayName(display ? *display : icu::Locale::getEnglish(), name);
    return FromIcu(name);
}

}  // namespace Lexiwand::Platform
