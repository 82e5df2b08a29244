/*
 * Decides whether a text appears to be in the user's target language already, judging by script
 * alone. Scripts are bits in a mask: ScriptOf classifies one character, ScriptsOf maps a
 * four-letter script code to one or more bits, and DominantScript picks the commonest script of a
 * text. IsInTargetLanguage combines them with the OCR language.
 */
#include "Lookups/Logic/TargetLanguageFilter.h"

#include "OCR/Models/OcrLanguage.h"
#include "Platform/Language.h"

#include <QChar>
#include <QStringView>
#include <array>
#include <bit>

namespace Lexiwand::Lookups::Logic {

namespace {

bool In(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last;
}

}  // namespace

uint32_t TargetLanguageFilter::ScriptOf(char32_t c) {
    // Digits, punctuation and spaces give 0 and so have no say in the dominant script.
    if (!QChar::isLetter(c)) return 0;
    if (c <= 0x024F || In(c, 0x1E00, 0x1EFF)) return Latin;
    if (In(c, 0x0400, 0x052F)) return Cyrillic;
    if (In(c, 0x0370, 0x03FF)) return Greek;
    if (In(c, 0x0600, 0x06FF) || In(c, 0x0750, 0x077F)) return Arabic;
    if (In(c, 0x0590, 0x05FF)) return Hebrew;
    if (In(c, 0x0900, 0x097F)) return Devanagari;
    if (In(c, 0x0E00, 0x0E7F)) return Thai;
    if (In(c, 0x3400, 0x4DBF) || In(c, 0x4E00, 0x9FFF) || In(c, 0xF900, 0xFAFF)) return Han;
    if (In(c, 0x3040, 0x30FF)) return Kana;
    if (In(c, 0x1100, 0x11FF) || In(c, 0xAC00, 0xD7A3)) return Hangul;
    return 0;
}

uint32_t TargetLanguageFilter::ScriptsOf(const QString& code) {
    if (code.size() != 4) return 0;
    if (code == u"Latn") return Latin;
    if (code == u"Cyrl") return Cyrillic;
    if (code == u"Grek") return Greek;
    if (code == u"Arab") return Arabic;
    if (code == u"Hebr") return Hebrew;
    if (code == u"Deva") return Devanagari;
    if (code == u"Thai") return Thai;
    if (code == u"Hani" || code == u"Hans" || code == u"Hant") return Han;
    // Japanese and Korean accept two scripts, so text written wholly in Han still matches either.
    if (code == u"Jpan") return Han | Kana;
    if (code == u"Kore") return Hangul | Han;
    return 0;
}

uint32_t TargetLanguageFilter::DominantScript(const QString& text) {
    std::array<int, 10> counts{};
    for (const char32_t c : QStringView(text).toUcs4()) {
        // The bit's position is the index of its counter, so each script must be a single bit
        // below bit 10.
        if (const uint32_t bit = ScriptOf(c)) ++counts[std::countr_zero(bit)];
    }
    int best = -1;
    for (int i = 0; i < 10; ++i) {
        // On a tie the script with the lower bit wins.
        if (counts[i] > 0 && (best < 0 || counts[i] > counts[best])) best = i;
    }
    return best < 0 ? 0 : 1u << best;
}

QString TargetLanguageFilter::ShortLanguageTag(const QString& languageTag) {
    return languageTag.section(u'-', 0, 0).toLower();
}

bool TargetLanguageFilter::IsInTargetLanguage(const QString& text, const QString& targetScript,
                                              const QString& targetCode, const QString& ocrScript,
                                              const QString& ocrShortCode) {
    const uint32_t target = ScriptsOf(targetScript);
    if (!target) return false;
    // When both languages share a script but differ, the script cannot tell them apart, so the
    // answer is no. Target "en" with OCR "de" gives false for any text; with OCR "ru", a mostly
    // Latin text gives true.
    if ((target & ScriptsOf(ocrScript)) && ocrShortCode.compare(targetCode, Qt::CaseInsensitive) != 0) return false;
    // A text without recognised letters has a dominant script of 0 and is never a match.
    return (target & DominantScript(text)) != 0;
}

bool TargetLanguageFilter::IsInTargetLanguage(const QString& text, const Platform::Language& target,
                                              const OCR::Models::OcrLanguage& ocrLanguage) {
    return IsInTargetLanguage(text, target.Script(), ShortLanguageTag(target.LanguageTag()),
                              ocrLanguage.WindowsLanguage().Script(), ocrLanguage.ShortCode());
}

}  // namespace Lexiwand::Lookups::Logic
