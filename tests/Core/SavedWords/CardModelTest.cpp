/*
 * Checks the plain data rules behind saved cards: how language tags are written and named, how
 * rectangles and file names are stored, which fields count as missing, how often a word repeats,
 * and how grammar labels turn into keys and back. Many tests are tables whose rows are named
 * through SCOPED_TRACE, so a failure tells which row it was. Some depend on the surroundings: the
 * resource tests use the package's local folder, and the label test reads the string tables of the
 * source tree through an environment variable. The grammar tests work in both directions, since a
 * stored key must localise to the text that the user sees and typed text may become a key only if
 * nothing is lost.
 */
#include "Core/SavedWords/Models/Card.h"
#include "Core/SavedWords/Models/CardRepeats.h"
#include "Core/SavedWords/Models/GrammarTerms.h"
#include "Core/SavedWords/Models/LanguageTags.h"
#include "Helpers/PackageHelper.h"
#include "OCR/Models/GrammarFeature.h"
#include "Platform/ResourceLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Lexiwand::Core::SavedWords::Models;
using Lexiwand::Helpers::PackageHelper;
namespace OCR = Lexiwand::OCR;
namespace Platform = Lexiwand::Platform;

namespace {

// The rows below use plain string literals, which QString converts implicitly.
struct TextCase {
    const char* name;
    QString input;
    QString expected;
};

TEST(LanguageTagsTest, WrittenTagsAndNames) {
    const TextCase written[] = {
        {"empty", "", ""},
        {"upper language", "EN", "en"},
        {"script kept, region dropped", "zh-Hans-CN", "zh-Hans"},
        {"region only", "pt-BR", "pt"},
        {"four letters count as script", "x-abcd", "x-Abcd"},
        {"all lower", "zh-hant-tw", "zh-Hant"},
        {"all upper", "SR-LATN", "sr-Latn"},
    };
    // The language is put in lower case, a four-letter part is kept as the script with a capital
    // first letter, and a region is dropped. For example, zh-hant-tw keeps zh, turns hant into
    // Hant and loses tw.
    for (const auto& c : written) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LanguageTags::ToWrittenLanguageTag(c.input), c.expected);
    }
    const TextCase invariant[] = {
        {"language and script", "zh-Hant", "Chinese (Traditional)"},
        {"script in another case", "ja-Latn", "Japanese (Latin)"},
        {"region is no script", "en-US", "en-US"},
        {"table ignores case", "GRC", "Ancient Greek"},
        {"undetermined", "und", "Unknown"},
        {"unknown names itself", "qq", "qq"},
    };
    // A script is named in brackets after the language, but a tag with a region is not cut down to
    // its language: en-US comes back whole and not as English. A tag without a known name is its
    // own name, so the result is not empty for it.
    for (const auto& c : invariant) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LanguageTags::ToInvariantName(c.input), c.expected);
    }
    // The display name has its own word for an undetermined language, different from the invariant
    // name Unknown checked above.
    EXPECT_EQ(LanguageTags::ToDisplayName(QStringLiteral("und")), QStringLiteral("Undetermined"));
    EXPECT_FALSE(LanguageTags::ToDisplayName(QStringLiteral("de")).isEmpty());
}

TEST(ResourceTest, RectangleTextForm) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::optional<QRectF> rect;
        std::optional<QString> text;
    } format[] = {
        {"nothing", std::nullopt, std::nullopt},
        {"truncated toward zero", QRectF(10.9, -3.2, 200, 50.5), QStringLiteral("10,-3,200,50")},
        {"NaN is 0", QRectF(nan, 1, 2, 3), QStringLiteral("0,1,2,3")},
        {"saturates", QRectF(-1e12, 1e12, 3e9, 0), QStringLiteral("-2147483648,2147483647,2147483647,0")},
    };
    // Fractions are cut off, not rounded: 10.9 gives 10 and -3.2 gives -3. Converting NaN or a
    // number beyond the range of int is undefined in C++, so those have to be dealt with before
    // the cast: NaN becomes 0, and 1e12 stops at 2147483647. No rectangle gives no text, which is
    // not the same as an empty text.
    for (const auto& c : format) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Resource::FormatRect(c.rect), c.text);
    }
    const struct {
        const char* name;
        std::optional<QString> text;
        std::optional<QRectF> rect;
    } parse[] = {
        {"null", std::nullopt, std::nullopt},
        {"white space around parts", QStringLiteral(" 10, 20 ,30,40"), QRectF(10, 20, 30, 40)},
        {"signs", QStringLiteral("+1,-2,3,4"), QRectF(1, -2, 3, 4)},
        {"three parts", QStringLiteral("1,2,3"), std::nullopt},
        {"trailing empty part", QStringLiteral("1,2,3,4,"), std::nullopt},
        {"not a number", QStringLiteral("10,20,abc,40"), std::nullopt},
        {"fraction", QStringLiteral("1.5,2,3,4"), std::nullopt},
        {"beyond 32 bits", QStringLiteral("2147483648,0,1,1"), std::nullopt},
        {"negative size is damage", QStringLiteral("0,0,-5,4"), std::nullopt},
    };
    // Parsing is all or nothing: one bad part means no rectangle. There must be exactly four whole
    // numbers, so the comma at the end of 1,2,3,4, makes a fifth, empty part and the text is
    // refused. 2147483648 is one more than a signed 32-bit number can hold. Signs and surrounding
    // spaces are accepted, but a width or height below zero is not.
    for (const auto& c : parse) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Resource::ParseRect(c.text), c.rect);
    }
}

TEST(ResourceTest, NamesFromTheDatabaseNeverLeaveTheirFolder) {
    // A name may not contain a folder at all: a/b.mp3 is refused although it would stay below the
    // resources folder. The refusal is an empty path, and deleting such a resource must pass
    // without an exception.
    for (const char* name : {"../../etc/passwd", "a/b.mp3", "..", ""}) {
        SCOPED_TRACE(name);
        Resource resource;
        resource.Filename = QString::fromUtf8(name);
        EXPECT_TRUE(resource.FullPath().isEmpty());
        EXPECT_NO_THROW(resource.DeleteFiles());
    }
    Resource ok;
    ok.Filename = QStringLiteral("abc.mp3");
    EXPECT_EQ(ok.FullPath(), PackageHelper::LocalFolderPath() + QStringLiteral("/resources/mp3/abc.mp3"));
}

TEST(ResourceTest, CopyToPersistentTakesThePersistentName) {
    Resource resource;
    resource.Filename = QStringLiteral("temp_0f8fad5b-d9cb-469f-a165-70867728950e.mp3");
    {
        // QFile does not create missing folders, so this opens only if the folder of the path
        // exists by now. The inner block closes the file at its end, which puts the bytes on disk
        // before they are copied.
        QFile file(resource.FullPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ID3 audio");
    }
    // Has to be read before the copy, because the copy changes the file name and the full path
    // follows the name.
    const QString temporary = resource.FullPath();
    resource.CopyToPersistent();
    // The new name is the old one without its temp_ prefix, so the identifier stays the same.
    EXPECT_EQ(resource.Filename, QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e.mp3"));
    EXPECT_EQ(resource.FullPath(), Resource::PersistentPathOf(resource.Filename));
    QFile copy(resource.FullPath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("ID3 audio"));
    // It is a copy and not a move, so a path that someone still holds to the temporary file stays
    // valid. The check after it makes sure that no half-way file with the .tmp ending is left
    // beside the result.
    EXPECT_TRUE(QFileInfo::exists(temporary));
    EXPECT_FALSE(QFileInfo::exists(resource.FullPath() + QStringLiteral(".tmp")));

    // Not temporary, or the temporary file gone: nothing happens.
    Resource persistent = resource;
    persistent.CopyToPersistent();
    EXPECT_EQ(persistent.Filename, resource.Filename);
    Resource gone;
    gone.Filename = QStringLiteral("temp_gone.mp3");
    gone.CopyToPersistent();
    // The name must not change when there was nothing to copy, or the resource would point to a
    // persistent file that was never written.
    EXPECT_EQ(gone.Filename, QStringLiteral("temp_gone.mp3"));
}

TEST(CardTest, MissingFieldsAndResources) {
    Card card;
    card.LanguageTag = QStringLiteral("und");
    // The fields come in a fixed order, because whole vectors are compared. Word audio is not
    // listed: a card without an audio resource is not considered to lack it.
    EXPECT_EQ(card.MissingFields(), (std::vector<RequiredField>{RequiredField::DictionaryForm,
                                                                 RequiredField::ContextTranslation,
                                                                 RequiredField::Definition, RequiredField::Language}));
    card.DictionaryForm = QStringLiteral("Hund");
    card.ContextTranslation = QStringLiteral("dog");
    card.Definition = QStringLiteral("a dog");
    card.LanguageTag = QStringLiteral("de");
    EXPECT_TRUE(card.MissingFields().empty());

    // The resource names a file that is not on disk. This, unlike having no resource at all, makes
    // the word audio count as missing.
    Resource audio;
    audio.Filename = QStringLiteral("nowhere.mp3");
    audio.ResourceType = int32_t(ResourceKind::WordAudio);
    card.SetResource(audio);
    EXPECT_EQ(card.MissingFields(), std::vector<RequiredField>{RequiredField::WordAudio});

    Resource other = audio;
    other.Filename = QStringLiteral("second.mp3");
    Resource shot;
    shot.Filename = QStringLiteral("shot.jpg");
    // No type was set on this one, yet it is found as the screen crop below, so that is what a new
    // resource counts as.
    card.SetResource(shot);
    // Replaces the audio of the same kind: the old entry goes and the new one is added at the end.
    // That leaves two resources, with the picture now in front.
    card.SetResource(other);
    ASSERT_EQ(card.Resources.size(), 2u);
    EXPECT_EQ(card.Resources[0].Filename, QStringLiteral("shot.jpg"));
    EXPECT_EQ(card.WordAudio()->Filename, QStringLiteral("second.mp3"));
    EXPECT_EQ(card.Screencrop()->Filename, QStringLiteral("shot.jpg"));
    EXPECT_EQ(card.DefinitionAudio(), nullptr);

    card.LongContextHtml = QStringLiteral("<span>Der <u>Hund</u> <b>bellt</b> <i>laut</i></span>");
    // The span, underline and bold tags are taken out, while the italic tag is left in the text as
    // it stands: not all markup is removed.
    EXPECT_EQ(card.LongContext(), QStringLiteral("Der Hund bellt <i>laut</i>"));
    card.LongContextHtml = QStringLiteral("<u>Katze</u>");
    EXPECT_EQ(card.LongContext(), QStringLiteral("Katze"));
    card.LongContextHtml = QStringLiteral("a <u>&lt;tr&gt;</u> &amp; b");
    // Escaped brackets are turned back into characters and not mistaken for a tag, so a word such
    // as tr in angle brackets survives in the plain text.
    EXPECT_EQ(card.LongContext(), QStringLiteral("a <tr> & b"));
}

TEST(CardRepeatsTest, KeysAndTimes) {
    Card card;
    card.OriginalWord = QStringLiteral("  Hund ");
    card.LanguageTag = QStringLiteral("de-DE");
    // The key is the tag in its written form, a colon and the trimmed word: de-DE with spaces
    // around Hund gives de:Hund. A dictionary form takes the place of the original word, but one
    // made of spaces counts as absent.
    EXPECT_EQ(CardRepeats::CountedAs(card), QStringLiteral("de:Hund"));
    card.DictionaryForm = QStringLiteral("   ");
    EXPECT_EQ(CardRepeats::CountedAs(card), QStringLiteral("de:Hund"));
    card.DictionaryForm = QStringLiteral("Hunde");
    EXPECT_EQ(CardRepeats::CountedAs(card), QStringLiteral("de:Hunde"));

    const struct {
        int n;
        const char* form;
    } forms[] = {{1, "One"},  {21, "One"},  {2, "Few"},   {3, "Few"},    {4, "Few"},  {22, "Few"},
                 {5, "Many"}, {11, "Many"}, {12, "Many"}, {14, "Many"}, {111, "Many"}, {25, "Many"}, {0, "Many"}};
    // The last digit decides, except that 11 to 14 always take Many: 21 is One but 11 is Many, and
    // 22 is Few but 12 is Many. The exception looks at the last two digits, so 111 is Many as
    // well, and so is 0.
    for (const auto& c : forms) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(CardRepeats::PluralForm(c.n), QString::fromLatin1(c.form));
    }
    EXPECT_EQ(CardRepeats::TimesText(1), QStringLiteral("1 time"));
    EXPECT_EQ(CardRepeats::TimesText(12), QStringLiteral("12 times"));

    Lexiwand::Helpers::ObservableCollectionEx<CardPtr> cards;
    // Works on the collection itself and not on a snapshot, so the collection is declared first
    // and outlives it.
    CardRepeats repeats(cards);
    auto a = std::make_shared<Card>(card);
    auto b = std::make_shared<Card>(card);
    // Differs from the other card only in upper and lower case, and both still count as the same
    // word.
    b->DictionaryForm = QStringLiteral("HUNDE");
    b->LanguageTag = QStringLiteral("DE");
    cards.AddRange(std::vector<CardPtr>{a, b});
    EXPECT_EQ(repeats.CountOf(*a), 2);
    cards.Remove(b);
    // Changing the collection does not refresh the counts: the card has been removed and the
    // answer is still 2. Whoever changes the cards has to call Invalidate before asking again.
    EXPECT_EQ(repeats.CountOf(*a), 2) << "cached until invalidated";
    repeats.Invalidate();
    EXPECT_EQ(repeats.CountOf(*a), 1);
}

TEST(GrammarTermsTest, EveryGrammarFeatureTheAnalyzersGiveHasALabelInEveryLanguage) {
    using OCR::Models::GrammarFeature;
    // The variable has to point to the source tree. Without it the path starts at the root of the
    // disk and the labels are not found.
    const QString strings = qEnvironmentVariable("LEXIWAND_SOURCE_DIR") + QStringLiteral("/Assets/Strings");
    const Platform::ResourceLoader english(QStringLiteral("en"), strings);
    const Platform::ResourceLoader others[] = {Platform::ResourceLoader(QStringLiteral("ru"), strings),
                                               Platform::ResourceLoader(QStringLiteral("zh"), strings)};
    QStringList keys;
    // Goes through the feature numbers from 0 up to the count, so a feature added to the enum is
    // checked for Japanese without a change here. The Korean list below is kept by hand and has to
    // be extended when that analysis marks more.
    for (int32_t f = 0; f < OCR::Models::kGrammarFeatureCount; ++f)
        keys << GrammarTerms::Key(QStringLiteral("ja"), GrammarFeature(f));
    // The Korean analysis marks these.
    for (GrammarFeature f : {GrammarFeature::Conditional, GrammarFeature::Copula, GrammarFeature::Honorific,
                             GrammarFeature::Negative, GrammarFeature::Past, GrammarFeature::Polite,
                             GrammarFeature::Progressive, GrammarFeature::Request, GrammarFeature::Volitional})
        keys << GrammarTerms::Key(QStringLiteral("ko"), f);
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const QString text = english.GetString(key);
        EXPECT_FALSE(text.isEmpty());
        for (const auto& other : others) {
            EXPECT_FALSE(other.GetString(key).isEmpty());
            // A label equal to the English one is treated as untranslated, so a text that is
            // rightly the same in both languages would fail here.
            EXPECT_NE(other.GetString(key), text) << other.UiLanguage().toStdString() << " has its own text";
        }
    }
}

TEST(GrammarTermsTest, LocalizeAndTokenizeRoundTrip) {
    const struct {
        const char* name;
        GrammarTerms::Text text;
        GrammarTerms::Text localized;
    } localize[] = {
        {"null", std::nullopt, std::nullopt},
        {"key and free text", QStringLiteral("PartOfSpeech_Noun, my own"), QStringLiteral("noun, my own")},
        {"key without text stays", QStringLiteral("Grammar_xx_Past"), QStringLiteral("Grammar_xx_Past")},
        {"grammar feature", QStringLiteral("Grammar_ja_Past, Grammar_ja_Polite"), QStringLiteral("past, polite")},
        {"empty parts kept", QStringLiteral(", UsageLabel_Slang"), QStringLiteral(", slang")},
    };
    // The text is split at its commas and each part is looked up alone, so keys and the user's own
    // words can be mixed. A key without a label stays readable as a key, and an empty part keeps
    // its place.
    for (const auto& c : localize) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GrammarTerms::Localize(c.text), c.localized);
    }
    const struct {
        const char* name;
        // A reference to one of the vocabularies held by the class; Tokenize turns text into keys
        // of that vocabulary alone.
        const GrammarTerms& vocabulary;
        GrammarTerms::Text text;
        GrammarTerms::Text keys;
    } tokenize[] = {
        {"back to keys", GrammarTerms::PartOfSpeech, QStringLiteral("noun, my own"),
         QStringLiteral("PartOfSpeech_Noun, my own")},
        {"other vocabulary keeps the text", GrammarTerms::Gender, QStringLiteral("noun, my own"),
         QStringLiteral("noun, my own")},
        {"a typed key would not localise back", GrammarTerms::PartOfSpeech, QStringLiteral("PartOfSpeech_Verb, noun"),
         QStringLiteral("PartOfSpeech_Verb, noun")},
        {"empty", GrammarTerms::PartOfSpeech, QString(), QString()},
        {"null", GrammarTerms::PartOfSpeech, std::nullopt, std::nullopt},
    };
    // Text becomes keys only if localising them gives the same text again. In the row with a typed
    // key, turning noun into its key would later show the text as verb, noun, and not as it was
    // typed, so the whole text stays. The gender vocabulary does not know noun and leaves it
    // alone. Null and empty are kept apart.
    for (const auto& c : tokenize) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.vocabulary.Tokenize(c.text), c.keys);
    }
}

TEST(GrammarTermsTest, ATextTwoKeysShareStaysAsTyped) {
    QTemporaryDir strings;
    QDir(strings.path()).mkpath(QStringLiteral("en"));
    QFile table(strings.filePath(QStringLiteral("en/grammar.json")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(R"({"UsageLabel_A": "same", "UsageLabel_B": "same", "UsageLabel_C": "other"})");
    // Closed before the loader is made, so the whole table is on disk when it is read.
    table.close();
    Lexiwand::Platform::ResourceLoader loader(QStringLiteral("en"), strings.path());
    // Gets a plain pointer to the loader, so the loader is declared first and outlives it.
    GrammarTerms labels({QStringLiteral("UsageLabel_")}, &loader);
    EXPECT_EQ(labels.Tokenize(QStringLiteral("same")), QStringLiteral("same"));
    // The shared text blocks only itself: other belongs to one key and is converted, while same
    // could mean either of two and stays as typed.
    EXPECT_EQ(labels.Tokenize(QStringLiteral("other, same")), QStringLiteral("UsageLabel_C, same"));
    EXPECT_EQ(labels.Tokenize(QStringLiteral("other")), QStringLiteral("UsageLabel_C"));
    // The list starts with an empty entry, so index 0 means no value and the real names begin at
    // 1. That is why the first part of speech is read with value(1) below.
    EXPECT_EQ(GrammarTerms::Names(QStringLiteral("GrammaticalGender"), {QStringLiteral("Masculine")}),
              (QStringList{QString(), QStringLiteral("GrammaticalGender_Masculine")}));
    EXPECT_EQ(GrammarTerms::PartOfSpeechNames().value(1), QStringLiteral("PartOfSpeech_Noun"));
}

}  // namespace
