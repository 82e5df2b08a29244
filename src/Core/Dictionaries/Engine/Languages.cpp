/*
 * Turns language hints into short codes in two independent ways. One compares a spelled-out name
 * with a fixed table, the other searches free text for two codes in parentheses and does not check
 * them against that table. Both report "not found" with null strings instead of throwing, and
 * neither changes any state after its first use.
 */
#include "Core/Dictionaries/Engine/Languages.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Lexiwand::Core::Dictionaries::Engine::Languages {

namespace {
struct Name {
    const char* name;
    const char* code;
};

// Names must be ASCII, because EqualsIgnoreCase compares them byte by byte. Variants share a code,
// as "ChinesePRC" and "ChineseTaiwan" both give "zh".
constexpr Name kNames[] = {
    {"Afrikaans", "af"}, {"Albanian", "sq"}, {"Arabic", "ar"}, {"Armenian", "hy"}, {"Azerbaijani", "az"},
    {"Basque", "eu"}, {"Belarusian", "be"}, {"Bengali", "bn"}, {"Bulgarian", "bg"}, {"Catalan", "ca"},
    {"Chinese", "zh"}, {"ChinesePRC", "zh"}, {"ChineseTaiwan", "zh"}, {"Croatian", "hr"}, {"Czech", "cs"},
    {"Danish", "da"}, {"Dutch", "nl"}, {"English", "en"}, {"Esperanto", "eo"}, {"Estonian", "et"},
    {"Finnish", "fi"}, {"French", "fr"}, {"Galician", "gl"}, {"Georgian", "ka"}, {"German", "de"},
    {"GermanNewSpelling", "de"}, {"Greek", "el"}, {"Hebrew", "he"}, {"Hindi", "hi"}, {"Hungarian", "hu"},
    {"Icelandic", "is"}, {"Indonesian", "id"}, {"Irish", "ga"}, {"Italian", "it"}, {"Japanese", "ja"},
    {"Kazakh", "kk"}, {"Korean", "ko"}, {"Latin", "la"}, {"Latvian", "lv"}, {"Lithuanian", "lt"},
    {"Macedonian", "mk"}, {"Malay", "ms"}, {"Mongolian", "mn"}, {"Norwegian", "no"}, {"NorwegianBokmal", "nb"},
    {"NorwegianNynorsk", "nn"}, {"Persian", "fa"}, {"Polish", "pl"}, {"Portuguese", "pt"}, {"Romanian", "ro"},
    {"Russian", "ru"}, {"Serbian", "sr"}, {"Slovak", "sk"}, {"Slovenian", "sl"}, {"Spanish", "es"},
    {"Swahili", "sw"}, {"Swedish", "sv"}, {"Tamil", "ta"}, {"Tatar", "tt"}, {"Thai", "th"},
    {"Turkish", "tr"}, {"Ukrainian", "uk"}, {"Urdu", "ur"}, {"Uzbek", "uz"}, {"Vietnamese", "vi"},
    {"Welsh", "cy"},
};

// Ordinal ignore-case: only ASCII letters fold, as for the table's names.
bool EqualsIgnoreCase(QStringView a, const char* b) {
    const qsizetype n = a.size();
    // The equal-length test comes first, so the loop can index b by the length of a.
    if (static_cast<size_t>(n) != std::strlen(b)) return false;
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = a[i].unicode();
        // Adding 32 turns an ASCII capital into its small letter: 'G' (71) becomes 'g' (103), so
        // "GERMAN" equals "German".
        if (c >= u'A' && c <= u'Z') c += 32;
        char d = b[i];
        if (d >= 'A' && d <= 'Z') d += 32;
        if (c != static_cast<char16_t>(d)) return false;
    }
    return true;
}
}  // namespace

QString FromName(QStringView name) {
    const QStringView trimmed = name.trimmed();
    const auto it = std::find_if(std::begin(kNames), std::end(kNames),
                                 [&](const Name& n) { return EqualsIgnoreCase(trimmed, n.name); });
    return it == std::end(kNames) ? QString() : QString::fromLatin1(it->code);
}

std::pair<QString, QString> FromNames(const std::vector<std::optional<QString>>& candidates) {
    // Spaces around the codes are allowed: "( EN - rus )" gives ("en", "rus"), while "(2019-2020)"
    // and "(en-russ)" do not match.
    static const QRegularExpression pair(QStringLiteral(R"(\(\s*([A-Za-z]{2,3})\s*-\s*([A-Za-z]{2,3})\s*\))"));
    for (const auto& candidate : candidates) {
        if (!candidate) continue;
        const auto m = pair.match(*candidate);
        // The earliest candidate with a pair wins, so callers list their preferred source first.
        if (m.hasMatch()) return {m.captured(1).toLower(), m.captured(2).toLower()};
    }
    return {};
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::Languages
