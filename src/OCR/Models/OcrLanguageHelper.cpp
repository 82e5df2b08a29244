#include "OCR/Models/OcrLanguageHelper.h"

namespace Lexiwand::OCR::Models {

namespace {
struct Row {
    const char* tag;
    const char* shortCode;
    const char* model;
    const char* characters;
};

constexpr const char* kTiny = "PP-OCRv6_rec_tiny.onnx";
constexpr const char* kTinyDict = "ppocrv6_tiny_dict.txt";
constexpr const char* kSmall = "PP-OCRv6_rec_small.onnx";
constexpr const char* kSmallDict = "ppocrv6_dict.txt";
constexpr const char* kCyrillic = "cyrillic_PP-OCRv5_rec_mobile_infer.onnx";
constexpr const char* kCyrillicDict = "ppocrv5_cyrillic_dict.txt";

// Romanian reads best with the small multilingual model; Serbian in Cyrillic needs the Cyrillic one.
constexpr Row kRows[] = {
    {"en-US", "en", kTiny, kTinyDict},
    {"en-GB", "en", kTiny, kTinyDict},
    {"es-ES", "es", kTiny, kTinyDict},
    {"es-MX", "es", kTiny, kTinyDict},
    {"fr-FR", "fr", kTiny, kTinyDict},
    {"fr-CA", "fr", kTiny, kTinyDict},
    {"de-DE", "de", kTiny, kTinyDict},
    {"ja-JP", "ja", kSmall, kSmallDict},
    {"ko-KR", "ko", "korean_PP-OCRv5_rec_mobile_infer.onnx", "ppocrv5_korean_dict.txt"},
    {"zh-CN", "zh", kSmall, kSmallDict},
    {"zh-HK", "zh", kSmall, kSmallDict},
    {"zh-TW", "zh", kSmall, kSmallDict},
    {"it-IT", "it", kTiny, kTinyDict},
    {"pt-PT", "pt", kTiny, kTinyDict},
    {"pt-BR", "pt", kTiny, kTinyDict},
    {"ru-RU", "ru", kCyrillic, kCyrillicDict},
    {"ar-SA", "ar", "arabic_PP-OCRv5_rec_mobile_infer.onnx", "ppocrv5_arabic_dict.txt"},
    {"tr-TR", "tr", kTiny, kTinyDict},
    {"nl-NL", "nl", kTiny, kTinyDict},
    {"sv-SE", "sv", kTiny, kTinyDict},
    {"pl-PL", "pl", kTiny, kTinyDict},
    {"el-GR", "el", "el_PP-OCRv5_rec_mobile_infer.onnx", "ppocrv5_el_dict.txt"},
    {"da-DK", "da", kTiny, kTinyDict},
    {"nb-NO", "nb", kTiny, kTinyDict},
    {"fi-FI", "fi", kTiny, kTinyDict},
    {"cs-CZ", "cs", kTiny, kTinyDict},
    {"ro-RO", "ro", kSmall, kSmallDict},
    {"hu-HU", "hu", kTiny, kTinyDict},
    {"bg-BG", "bg", kCyrillic, kCyrillicDict},
    {"sk-SK", "sk", kTiny, kTinyDict},
    {"hr-HR", "hr", kTiny, kTinyDict},
    {"sr-LATN-RS", "sr", kTiny, kTinyDict},
    {"sr-CYRL-RS", "sr", kCyrillic, kCyrillicDict},
    {"sl-SI", "sl", kTiny, kTinyDict},
    {"bs-LATN-BA", "bs", kTiny, kTinyDict},
    {"la", "la", kTiny, kTinyDict},
    {"id", "id", kTiny, kTinyDict},
};
}  // namespace

OcrLanguageList OcrLanguageHelper::GetAllAvailableOcrLanguages() {
    OcrLanguageList languages;
    languages.reserve(std::size(kRows));
    for (const Row& row : kRows)
        languages.append(std::make_shared<const OcrLanguage>(QString::fromLatin1(row.tag), QString::fromLatin1(row.shortCode),
                                                             QString::fromLatin1(row.model),
                                                             QString::fromLatin1(row.characters)));
    return languages;
}

const OcrLanguageList& OcrLanguageHelper::AvailableOcrLanguages() {
    static const OcrLanguageList languages = GetAllAvailableOcrLanguages();
    return languages;
}

}  // namespace Lexiwand::OCR::Models
