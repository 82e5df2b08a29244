#pragma once
// Language tags of saved cards: their written normal form (language plus script only) and their
// names. Pure functions over fixed tables; safe from any thread.

#include <QString>

namespace Lexiwand::Core::SavedWords::Models {

class LanguageTags {
public:
    // The language subtag in lower case, plus a four-letter second subtag in title case:
    // "zh-hant-tw" -> "zh-Hant", "en-US" -> "en", "SR-LATN" -> "sr-Latn".
    static QString ToWrittenLanguageTag(const QString& tag);
    // "und": the localised "undetermined"; otherwise the language's name in the UI language (the
    // tag itself when it is not well-formed).
    static QString ToDisplayName(const QString& tag);
    // The English name from the program's tables ("Chinese (Traditional)" for "zh-Hant"), or the
    // tag itself.
    static QString ToInvariantName(const QString& tag);
};

}  // namespace Lexiwand::Core::SavedWords::Models
