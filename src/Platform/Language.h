#pragma once
// A language identified by a BCP 47 tag, with the facts the program shows or compares: its
// normalised tag, its script and its display name in a UI language (from ICU, which can name a
// language in any third language). Immutable; copies are cheap; safe to share between threads.

#include <QString>

namespace Lexiwand::Platform {

class Language {
public:
    // Throws ArgumentError when `languageTag` is empty or not a well-formed tag.
    explicit Language(const QString& languageTag);

    // The tag in its normal letter case: language lower-case, script title-case, region
    // upper-case ("sr-LATN-RS" -> "sr-Latn-RS").
    const QString& LanguageTag() const { return m_tag; }
    // The script written or most likely for the tag, as a four-letter code ("Latn", "Cyrl", "Hans",
    // "Hant").
    const QString& Script() const { return m_script; }
    // The name in `uiLanguage` ("English (United States)"); an empty uiLanguage means the
    // program's UI language.
    QString DisplayName(const QString& uiLanguage = {}) const;

    // Letter-case normalisation only; does not check the tag.
    static QString NormalizeTag(const QString& languageTag);
    static bool IsWellFormed(const QString& languageTag);
    // The program's UI language as a tag ICU understands ("en" for the C locale).
    static QString UiLanguage();

private:
    QString m_tag;
    QString m_script;
};

}  // namespace Lexiwand::Platform
