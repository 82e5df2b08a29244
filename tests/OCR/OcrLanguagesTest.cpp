/*
 * Pins the table of recognition languages and the choice list built from it. The table tests read
 * GetAllAvailableOcrLanguages and check row order, tag spelling and the model and character files
 * of sample rows. The choice tests pass the same rows, or a few picked by Find, to
 * OcrLanguageChoice::Build, which folds rows of one language and script into a single entry named
 * in the given interface language. Row order matters to both halves, because the first row of a
 * group becomes the language behind its entry.
 */
#include "OCR/Models/OcrLanguageChoice.h"
#include "OCR/Models/OcrLanguageHelper.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Lexiwand::OCR::Models;

namespace {
// The match is exact and case-sensitive, so a tag must be spelt as the table has it: "sr-CYRL-RS"
// is found, "sr-Cyrl-RS" gives null. Some callers dereference the result at once and rely on the
// tag being in the table.
OcrLanguagePtr Find(const OcrLanguageList& list, const char* tag) {
    for (const auto& language : list)
        if (language->LanguageTag() == QLatin1String(tag)) return language;
    return nullptr;
}

// Keeps the order of the choices, so a test can check sorting as well as membership.
QStringList Keys(const QList<OcrLanguageChoice>& choices) {
    QStringList keys;
    for (const auto& choice : choices) keys << choice.Key;
    return keys;
}
}  // namespace

TEST(OcrLanguages, TheTableHas37RowsInItsFixedOrder) {
    const OcrLanguageList languages = OcrLanguageHelper::GetAllAvailableOcrLanguages();
    ASSERT_EQ(languages.size(), 37);
    QStringList tags;
    for (const auto& language : languages) tags << language->LanguageTag();
    // Comparing one joined string checks order, spelling and completeness together. Moving en-GB
    // above en-US would fail here and would also change which row stands for English in the choice
    // list.
    EXPECT_EQ(tags.join(QLatin1Char(' ')),
              QStringLiteral("en-US en-GB es-ES es-MX fr-FR fr-CA de-DE ja-JP ko-KR zh-CN zh-HK zh-TW it-IT pt-PT pt-BR "
                             "ru-RU ar-SA tr-TR nl-NL sv-SE pl-PL el-GR da-DK nb-NO fi-FI cs-CZ ro-RO hu-HU bg-BG sk-SK "
                             "hr-HR sr-LATN-RS sr-CYRL-RS sl-SI bs-LATN-BA la id"));

    struct Row {
        const char* tag;
        const char* shortCode;
        const char* model;
        const char* characters;
    };
    // The short code alone does not decide the model: both Serbian rows have "sr", yet the Latin
    // one uses latin_rec.onnx and the Cyrillic one the cyrillic model. Model and character list
    // have to change as a pair.
    const Row rows[] = {
        {"en-US", "en", "PP-OCRv6_rec_tiny.onnx", "ppocrv6_tiny_dict.txt"},
        {"ja-JP", "ja", "japanese_rec.onnx", "japanese_keys.txt"},
        {"ko-KR", "ko", "korean_PP-OCRv5_rec_mobile_infer.onnx", "ppocrv5_korean_dict.txt"},
        {"zh-TW", "zh", "PP-OCRv6_rec_small.onnx", "ppocrv6_dict.txt"},
        {"ru-RU", "ru", "cyrillic_PP-OCRv5_rec_mobile_infer.onnx", "ppocrv5_cyrillic_dict.txt"},
        {"ar-SA", "ar", "arabic_PP-OCRv5_rec_mobile_infer.onnx", "ppocrv5_arabic_dict.txt"},
        {"el-GR", "el", "el_PP-OCRv5_rec_mobile_infer.onnx", "ppocrv5_el_dict.txt"},
        {"ro-RO", "ro", "latin_rec.onnx", "latin_keys.txt"},
        {"bg-BG", "bg", "cyrillic_PP-OCRv5_rec_mobile_infer.onnx", "ppocrv5_cyrillic_dict.txt"},
        {"sr-LATN-RS", "sr", "latin_rec.onnx", "latin_keys.txt"},
        {"de-DE", "de", "latin_rec.onnx", "latin_keys.txt"},
        {"la", "la", "PP-OCRv6_rec_tiny.onnx", "ppocrv6_tiny_dict.txt"},
        {"sr-CYRL-RS", "sr", "cyrillic_PP-OCRv5_rec_mobile_infer.onnx", "ppocrv5_cyrillic_dict.txt"},
        {"id", "id", "PP-OCRv6_rec_tiny.onnx", "ppocrv6_tiny_dict.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        const auto language = Find(languages, row.tag);
        // Stops the test here, since the checks below dereference the pointer.
        ASSERT_TRUE(language);
        EXPECT_EQ(language->ShortCode(), QLatin1String(row.shortCode));
        EXPECT_EQ(language->RecognitionModelFile(), QLatin1String(row.model));
        EXPECT_EQ(language->CharacterListFile(), QLatin1String(row.characters));
    }
    EXPECT_NE(OcrLanguageHelper::GetAllAvailableOcrLanguages().first(), languages.first()) << "a new list each call";
}

TEST(OcrLanguages, ThePlatformLanguageIsMadeOnceAndGivesTheScript) {
    const OcrLanguageList languages = OcrLanguageHelper::GetAllAvailableOcrLanguages();
    const auto serbian = Find(languages, "sr-CYRL-RS");
    // Comparing addresses shows that both calls return a reference to one object, not a freshly
    // made one.
    EXPECT_EQ(&serbian->WindowsLanguage(), &serbian->WindowsLanguage());
    // The platform language normalises the script's case, while the row keeps its own spelling.
    // Code that compares tags must know which of the two it holds.
    EXPECT_EQ(serbian->WindowsLanguage().LanguageTag(), QStringLiteral("sr-Cyrl-RS"));
    EXPECT_EQ(serbian->LanguageTag(), QStringLiteral("sr-CYRL-RS")) << "the table's spelling is what gets stored";
    EXPECT_EQ(OcrLanguageChoice::ScriptOf(*serbian), QStringLiteral("Cyrl"));
    // The tag zh-TW names no script, so Hant has to be worked out from the language and region.
    EXPECT_EQ(OcrLanguageChoice::ScriptOf(*Find(languages, "zh-TW")), QStringLiteral("Hant"));
    EXPECT_EQ(OcrLanguageChoice::ScriptOf(*Find(languages, "zh-CN")), QStringLiteral("Hans"));
}

TEST(OcrLanguageChoice, OneEntryPerLanguageAndScriptSortedByName) {
    const OcrLanguageList languages = OcrLanguageHelper::GetAllAvailableOcrLanguages();
    const auto choices = OcrLanguageChoice::Build(languages, QStringLiteral("en"));
    // 37 rows lose five: the second rows of English, Spanish, French and Portuguese, and zh-TW,
    // which shares the traditional script with zh-HK. That leaves 32.
    ASSERT_EQ(choices.size(), 32);
    const QStringList keys = Keys(choices);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 32);
    // A language with one script is keyed by its short code, so bs-LATN-BA becomes "bs". One with
    // two scripts in the list keeps the full tag of each group's first row, as Chinese and Serbian
    // do.
    for (const char* key : {"zh-CN", "zh-HK", "sr-LATN-RS", "sr-CYRL-RS", "en", "es", "pt", "la", "id", "bs"})
        EXPECT_TRUE(keys.contains(QLatin1String(key))) << key;
    EXPECT_FALSE(keys.contains(QStringLiteral("zh-TW"))) << "zh-HK comes first in the traditional group";
    EXPECT_FALSE(keys.contains(QStringLiteral("zh")));

    for (const auto& choice : choices) {
        if (choice.Key == QLatin1String("en")) {
            EXPECT_EQ(choice.DisplayName, QStringLiteral("English"));
            EXPECT_EQ(choice.Language->LanguageTag(), QStringLiteral("en-US")) << "the group's first row";
        }
        if (choice.Key == QLatin1String("sr-CYRL-RS")) {
            EXPECT_EQ(choice.DisplayName, QStringLiteral("Serbian (Cyrillic, Serbia)"));
        }
    }
    // Compares each name with the one before it; equal names would pass. The order is by display
    // name, not by key or table row.
    for (qsizetype i = 1; i < choices.size(); ++i)
        EXPECT_LE(choices[i - 1].DisplayName.localeAwareCompare(choices[i].DisplayName), 0)
            << choices[i - 1].DisplayName.toStdString() << " before " << choices[i].DisplayName.toStdString();
    EXPECT_EQ(choices.first().DisplayName, QStringLiteral("Arabic"));
}

TEST(OcrLanguageChoice, ASingleRegionalLanguageIsNamedByItsCode) {
    const auto all = OcrLanguageHelper::GetAllAvailableOcrLanguages();
    // The group is formed from the rows passed in, not from the whole table, so en-GB stands for
    // English when en-US is absent.
    const auto choices = OcrLanguageChoice::Build({Find(all, "en-GB")}, QStringLiteral("en"));
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices[0].Key, QStringLiteral("en"));
    EXPECT_EQ(choices[0].DisplayName, QStringLiteral("English"));
    EXPECT_EQ(choices[0].Language->LanguageTag(), QStringLiteral("en-GB"));

    // In Russian the names and their order are Russian.
    const auto russian = OcrLanguageChoice::Build({Find(all, "de-DE"), Find(all, "en-US"), Find(all, "zh-CN")},
                                                  QStringLiteral("ru"));
    // The input order is German, English, Chinese; the Russian names begin with а, к and н, which
    // gives en, zh, de. Chinese is keyed "zh" here because only one of its scripts is in the list.
    EXPECT_EQ(Keys(russian), (QStringList{QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("de")}));
    EXPECT_EQ(russian[0].DisplayName, QStringLiteral("английский"));
}
