/*
 * Brings language tags to a short common form and gives them names. The short form keeps the
 * language and a script directly after it, so regional variants of a language compare equal.
 * Display names come from the platform, while invariant names come from the fixed English tables
 * here and do not depend on it. Tags that cannot be named are returned unchanged.
 */
#include "Core/SavedWords/Models/LanguageTags.h"

#include "Platform/AppHandles.h"
#include "Platform/Language.h"

#include <QHash>

namespace Lexiwand::Core::SavedWords::Models {

namespace {
struct Entry {
    const char* tag;
    const char* name;
};

constexpr Entry kScripts[] = {{"Latn", "Latin"},      {"Cyrl", "Cyrillic"}, {"Hans", "Simplified"},
                              {"Hant", "Traditional"}, {"Arab", "Arabic"},   {"Grek", "Greek"},
                              {"Hebr", "Hebrew"},      {"Deva", "Devanagari"}};

// Names are not unique ("nb" and "no" are both Norwegian), so a name cannot be turned back into a
// tag.
constexpr Entry kLanguages[] = {
    {"und", "Unknown"},   {"ar", "Arabic"},      {"bg", "Bulgarian"},  {"bs", "Bosnian"},   {"cs", "Czech"},
    {"da", "Danish"},     {"de", "German"},      {"el", "Greek"},      {"en", "English"},   {"es", "Spanish"},
    {"fi", "Finnish"},    {"fr", "French"},      {"hr", "Croatian"},   {"hu", "Hungarian"}, {"id", "Indonesian"},
    {"it", "Italian"},    {"ja", "Japanese"},    {"ko", "Korean"},     {"la", "Latin"},     {"nb", "Norwegian"},
    {"nl", "Dutch"},      {"pl", "Polish"},      {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},
    {"sk", "Slovak"},     {"sl", "Slovenian"},   {"sr", "Serbian"},    {"sv", "Swedish"},   {"tr", "Turkish"},
    {"zh", "Chinese"},    {"af", "Afrikaans"},   {"az", "Azerbaijani"}, {"be", "Belarusian"}, {"bn", "Bengali"},
    {"ca", "Catalan"},    {"cy", "Welsh"},       {"eo", "Esperanto"},  {"et", "Estonian"},  {"eu", "Basque"},
    {"fa", "Persian"},    {"ga", "Irish"},       {"gl", "Galician"},   {"grc", "Ancient Greek"}, {"he", "Hebrew"},
    {"hi", "Hindi"},      {"hy", "Armenian"},    {"is", "Icelandic"},  {"ka", "Georgian"},  {"kk", "Kazakh"},
    {"lt", "Lithuanian"}, {"lv", "Latvian"},     {"mk", "Macedonian"}, {"ms", "Malay"},     {"no", "Norwegian"},
    {"sq", "Albanian"},   {"sw", "Swahili"},     {"ta", "Tamil"},      {"te", "Telugu"},    {"th", "Thai"},
    {"tl", "Filipino"},   {"uk", "Ukrainian"},   {"ur", "Urdu"},       {"uz", "Uzbek"},     {"vi", "Vietnamese"},
    {"yi", "Yiddish"}};

// Keys in lower case: both tables are looked up without regard to case.
template <size_t N>
QHash<QString, QString> Table(const Entry (&entries)[N]) {
    QHash<QString, QString> table;
    for (const Entry& e : entries) table.insert(QString::fromLatin1(e.tag).toLower(), QString::fromLatin1(e.name));
    return table;
}

const QHash<QString, QString>& Scripts() {
    static const auto table = Table(kScripts);
    return table;
}

const QHash<QString, QString>& Languages() {
    static const auto table = Table(kLanguages);
    return table;
}
}  // namespace

namespace {
QString WrittenLanguageTag(const QString& tag) {
    // Splitting an empty tag still yields one empty part, so the first element exists and the
    // result is empty.
    const QList<QStringView> parts = QStringView(tag).split(u'-');
    const QString language = parts[0].toString().toLower();
    // A script is recognised by its length of four alone: "zh-hant-tw" gives "zh-Hant", while in
    // "EN-us" the second part has two letters and only "en" is left.
    if (parts.size() < 2 || parts[1].size() != 4) return language;
    return language + u'-' + parts[1].left(1).toString().toUpper() + parts[1].mid(1).toString().toLower();
}
}  // namespace

QString LanguageTags::ToWrittenLanguageTag(const QString& tag) {
    // Asked for every card by the repeat counts and the language list, of a handful of tags.
    thread_local QHash<QString, QString> written;
    // Each thread has its own table, so no lock is needed.
    if (auto it = written.constFind(tag); it != written.constEnd()) return *it;
    // Keeps the table bounded when many different tags arrive. Emptying it costs only
    // recomputation, and it happens before the insert so that the iterator used below stays valid.
    if (written.size() >= 1024) written.clear();
    return *written.insert(tag, WrittenLanguageTag(tag));
}

QString LanguageTags::ToDisplayName(const QString& tag) {
    // Answered first, with the program's own wording instead of the platform's name. The
    // comparison is case-sensitive.
    if (tag == u"und")
        return Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("SavedWords_LanguageFilter_Undetermined"));
    // Keeps malformed tags away from the Language constructor; the user then sees the raw tag.
    if (!Platform::Language::IsWellFormed(tag)) return tag;
    return Platform::Language(tag).DisplayName();
}

QString LanguageTags::ToInvariantName(const QString& tag) {
    const auto& languages = Languages();
    // The whole tag is tried first, which settles plain languages such as "de" and also "und",
    // which gives "Unknown".
    if (auto it = languages.constFind(tag.toLower()); it != languages.constEnd()) return *it;
    const QStringList parts = tag.split(u'-');
    // Only language plus script is composed: "sr-cyrl" gives "Serbian (Cyrillic)". For "en-US" no
    // script matches, and "zh-Hant-TW" has three parts, so both come back as given.
    if (parts.size() == 2) {
        const auto language = languages.constFind(parts[0].toLower());
        const auto script = Scripts().constFind(parts[1].toLower());
        if (language != languages.constEnd() && script != Scripts().constEnd())
            return *language + QStringLiteral(" (") + *script + u')';
    }
    return tag;
}

}  // namespace Lexiwand::Core::SavedWords::Models
