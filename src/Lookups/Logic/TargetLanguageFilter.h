#pragma once
// Whether a recognised paragraph is already written in the user's target language, so that it
// needs no translation box. Judged by Unicode script, not by words: a script shared by the target
// and the OCR language tells nothing, and then only equal language codes count as a match.
// Pure functions; any thread.

#include <QString>
#include <cstdint>

namespace Lexiwand::OCR::Models {
class OcrLanguage;
}
namespace Lexiwand::Platform {
class Language;
}

namespace Lexiwand::Lookups::Logic {

class TargetLanguageFilter {
public:
    enum Script : uint32_t {
        Latin = 1,
        Cyrillic = 2,
        Greek = 4,
        Arabic = 8,
        Hebrew = 16,
        Devanagari = 32,
        Thai = 64,
        Han = 128,
        Kana = 256,
        Hangul = 512,
    };

    static bool IsInTargetLanguage(const QString& text, const Platform::Language& target,
                                   const OCR::Models::OcrLanguage& ocrLanguage);
    // The same with the two languages given by their script codes and language codes.
    static bool IsInTargetLanguage(const QString& text, const QString& targetScript, const QString& targetCode,
                                   const QString& ocrScript, const QString& ocrShortCode);
    // The script with the most letters in the text; Latin before Cyrillic ... before Hangul on a
    // tie; 0 without letters of these scripts.
    static uint32_t DominantScript(const QString& text);
    // The script of one letter; 0 for anything that is not a letter of these scripts.
    static uint32_t ScriptOf(char32_t codePoint);
    // The scripts a four-letter script code stands for ("Jpan": Han and Kana); 0 for others.
    static uint32_t ScriptsOf(const QString& scriptCode);
    // The language subtag of a tag ("zh" for "zh-Hans-CN").
    static QString ShortLanguageTag(const QString& languageTag);
};

}  // namespace Lexiwand::Lookups::Logic
