/*
 * Maps each supported language to a recognition model and the dictionary file that goes with it.
 * The data sits in a constexpr table of string literals, so supporting another language on an
 * existing model takes only one more row. One function turns the rows into heap-allocated
 * OcrLanguage objects in table order; the other runs it once and hands out that result by
 * reference. Callers that compare languages by pointer must take them from the same list, because
 * each rebuild yields different objects.
 */
#include "OCR/Models/OcrLanguageHelper.h"

namespace Lexiwand::OCR::Models {

namespace {
// The rows fill this struct by position, and the four members have the same type, so a swapped
// model and dictionary would still compile.
struct Row {
    const char* tag;
    // Not a unique key: "sr" stands in two rows, one with the Latin model and one with the
    // Cyrillic model. Only the tag tells such rows apart.
    const char* shortCode;
    const char* model;
    const char* characters;
};

// A recogniser of this kind outputs class indexes that its dictionary turns into characters, so a
// model must be listed with its own dictionary; another one would give wrong text.
constexpr const char* kTiny = "PP-OCRv6_rec_tiny.onnx";
constexpr const char* kTinyDict = "ppocrv6_tiny_dict.txt";
constexpr const char* kSmall = "PP-OCRv6_rec_small.onnx";
constexpr const char* kSmallDict = "ppocrv6_dict.txt";
// Our own model for the Latin-script languages with letters beyond A-Z (models/recognition/latin, placed
// by setup); English, Latin and Indonesian keep the tiny model, which reads plain A-Z better.
constexpr const char* kLatin = "latin_rec.onnx";
constexpr const char* kLatinDict = "latin_keys.txt";
// Our own Japanese model (models/recognition/japanese): kana, the JIS X 0208 kanji, ASCII and the
// Japanese punctuation.
constexpr const char* kJapanese = "japanese_rec.onnx";
constexpr const char* kJapaneseDict = "japanese_keys.txt";
constexpr const char* kCyrillic = "cyrillic_PP-OCRv5_rec_mobile_infer.onnx";
constexpr const char* kCyrillicDict = "ppocrv5_cyrillic_dict.txt";

// Serbian in Cyrillic needs the Cyrillic model.
constexpr Row kRows[] = {
    {"en-US", "en", kTiny, kTinyDict},
    {"en-GB", "en", kTiny, kTinyDict},
    {"es-ES", "es", kLatin, kLatinDict},
    {"es-MX", "es", kLatin, kLatinDict},
    {"fr-FR", "fr", kLatin, kLatinDict},
    {"fr-CA", "fr", kLatin, kLatinDict},
    {"de-DE", "de", kLatin, kLatinDict},
    {"ja-JP", "ja", kJapanese, kJapaneseDict},
    {"ko-KR", "ko", "korean_PP-OCRv5_rec_mobile_infer.onnx", "ppocrv5_korean_dict.txt"},
    {"zh-CN", "zh", kSmall, kSmallDict},
    {"zh-HK", "zh", kSmall, kSmallDict},
    {"zh-TW", "zh", kSmall, kSmallDict},
    {"it-IT", "it", kLatin, kLatinDict},
    {"pt-PT", "pt", kLatin, kLatinDict},
    {"pt-BR", "pt", kLatin, kLatinDict},
    {"ru-RU", "ru", kCyrillic, kCyrillicDict},
    {"ar-SA", "ar", "arabic_PP-OCRv5_rec_mobile_infer.onnx", "ppocrv5_arabic_dict.txt"},
    {"tr-TR", "tr", kLatin, kLatinDict},
    {"nl-NL", "nl", kLatin, kLatinDict},
    {"sv-SE", "sv", kLatin, kLatinDict},
    {"pl-PL", "pl", kLatin, kLatinDict},
    {"el-GR", "el", "el_PP-OCRv5_rec_mobile_infer.onnx", "ppocrv5_el_dict.txt"},
    {"da-DK", "da", kLatin, kLatinDict},
    {"nb-NO", "nb", kLatin, kLatinDict},
    {"fi-FI", "fi", kLatin, kLatinDict},
    {"cs-CZ", "cs", kLatin, kLatinDict},
    {"ro-RO", "ro", kLatin, kLatinDict},
    {"hu-HU", "hu", kLatin, kLatinDict},
    {"bg-BG", "bg", kCyrillic, kCyrillicDict},
    {"sk-SK", "sk", kLatin, kLatinDict},
    {"hr-HR", "hr", kLatin, kLatinDict},
    {"sr-LATN-RS", "sr", kLatin, kLatinDict},
    {"sr-CYRL-RS", "sr", kCyrillic, kCyrillicDict},
    {"sl-SI", "sl", kLatin, kLatinDict},
    {"bs-LATN-BA", "bs", kLatin, kLatinDict},
    {"la", "la", kTiny, kTinyDict},
    {"id", "id", kTiny, kTinyDict},
};
}  // namespace

OcrLanguageList OcrLanguageHelper::GetAllAvailableOcrLanguages() {
    OcrLanguageList languages;
    // std::size follows the table, so the reservation stays right when rows are added or removed.
    languages.reserve(std::size(kRows));
    for (const Row& row : kRows)
        languages.append(std::make_shared<const OcrLanguage>(QString::fromLatin1(row.tag), QString::fromLatin1(row.shortCode),
                                                             QString::fromLatin1(row.model),
                                                             QString::fromLatin1(row.characters)));
    return languages;
}

const OcrLanguageList& OcrLanguageHelper::AvailableOcrLanguages() {
    // A function-local static is initialised by the first caller while concurrent callers wait, so
    // the table is converted once here and the returned reference stays valid until static
    // destruction at exit.
    static const OcrLanguageList languages = GetAllAvailableOcrLanguages();
    return languages;
}

}  // namespace Lexiwand::OCR::Models
