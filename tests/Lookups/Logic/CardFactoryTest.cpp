// The saved card's language rule and its highlighted picture.
#include "Lookups/Logic/CardFactory.h"

#include "Lookups/Models/TranslatorData.h"
#include "Platform/Tasks.h"


#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <limits>

using Lexiwand::Lookups::Logic::CardFactory;
using Lexiwand::Lookups::Models::LexinookData;
using Lexiwand::OCR::Models::WordAnalysis;

namespace {

// Uses the surface as the dictionary form too; a test that needs the two to differ overwrites it,
// as KanaContext does.
WordAnalysis Analysis(const QString& language, const QString& surface) {
    WordAnalysis a;
    a.Language = language;
    a.Surface = surface;
    a.DictionaryForm = surface;
    return a;
}

// The sampling factors of each component of a JPEG's frame header (0x11 = no subsampling).
std::vector<int> Sampling(const QByteArray& jpeg) {
    // 0xFF 0xC0 marks a baseline frame header. Counted from the marker, 2 bytes of length, 1 of
    // precision and 4 of height and width put the component count at offset 9. Each component then
    // takes 3 bytes, with the sampling byte second, hence 11, 14 and 17. The loop bound keeps
    // offset 9 inside the data.
    for (qsizetype i = 0; i + 9 < jpeg.size(); ++i) {
        // char may be signed, and 0xFF would then read as -1 and never match, hence the casts.
        if (uchar(jpeg[i]) != 0xFF || uchar(jpeg[i + 1]) != 0xC0) continue;
        const int components = uchar(jpeg[i + 9]);
        std::vector<int> out;
        for (int c = 0; c < components; ++c) out.push_back(uchar(jpeg[i + 11 + c * 3]));
        return out;
    }
    // Reached when there is no baseline header, as in a progressive JPEG; the empty list then
    // fails the caller's comparison.
    return {};
}

}  // namespace

TEST(CardFactory, LanguageOfTheCard) {
    LexinookData vendorWithTag;
    vendorWithTag.LexinookResponse.LanguageTag = QStringLiteral("de");
    // Left at its defaults, so the vendor has answered but has named no language.
    LexinookData vendorWithoutTag;
    const WordAnalysis kana = Analysis("ja", QStringLiteral("たべる"));
    const WordAnalysis latinJa = Analysis("ja", QStringLiteral("taberu"));
    const WordAnalysis hanzi = Analysis("zh", QStringLiteral("中文"));
    const WordAnalysis hangul = Analysis("ko", QStringLiteral("한국어"));
    const WordAnalysis kanaAsZh = Analysis("zh", QStringLiteral("たべる"));
    const WordAnalysis english = Analysis("en", QStringLiteral("word"));
    // The rows fix an order: the vendor's tag first, then the analysis if the word is in that
    // language's script, then the language the screen was read in, and "und" if none fits. The
    // last two fields stay empty in the rows that have no OCR language.
    struct Case {
        const char* name;
        const LexinookData* vendor;
        const WordAnalysis* analysis;
        const char* expected;
        const char* word = "";
        const char* ocrLanguage = "";
    } cases[] = {
        {"vendor tag wins over the analysis", &vendorWithTag, &kana, "de"},
        {"vendor without a tag leaves it to the analysis", &vendorWithoutTag, &kana, "ja"},
        {"kana with ja", nullptr, &kana, "ja"},
        {"Latin letters with ja", nullptr, &latinJa, "und"},
        {"hanzi with zh", nullptr, &hanzi, "zh"},
        {"hangul with ko", nullptr, &hangul, "ko"},
        {"kana is not Chinese script", nullptr, &kanaAsZh, "und"},
        {"other languages never lend their tag", nullptr, &english, "und"},
        {"nothing known", nullptr, nullptr, "und"},
        // Offline dictionaries only: the language the screen was read in.
        {"English word read as en-US", nullptr, &english, "en", "word", "en-US"},
        {"no analysis, read as de-DE", nullptr, nullptr, "de", "Haus", "de-DE"},
        {"script kept from the OCR tag", nullptr, nullptr, "sr-Latn", "kuca", "sr-LATN-RS"},
        {"vendor tag still wins", &vendorWithTag, nullptr, "de", "Haus", "fr-FR"},
        {"the analysis still wins", nullptr, &kana, "ja", "たべる", "en-US"},
        {"hanzi read as zh-TW", nullptr, nullptr, "zh", "中文", "zh-TW"},
        {"Latin letters read as ja-JP", nullptr, &latinJa, "und", "taberu", "ja-JP"},
        {"Latin letters read as ko-KR", nullptr, nullptr, "und", "hello", "ko-KR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The word may hold kana or hanzi and is decoded as UTF-8; the tags are plain ASCII. The
        // OCR tag loses its region but keeps its script in normal spelling, so "sr-LATN-RS" gives
        // "sr-Latn". Latin letters read as ja-JP stay "und", because the script test applies to
        // the OCR language as well.
        EXPECT_EQ(CardFactory::LanguageTagFor(c.vendor, c.analysis, QString::fromUtf8(c.word), QString::fromLatin1(c.ocrLanguage)),
                  QString::fromLatin1(c.expected));
    }
}

TEST(CardFactory, ScriptRangesIncludeBothEnds) {
    // Each range is tried one unit before its start, at both ends and one unit past its end: 3040
    // to 30FF for kana, 4E00 to 9FFF for ideographs and AC00 to D7A3 for hangul. Kana counts for
    // "ja" but not for "zh". The language is compared exactly, so "JA" and "ja-JP" match nothing
    // and a caller has to pass the bare lower-case code.
    struct Case {
        char16_t unit;
        const char* language;
        bool expected;
    } cases[] = {
        {0x303F, "ja", false}, {0x3040, "ja", true},  {0x30FF, "ja", true},  {0x3100, "ja", false},
        {0x4DFF, "ja", false}, {0x4E00, "ja", true},  {0x9FFF, "ja", true},  {0xA000, "ja", false},
        {0x3042, "zh", false}, {0x4E00, "zh", true},  {0x9FFF, "zh", true},  {0xA000, "zh", false},
        {0xABFF, "ko", false}, {0xAC00, "ko", true},  {0xD7A3, "ko", true},  {0xD7A4, "ko", false},
        {0x4E00, "JA", false}, {0x4E00, "ja-JP", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("U+%1 %2").arg(int(c.unit), 4, 16, QChar('0')).arg(c.language).toStdString());
        // One unit in script is enough, wherever it stands.
        const QString word = QStringLiteral("ab") + QChar(c.unit);
        EXPECT_EQ(CardFactory::IsInOwnScript(word, QString::fromLatin1(c.language)), c.expected);
    }
}

TEST(CardFactory, HighlightRectangleIsScaledTruncatedAndSaturated) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fractions are cut and not rounded: 10.9 becomes 10 and 8.99 becomes 8.
    EXPECT_EQ(CardFactory::HighlightRect({10.9f, 20.5f, 30.2f, 8.99f}, 1.0), cv::Rect(10, 20, 30, 8));
    // 10.5 * 1.5 is 15.75 and gives 15; the other three come to 30.75, 45.75 and 12.75 and lose
    // their fractions in the same way. Rounding would make each of them one larger.
    EXPECT_EQ(CardFactory::HighlightRect({10.5f, 20.5f, 30.5f, 8.5f}, 1.5), cv::Rect(15, 30, 45, 12));
    // Truncation goes towards zero, so -1.9 gives -1 and not -2. NaN becomes 0, and 3e9 and -3e9,
    // which do not fit an int, stop at its limits.
    EXPECT_EQ(CardFactory::HighlightRect({-1.9f, nan, 3e9f, -3e9f}, 1.0),
              cv::Rect(-1, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()));
}

TEST(CardFactory, HighlightOnWhiteAndBlackPages) {
    // A white page: the marked pixels keep red and green and lose blue, like a yellow marker.
    cv::Mat white(60, 120, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    CardFactory::DrawHighlight(white, {20, 10, 80, 40});
    // at takes the row first and the column second, and channels are in blue, green, red, alpha
    // order. Row 30, column 60 is the middle of the rectangle, which covers columns 20 to 99 and
    // rows 10 to 49.
    EXPECT_EQ(white.at<cv::Vec4b>(30, 60), cv::Vec4b(0, 255, 255, 255));
    EXPECT_EQ(white.at<cv::Vec4b>(5, 5), cv::Vec4b(255, 255, 255, 255)) << "outside the word";
    EXPECT_EQ(white.at<cv::Vec4b>(10, 20), cv::Vec4b(255, 255, 255, 255)) << "a rounded corner stays";

    // A black page: red and green rise by 100; on a bright-red-on-black word they are capped.
    cv::Mat black(60, 120, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // Stands for a pixel of a red word: green goes from 20 to 120, red would reach 350 and stops
    // at 255, and the blue of 10 is left as it is.
    black.at<cv::Vec4b>(30, 61) = cv::Vec4b(10, 20, 250, 255);
    CardFactory::DrawHighlight(black, {20, 10, 80, 40});
    EXPECT_EQ(black.at<cv::Vec4b>(30, 60), cv::Vec4b(0, 100, 100, 255));
    EXPECT_EQ(black.at<cv::Vec4b>(30, 61), cv::Vec4b(10, 120, 255, 255));
    // Row 55 lies below the rectangle, whose last row is 49.
    EXPECT_EQ(black.at<cv::Vec4b>(55, 110), cv::Vec4b(0, 0, 0, 255));

    // Partly outside: the inside part is marked, nothing is written out of bounds.
    cv::Mat edge(20, 20, CV_8UC3, cv::Scalar(255, 255, 255));
    // Only columns 15 to 19 and rows 0 to 9 of this rectangle lie on the 20 by 20 image. The image
    // has three channels here, so drawing must not count on an alpha channel.
    CardFactory::DrawHighlight(edge, {15, -5, 50, 15});
    EXPECT_EQ(edge.at<cv::Vec3b>(5, 18), cv::Vec3b(0, 255, 255));
    EXPECT_EQ(edge.at<cv::Vec3b>(15, 18), cv::Vec3b(255, 255, 255));
}

TEST(CardFactory, DegenerateHighlights) {
    const cv::Mat page(40, 40, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    // A rectangle with no area on the page must change nothing, and thin ones must be marked to
    // their full length although they are too small for rounded corners.
    struct Case {
        const char* name;
        cv::Rect rect;
        // With the saturated width only columns 5 to 39 exist, which makes 35 pixels. Adding the
        // left edge to that width overflows an int, so the right edge cannot be worked out as a
        // plain sum.
        int changed;  // pixels that differ afterwards
    } cases[] = {
        {"completely outside", {50, 50, 10, 10}, 0},
        {"left of the image", {-30, 5, 10, 10}, 0},
        {"empty", {5, 5, 0, 10}, 0},
        {"negative size", {5, 5, -4, 10}, 0},
        {"saturated size", {5, 5, std::numeric_limits<int>::max(), 1}, 35},
        {"one pixel high", {5, 5, 10, 1}, 10},
        {"one pixel wide", {5, 5, 1, 10}, 10},
        {"a single pixel", {5, 5, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so that the marks of one case are not counted in the next.
        cv::Mat image = page.clone();
        CardFactory::DrawHighlight(image, c.rect);
        cv::Mat diff;
        // As a single channel, each pixel is four neighbouring values, and diff gets 255 wherever
        // one of them changed.
        cv::compare(image.reshape(1), page.reshape(1), diff, cv::CMP_NE);
        // The second reshape makes 1600 rows, one per pixel, with four columns for the channels.
        // Column 0 is blue, the channel a mark changes on a white page, so its non-zero entries
        // count the marked pixels.
        EXPECT_EQ(cv::countNonZero(diff.reshape(4).reshape(1, 40 * 40).col(0)), c.changed);
    }
}

TEST(CardFactory, PictureIsAFullFrameJpegUnderANewName) {
    QTemporaryDir folder;
    cv::Mat frame(90, 160, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    const cv::Mat original = frame.clone();
    // Both calls get the same input, so a name built only from the time or the content would
    // repeat and the second picture would overwrite the first.
    const QString first = CardFactory::WriteHighlightedScreenshot(frame, {40, 30, 60, 20}, folder.path());
    const QString second = CardFactory::WriteHighlightedScreenshot(frame, {40, 30, 60, 20}, folder.path());
    EXPECT_NE(first, second) << "two pictures in one second";
    EXPECT_TRUE(first.startsWith(u"temp_") && first.endsWith(u".jpg")) << first.toStdString();
    // "temp_" is 5 characters, the part that differs is 36 and ".jpg" is 4. The prefix is the one
    // the temp file sweep looks for.
    EXPECT_EQ(first.size(), 5 + 36 + 4);
    // The largest difference in any channel is 0, so the drawing was done on a copy and other
    // users of the frame do not see the mark.
    EXPECT_EQ(cv::norm(frame, original, cv::NORM_INF), 0) << "the shared frame stays untouched";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2) << "no .part left behind";

    QFile file(QDir(folder.path()).filePath(first));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    // Colour is stored for each pixel here. With the usual halved colour resolution the yellow
    // would bleed over the edges of the mark and into the letters.
    EXPECT_EQ(Sampling(jpeg), (std::vector<int>{0x11, 0x11, 0x11}));
    const cv::Mat decoded = cv::imdecode(std::vector<uchar>(jpeg.begin(), jpeg.end()), cv::IMREAD_COLOR);
    // Size is width by height while the Mat above was made as rows by columns. The assertion also
    // stops the test before it reads pixels from a picture that failed to decode.
    ASSERT_EQ(decoded.size(), cv::Size(160, 90));
    // Row 40, column 70 lies inside the mark, which covers columns 40 to 99 and rows 30 to 49.
    // JPEG is lossy, so the checks below use bounds and not the exact 0 and 255.
    const cv::Vec3b marked = decoded.at<cv::Vec3b>(40, 70), plain = decoded.at<cv::Vec3b>(5, 5);
    EXPECT_LT(marked[0], 20);
    EXPECT_GT(marked[1], 235);
    EXPECT_GT(marked[2], 235);
    EXPECT_GT(plain[0], 235);
}

TEST(CardFactory, AFailedWriteLeavesNothing) {
    QTemporaryDir folder;
    const QString blocked = QDir(folder.path()).filePath(QStringLiteral("file"));
    // The temporary QFile creates the file and closes it again at the end of the statement.
    QFile(blocked).open(QIODevice::WriteOnly);  // a file where the folder should be
    const cv::Mat frame(20, 20, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    EXPECT_ANY_THROW(CardFactory::WriteHighlightedScreenshot(frame, {1, 1, 5, 5}, blocked));
    // An empty frame is refused with an exception, even though this folder could be written to.
    EXPECT_ANY_THROW(CardFactory::WriteHighlightedScreenshot(cv::Mat(), {1, 1, 5, 5}, folder.path()));
    // The one entry is the blocking file itself, so neither failed call has left a picture or a
    // part of one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);
}

namespace {

using Lexiwand::Core::SavedWords::Models::CardPtr;
using Lexiwand::Core::SavedWords::Models::Resource;
namespace Gateway = Lexiwand::Utils::Gateway;

// Builds a new object on each call, so a test may change one answer without touching another.
// Headword, display form and reading all differ, which lets the checks tell which of them a card
// field was taken from.
std::shared_ptr<LexinookData> FullVendorAnswer() {
    auto data = std::make_shared<LexinookData>();
    data->DefinitionLanguageTag = QStringLiteral("en");
    auto& a = data->LexinookResponse;
    a.Headword = QStringLiteral("食べる");
    a.DisplayForm = QStringLiteral("食べた");
    a.LanguageTag = QStringLiteral("ja");
    a.Reading = QStringLiteral("たべる");
    a.Ipa = QStringLiteral("tabeɾɯ");
    a.Definition = QStringLiteral("to eat");
    a.Translation = QStringLiteral("essen");
    a.Synonyms = QStringList{QStringLiteral("食う"), QStringLiteral("召し上がる")};
    a.PartOfSpeech = Gateway::PartOfSpeech::Verb;
    a.CefrLevel = Gateway::CefrLevel::A1;
    a.Inflection = {Gateway::InflectionValue::PastTense};
    a.Labels = {Gateway::UsageLabel::Informal, Gateway::UsageLabel::Slang};
    // The second part has no reading, to cover the form without brackets in the card's text.
    a.Parts = {{QStringLiteral("食"), QStringLiteral("た"), QStringLiteral("eat")}, {QStringLiteral("べ"), QString(), QStringLiteral("okurigana")}};
    return data;
}

// Both context texts are wrapped in an outer span that the card is expected to drop. Without an
// analysis, context.Word stays at its default and the card has to do with the text alone.
Lexiwand::OCR::Models::OcrWordContext KanaContext(bool withAnalysis) {
    Lexiwand::OCR::Models::OcrWordContext context;
    context.TrimmedWord = QStringLiteral("たべた");
    context.ContextHtml = QStringLiteral("<span>パンを<u>たべた</u>。</span>");
    context.ContextReadingHtml = QStringLiteral("<span><ruby>パン<rt>ぱん</rt></ruby>を<u>たべた</u>。</span>");
    if (withAnalysis) {
        WordAnalysis a = Analysis("ja", QStringLiteral("たべた"));
        a.DictionaryForm = QStringLiteral("たべる");
        // Written in katakana, so that this reading can be told from the vendor's hiragana one in
        // the card.
        a.DictionaryFormReading = QStringLiteral("タベル");
        a.Grammar = std::make_shared<const std::vector<Lexiwand::OCR::Models::GrammarFeature>>(
            std::vector{Lexiwand::OCR::Models::GrammarFeature::Past});
        Lexiwand::OCR::Models::OcrWord::Fields fields;
        fields.Text = context.TrimmedWord;
        fields.Analysis = a;
        context.Word = Lexiwand::OCR::Models::OcrWord(std::move(fields));
    }
    return context;
}

// Waits for the task and returns its card. The null capture means no picture and no OCR language,
// and the default token never cancels.
CardPtr Build(std::vector<CardFactory::Entry> entries, bool withAnalysis) {
    return Lexiwand::Platform::RunSync(
        CardFactory::BuildFromLookup(QStringLiteral("たべた"), KanaContext(withAnalysis), nullptr, std::move(entries), {}));
}

// Makes a missing value visible, so that a field that is absent and one that is set to an empty
// text compare as different.
QString Show(const std::optional<QString>& text) { return text ? *text : QStringLiteral("<none>"); }

}  // namespace

TEST(CardFactory, BuildFromLookupFields) {
    const auto vendor = FullVendorAnswer();
    // A separate answer, because vendor is still needed with its full list of synonyms.
    auto emptySynonyms = FullVendorAnswer();
    emptySynonyms->LexinookResponse.Synonyms = QStringList();
    auto translator = std::make_shared<Lexiwand::Lookups::Models::TranslatorData>();
    translator->TranslationHtml = QStringLiteral("<span>I <u>ate</u> bread.</span>");
    translator->TranslationLanguageTag = QStringLiteral("en");
    // The id and the rectangle are set only so that their loss can be seen: the card must take a
    // copy that is not tied to the stored row or the place it came from.
    Resource audio;
    audio.Id = 7;
    audio.Filename = QStringLiteral("temp_a.mp3");
    audio.ResourceType = 1;
    audio.LanguageTag = QStringLiteral("ja");
    audio.ContextRect = QRectF(1, 2, 3, 4);

    // Each source has its share: the vendor gives the word's fields, its entry the explanation and
    // the audio, and the translator the sentence. The analysis is present as well, but its
    // dictionary form and reading must give way to the vendor's.
    const CardPtr full = Build({{vendor, QStringLiteral("Past of 食べる."), audio}, {translator, {}, {}}}, true);
    // This is the vendor's display form, neither its headword 食べる nor the たべた that was looked up.
    EXPECT_EQ(full->OriginalWord, QStringLiteral("食べた"));
    EXPECT_EQ(full->LanguageTag, QStringLiteral("ja"));
    // The outer span is gone and the underline that marks the word stays; the reading and the
    // translation are treated alike.
    EXPECT_EQ(full->LongContextHtml, QStringLiteral("パンを<u>たべた</u>。"));
    EXPECT_EQ(Show(full->ContextReading), QStringLiteral("<ruby>パン<rt>ぱん</rt></ruby>を<u>たべた</u>。"));
    EXPECT_EQ(Show(full->DictionaryForm), QStringLiteral("食べる"));
    EXPECT_EQ(Show(full->Reading), QStringLiteral("たべる"));
    EXPECT_EQ(Show(full->Definition), QStringLiteral("to eat"));
    EXPECT_EQ(Show(full->DefinitionLanguageTag), QStringLiteral("en"));
    EXPECT_EQ(Show(full->WordTranslation), QStringLiteral("essen"));
    EXPECT_EQ(Show(full->Explanation), QStringLiteral("Past of 食べる."));
    EXPECT_EQ(Show(full->Ipa), QStringLiteral("tabeɾɯ"));
    // The part of speech, inflection and usage labels are saved as keys with a prefix, while the
    // CEFR level is saved as the bare "A1".
    EXPECT_EQ(Show(full->PartOfSpeech), QStringLiteral("PartOfSpeech_Verb"));
    EXPECT_EQ(Show(full->CefrLevel), QStringLiteral("A1"));
    EXPECT_EQ(Show(full->Synonyms), QStringLiteral("食う, 召し上がる"));
    EXPECT_EQ(Show(full->Inflection), QStringLiteral("Grammar_ja_Past")) << "the analysis's grammar comes first";
    EXPECT_EQ(Show(full->UsageLabels), QStringLiteral("UsageLabel_Informal, UsageLabel_Slang"));
    // One line for each part, with the reading in brackets and then the meaning; the second part
    // has no reading and so no brackets.
    EXPECT_EQ(Show(full->Parts), QStringLiteral("食【た】 — eat\nべ — okurigana"));
    EXPECT_EQ(Show(full->ContextTranslation), QStringLiteral("I <u>ate</u> bread."));
    EXPECT_EQ(Show(full->TranslationLanguageTag), QStringLiteral("en"));
    // An assertion and not an expectation, because the next lines index the list.
    ASSERT_EQ(full->Resources.size(), 1u) << "no capture: no picture; the headword audio detached";
    EXPECT_EQ(full->Resources[0].Filename, audio.Filename);
    EXPECT_EQ(full->Resources[0].Id, 0);
    EXPECT_FALSE(full->Resources[0].ContextRect);

    // These rows take sources away. Without a vendor the analysis supplies the language, lemma and
    // katakana reading. With neither, the language is "und" and the optional fields are absent.
    // Without an analysis the inflection falls back to the vendor's PastTense. An empty synonym
    // list gives no value at all, not an empty text.
    struct Case {
        const char* name;
        std::vector<CardFactory::Entry> entries;
        bool analysis;
        const char* language;
        const char* dictionaryForm;
        const char* reading;
        const char* synonyms;
        const char* inflection;
        const char* translation;
    } cases[] = {
        {"no vendor: the analysis lends language, lemma and reading", {{translator, {}, {}}}, true, "ja", "たべる",
         "タベル", "<none>", "Grammar_ja_Past", "I <u>ate</u> bread."},
        {"nothing but the word", {}, false, "und", "<none>", "<none>", "<none>", "<none>", "<none>"},
        {"an empty synonym list stays empty; inflection from the answer", {{emptySynonyms, {}, {}}}, false, "ja",
         "食べる", "たべる", "<none>", "InflectionValue_PastTense", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CardPtr card = Build(c.entries, c.analysis);
        EXPECT_EQ(card->LanguageTag, QString::fromUtf8(c.language));
        EXPECT_EQ(Show(card->DictionaryForm), QString::fromUtf8(c.dictionaryForm));
        EXPECT_EQ(Show(card->Reading), QString::fromUtf8(c.reading));
        EXPECT_EQ(Show(card->Synonyms), QString::fromUtf8(c.synonyms));
        EXPECT_EQ(Show(card->Inflection), QString::fromUtf8(c.inflection));
        EXPECT_EQ(Show(card->ContextTranslation), QString::fromUtf8(c.translation));
        EXPECT_EQ(Show(card->Explanation), QStringLiteral("<none>"));
        EXPECT_TRUE(card->Resources.empty());
    }

    Lexiwand::Platform::CancellationTokenSource cancelled;
    // Cancelled before the build starts, so not even the simplest card may come back; RunSync
    // passes the exception on to the caller.
    cancelled.Cancel();
    EXPECT_THROW(Lexiwand::Platform::RunSync(CardFactory::BuildFromLookup(QStringLiteral("w"), KanaContext(false), nullptr,
                                                                           {}, cancelled.Token())),
                 Lexiwand::Platform::OperationCanceled);
}

TEST(CardFactory, ScreenshotOfTheCaptureAndAFrameThatIsGone) {
    // The frame is 300 wide and 200 high, and Mat takes the rows first. The 2.0 at the end is the
    // scale from view units to pixels.
    auto capture = std::make_shared<Lexiwand::Lookups::Models::CaptureContext>(
        cv::Mat(200, 300, CV_8UC4, cv::Scalar(255, 255, 255, 255)), std::nullopt, QRect(0, 0, 300, 200),
        QStringLiteral("game"), QStringLiteral("title"), QStringLiteral("ja"), 2.0);
    auto context = KanaContext(false);
    context.TrimmedWordViewBoxRect = cv::Rect2f(10, 10, 20, 8);  // (20, 20, 40, 16) in pixels at scale 2
    // Unlike the word's rectangle, this one is not scaled: it must reach the picture's ContextRect
    // as 5, 15, 250, 30.
    context.ContextBoundingRect = cv::Rect(5, 15, 250, 30);
    const CardPtr card = Lexiwand::Platform::RunSync(
        CardFactory::BuildFromLookup(QStringLiteral("w"), context, capture, {}, {}));
    // The reference taken next points into the card, so the picture has to exist and the card has
    // to stay alive while it is read.
    ASSERT_NE(card->Screencrop(), nullptr);
    const Resource& picture = *card->Screencrop();
    EXPECT_EQ(picture.LanguageTag, QStringLiteral("ja"));
    EXPECT_EQ(picture.ContextRect, QRectF(5, 15, 250, 30));
    EXPECT_FALSE(picture.CropRect);
    EXPECT_EQ(card->ExecutableName, QStringLiteral("game"));
    EXPECT_EQ(card->LanguageTag, QStringLiteral("und")) << "Latin letters read as Japanese";
    const cv::Mat saved = cv::imread(QFile::encodeName(picture.FullPath()).toStdString());
    ASSERT_EQ(saved.size(), cv::Size(300, 200));
    // Row 28, column 40 is the middle of the scaled mark, which covers columns 20 to 59 and rows
    // 20 to 35. Without scaling the mark would end at column 29 and this pixel would still be
    // white.
    EXPECT_LT(saved.at<cv::Vec3b>(28, 40)[0], 30) << "marked at the scaled rectangle";
    // Column 70 is on the same row but to the right of the mark, so it must have kept its blue.
    EXPECT_GT(saved.at<cv::Vec3b>(28, 70)[0], 225);

    // The capture object lives on but its frame is released. The build has to notice this and go
    // on without a picture, since losing the screenshot must not cost the user the card.
    capture->Dispose();
    EXPECT_EQ(Lexiwand::Platform::RunSync(CardFactory::BuildFromLookup(QStringLiteral("w"), context, capture, {}, {}))
                  ->Screencrop(),
              nullptr)
        << "the session moved on: a card without a picture";

    // Offline dictionaries only: the card takes the language the screen was read in.
    auto english = std::make_shared<Lexiwand::Lookups::Models::CaptureContext>(
        cv::Mat(), std::nullopt, QRect(0, 0, 300, 200), QStringLiteral("game"), QStringLiteral("title"),
        QStringLiteral("en-GB"), 1.0);
    // "w" is a Latin letter, which was no evidence for Japanese above but agrees with English. The
    // region is dropped, so en-GB is saved as "en".
    EXPECT_EQ(Lexiwand::Platform::RunSync(CardFactory::BuildFromLookup(QStringLiteral("w"), context, english, {}, {}))
                  ->LanguageTag,
              QStringLiteral("en"));
}
