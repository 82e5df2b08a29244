// The dictionary model: display texts, version requirements, progress and its notices, and the
// cached lookups of the online kinds.

#include "Core/Dictionaries/Models/AppVersionRequirement.h"
#include "Core/Dictionaries/Models/LexinookDictionary.h"
#include "Core/Dictionaries/Models/OfflineDictionary.h"
#include "Core/Dictionaries/Models/TranslatorDictionary.h"
#include "Lookups/Models/LexinookData.h"
#include "Lookups/Models/TranslatorData.h"

#include "DictionaryTestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <cmath>

namespace {
using namespace Lexiwand;
using namespace Lexiwand::Core::Dictionaries::Models;
using Lexiwand::Platform::Language;

// One model is changed step by step, and Name() must follow each change of the metadata, so the
// text cannot be kept from an earlier call. The expected language names come from DisplayName(),
// which lets the test pass in any UI language.
TEST(DictionaryModelTest, NameShowsLanguagesInTheUiLanguage) {
    OfflineDictionary dictionary(QStringLiteral("my-dict"));
    dictionary.Metadata().StoredName = QStringLiteral("Mueller");
    EXPECT_EQ(dictionary.Name(), QStringLiteral("Mueller"));  // no languages

    dictionary.Metadata().LangFrom = Language(QStringLiteral("en"));
    dictionary.Metadata().LangTo = Language(QStringLiteral("ru"));
    const QString english = Language(QStringLiteral("en")).DisplayName();
    const QString russian = Language(QStringLiteral("ru")).DisplayName();
    EXPECT_EQ(dictionary.Name(), QStringLiteral("Mueller (") + english + QStringLiteral(" \u2192 ") + russian + u')');

    // With the same language on both sides the name is shown once, without an arrow.
    dictionary.Metadata().LangTo = Language(QStringLiteral("en"));
    EXPECT_EQ(dictionary.Name(), QStringLiteral("Mueller (") + english + u')');
    // The title for lookups leaves the languages out even when Name() shows them.
    EXPECT_EQ(dictionary.LookupTitle(), QStringLiteral("Mueller"));

    // A name that already ends with its language pair gets no second one.
    for (const char* named : {"WordNet 3.0 (En-En)", "Mueller (en-ru)", "Jitendex (ja → en)"}) {
        // The metadata still says English to English here, while two of the names end in another
        // pair. So it is the form of the ending that counts, with a hyphen or an arrow and in
        // either letter case, and not whether it agrees with the metadata.
        SCOPED_TRACE(named);
        dictionary.Metadata().StoredName = QString::fromUtf8(named);
        EXPECT_EQ(dictionary.Name(), QString::fromUtf8(named));
    }
    // Brackets at the end are not enough to suppress the suffix; what they hold has to look like a
    // language pair.
    dictionary.Metadata().StoredName = QStringLiteral("Mueller (2nd edition)");
    EXPECT_EQ(dictionary.Name(), QStringLiteral("Mueller (2nd edition) (") + english + u')');
    dictionary.Metadata().StoredName = QStringLiteral("Mueller");

    // A missing or undetermined ("und") language on either side: no suffix, never "(Unknown language)".
    const struct {
        const char* name;
        std::optional<Language> from, to;
    } unknown[] = {
        {"target missing", Language(QStringLiteral("en")), std::nullopt},
        {"both undetermined", Language(QStringLiteral("und")), Language(QStringLiteral("und"))},
        {"target undetermined", Language(QStringLiteral("en")), Language(QStringLiteral("und"))},
        {"source undetermined", Language(QStringLiteral("und")), Language(QStringLiteral("ru"))},
    };
    // Both languages are set in each pass, so no case depends on the one before it.
    for (const auto& c : unknown) {
        SCOPED_TRACE(c.name);
        dictionary.Metadata().LangFrom = c.from;
        dictionary.Metadata().LangTo = c.to;
        EXPECT_EQ(dictionary.Name(), QStringLiteral("Mueller"));
    }

    // The built-ins take their names from the resource file.
    TranslatorDictionary translator;
    EXPECT_EQ(translator.Name(), QStringLiteral("AI Translator"));
}

TEST(DictionaryModelTest, MinimumAppVersion) {
    const Platform::PackageVersion app{1, 2, 3, 4};
    struct Case {
        const char* required;
        bool above;
    };
    // A requirement that cannot be read never blocks a dictionary, hence false for the empty text,
    // "1.2" and "1.a.3". Parts are compared from the left: "1.1.99" is not above 1.2.3, because 1
    // is less than 2 before 99 is looked at. Spaces around a part and a leading plus sign are
    // accepted.
    const Case cases[] = {
        {"", false},        {"1.2", false},      {"1.a.3", false}, {"1.-2.3", false}, {"1.2.3.4", false},
        {"1.2.3", false},   {" 1 . 2 . 3 ", false}, {"1.2.4", true}, {"99.0.0", true}, {"1.3.0", true},
        {"1.1.99", false},  {"+1.2.4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.required);
        EXPECT_EQ(AppVersionRequirement::IsAbove(QString::fromLatin1(c.required), app), c.above);
    }
    // Starts with sevens to show that a failed parse resets the result to zeros and does not leave
    // the caller's old value in place.
    AppVersionRequirement::Version version{7, 7, 7};
    EXPECT_FALSE(AppVersionRequirement::TryParse(QStringLiteral("1.2"), version));
    EXPECT_EQ(version, (AppVersionRequirement::Version{0, 0, 0}));
}

TEST(DictionaryModelTest, BusyStagesAndTheirNotices) {
    OfflineDictionary dictionary(QStringLiteral("d"));
    QStringList notices;
    QObject::connect(&dictionary, &Platform::ObservableObject::PropertyChanged,
                     [&](const QString& name) { notices << name; });

    // One setter announces the flag and then the properties computed from it. The comparison is
    // exact, so a new dependent property or another order of notices has to be entered here too.
    dictionary.SetIsUnarchiving(true);
    EXPECT_EQ(notices, (QStringList{"IsUnarchiving", "IsBusyIndeterminate", "BusyProgress", "IsUnarchivingWithProgress",
                                    "IsUnarchivingWithoutProgress"}));
    // A stage counts as indeterminate until its first progress report arrives; the report below
    // turns it off.
    EXPECT_TRUE(dictionary.IsBusyIndeterminate());
    EXPECT_EQ(dictionary.BusyProgress(), 0.0f);

    notices.clear();
    // The sink takes a fraction from 0 to 1 while the model holds a percentage, so 0.5 becomes 50.
    auto sink = dictionary.CreateUnarchivingProgressSink();
    sink(0.5);
    QCoreApplication::processEvents();  // reports reach the model through its thread's loop
    EXPECT_EQ(dictionary.UnarchivingProgress(), 50.0f);
    EXPECT_FALSE(dictionary.IsBusyIndeterminate());
    EXPECT_EQ(dictionary.BusyProgress(), 50.0f);
    EXPECT_TRUE(dictionary.UnarchivingProgressText().contains(QStringLiteral("50")));
    EXPECT_TRUE(notices.contains(QStringLiteral("UnarchivingProgressText")));

    notices.clear();
    dictionary.SetUnarchivingProgress(50.0f);  // equal value: nothing
    // The switch is on by default, so this sets an equal value too and must stay silent.
    dictionary.SetIsEnabled(true);
    EXPECT_TRUE(notices.isEmpty());

    dictionary.SetIsUnarchiving(false);
    // A report can still be on its way when its stage ends. It must be dropped on arrival, so the
    // progress stays at 50 and does not become 90.
    sink(0.9);  // a late report after the stage ended
    QCoreApplication::processEvents();
    EXPECT_EQ(dictionary.UnarchivingProgress(), 50.0f);

    // NaN is not equal to itself in C++, so a plain comparison in the setter would raise a notice
    // for each repeated NaN.
    dictionary.SetDownloadProgress(NAN);
    notices.clear();
    dictionary.SetDownloadProgress(NAN);  // NaN equals NaN
    EXPECT_TRUE(notices.isEmpty());
}

// An imported dictionary can be deleted even with no size known, while one from the catalogue
// needs a size above zero. The online kinds have no files of their own and refuse in their default
// state.
TEST(DictionaryModelTest, DeletableWhenSizedOrImported) {
    OfflineDictionary imported(QStringLiteral("i"));
    imported.SetIsCustom(true);
    EXPECT_TRUE(imported.CanDelete());
    OfflineDictionary catalogue(QStringLiteral("c"));
    EXPECT_FALSE(catalogue.CanDelete());
    catalogue.Metadata().TotalSizeMB = 0.5;
    EXPECT_TRUE(catalogue.CanDelete());
    EXPECT_FALSE(TranslatorDictionary().CanDelete());
    EXPECT_FALSE(LexinookDictionary().CanDelete());
}

TEST(DictionaryModelTest, TranslatorLanguagesSortedOnce) {
    const auto& languages = TranslatorDictionary::SupportedLanguagesByDisplayName();
    EXPECT_EQ(languages.size(), 38u);
    // Compares addresses, not contents: both calls must return the same stored list, so the
    // sorting is not repeated.
    EXPECT_EQ(&languages, &TranslatorDictionary::SupportedLanguagesByDisplayName());
    // The plain list keeps its own order, apart from the sorted one.
    EXPECT_EQ(TranslatorDictionary::SupportedLanguages().back(), (std::pair<QString, QString>{"FA", "fa"}));
}

// Puts a counting gateway behind both online dictionaries and a clock moved by hand behind their
// shared cache, so a test can tell a cached answer from a new request and let time pass without
// waiting.
class OnlineDictionaryTest : public Testing::DictionaryFolderTest {
protected:
    OnlineDictionaryTest() {
        Utils::Gateway::GatewayAPIService::Install(gateway);
        translator->SetCache(&cache);
        lexinook->SetCache(&cache);
    }
    // The gateway is installed for the whole process, so it is taken out again to keep later tests
    // from reaching this one.
    ~OnlineDictionaryTest() override { Utils::Gateway::GatewayAPIService::Install(nullptr); }

    // Runs one lookup to its end. Errors pass through to the test, and only the word, context and
    // title vary between calls.
    Lookups::Models::DictionaryDataPtr Ask(Dictionary& dictionary, const QString& word, const QString& context,
                                           const QString& title = QStringLiteral("Title")) {
        return Platform::RunSync(dictionary.GetDataAsync(word, context, QStringLiteral("game.exe"), title,
                                                         QStringLiteral("0123456789abcdef0123456789abcdef")));
    }

    std::shared_ptr<Testing::CountingGateway> gateway = std::make_shared<Testing::CountingGateway>();
    // The clock must stay declared before the cache, which is built with it, and the cache in turn
    // before the dictionaries that are given its address.
    Platform::ManualClock clock;
    Platform::MemoryCache cache{clock};
    std::shared_ptr<TranslatorDictionary> translator = std::make_shared<TranslatorDictionary>(&settings);
    std::shared_ptr<LexinookDictionary> lexinook = std::make_shared<LexinookDictionary>(&settings);
};

TEST_F(OnlineDictionaryTest, CacheKeyHashesTheContextAndAddsLanguages) {
    OfflineDictionary offline(QStringLiteral("dict"));
    // The key is made of identifier, word, hashed context and program. The hash is cut to its
    // first 8 bytes, written as 16 hex digits, so a long context does not make a long key.
    const QString key = offline.BuildCacheKey(QStringLiteral("word"), QStringLiteral("ctx"), QStringLiteral("app.exe"));
    EXPECT_EQ(key, QStringLiteral("dict_word_") +
                       QString::fromLatin1(QCryptographicHash::hash("ctx", QCryptographicHash::Sha256).left(8).toHex().toUpper()) +
                       QStringLiteral("_app.exe"));
    EXPECT_EQ(key.size(), QStringLiteral("dict_word__app.exe").size() + 16);
    EXPECT_NE(offline.BuildCacheKey(QStringLiteral("word"), QStringLiteral("ctx."), QStringLiteral("app.exe")), key);
    // Empty parts keep their separators, which gives "dict__", the 16 digits and a final
    // underscore, so the parts cannot shift into each other's places.
    const QString bare = offline.BuildCacheKey({}, QStringLiteral("ctx"), {});
    EXPECT_TRUE(bare.startsWith(QStringLiteral("dict__")) && bare.endsWith(u'_')) << bare.toStdString();

    const QString translatorKey = translator->BuildCacheKey(QStringLiteral("w"), QStringLiteral("c"), QStringLiteral("e"));
    // The answer depends on both chosen languages, so both tags are part of the key; without them
    // a change of language would return the old translation.
    EXPECT_TRUE(translatorKey.endsWith(u'_' + settings.SelectedTranslateToLanguage().LanguageTag() + u'_' +
                                       settings.SelectedOCRLanguage()->LanguageTag()));
    // The four common parts are joined by three underscores, so six of them mean that this kind
    // adds three parts of its own.
    EXPECT_EQ(lexinook->BuildCacheKey(QStringLiteral("w"), QStringLiteral("c"), QStringLiteral("e")).count(u'_'), 6);
}

TEST_F(OnlineDictionaryTest, AnswersComeFromTheCacheForThirtyMinutes) {
    const auto first = Ask(*translator, QStringLiteral("cat"), QStringLiteral("<u>cat</u> sat"));
    ASSERT_NE(first, nullptr);
    const auto* data = dynamic_cast<const Lookups::Models::TranslatorData*>(first.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->DictionaryIdentifier, QStringLiteral("Translator"));
    EXPECT_EQ(data->SourceKind, 1);
    EXPECT_FALSE(data->Article.has_value());
    EXPECT_EQ(data->Text, data->TranslationHtml);
    EXPECT_EQ(data->TranslationLanguageTag, settings.SelectedTranslateToLanguage().LanguageTag());

    // Another window title and lookup share the answer object; one request in all.
    EXPECT_EQ(Ask(*translator, QStringLiteral("cat"), QStringLiteral("<u>cat</u> sat"), QStringLiteral("Other")), first);
    EXPECT_EQ(gateway->translateCalls, 1);

    // The answer is 29 minutes old here and 31 after the next step. The hit in between must not
    // extend its life: counted from that hit, only 2 minutes would have passed and the old answer
    // would still be valid.
    clock.Advance(std::chrono::minutes(29));
    EXPECT_EQ(Ask(*translator, QStringLiteral("cat"), QStringLiteral("<u>cat</u> sat")), first);
    clock.Advance(std::chrono::minutes(2));
    // Compares pointers. As the first answer is still held by this test, a new one cannot happen
    // to get the same address.
    EXPECT_NE(Ask(*translator, QStringLiteral("cat"), QStringLiteral("<u>cat</u> sat")), first);
    EXPECT_EQ(gateway->translateCalls, 2);

    // A change of the target language changes the key.
    settings.SetSelectedTranslateToLanguage(Language(QStringLiteral("de-DE")));
    // The clock has not moved since the last request, so the third call to the gateway can come
    // only from the changed key.
    const auto german = Ask(*translator, QStringLiteral("cat"), QStringLiteral("<u>cat</u> sat"));
    EXPECT_EQ(gateway->translateCalls, 3);
    EXPECT_EQ(dynamic_cast<const Lookups::Models::TranslatorData*>(german.get())->TranslationLanguageTag,
              QStringLiteral("de-DE"));
}

TEST_F(OnlineDictionaryTest, FailuresReachTheCallerAndAreNotCached) {
    // Makes a single request fail. The same question asked again must reach the gateway, which
    // makes two calls, the failed one included; had the failure been cached, the count would stay
    // at one.
    gateway->failNext = true;
    EXPECT_THROW(Ask(*translator, QStringLiteral("dog"), QStringLiteral("dog")), Platform::SocketError);
    EXPECT_NE(Ask(*translator, QStringLiteral("dog"), QStringLiteral("dog")), nullptr);
    EXPECT_EQ(gateway->translateCalls, 2);

    // The other dictionary is asked here because it has stored nothing in this test, so no cached
    // answer can hide that the gateway is gone. This case has its own error type, apart from
    // network failures.
    Utils::Gateway::GatewayAPIService::Install(nullptr);
    EXPECT_THROW(Ask(*lexinook, QStringLiteral("dog"), QStringLiteral("dog")), Utils::Gateway::GatewayNotConfigured);
}

// The answer carries the gateway's full response next to the plain text used for display, and both
// have to agree on the headword.
TEST_F(OnlineDictionaryTest, VendorAnswerKeepsTheWholeEntry) {
    const auto answer = Ask(*lexinook, QStringLiteral("chat"), QStringLiteral("le <u>chat</u>"));
    const auto* data = dynamic_cast<const Lookups::Models::LexinookData*>(answer.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->DictionaryIdentifier, QStringLiteral("Lexinook"));
    EXPECT_EQ(data->LexinookResponse.Headword, QStringLiteral("chat"));
    EXPECT_EQ(data->Text, data->DefinitionLanguageTag + QStringLiteral(":chat"));
    // The same object comes back from the cache, so the whole entry is kept there and not just its
    // text.
    EXPECT_EQ(Ask(*lexinook, QStringLiteral("chat"), QStringLiteral("le <u>chat</u>")), answer);
    EXPECT_EQ(gateway->lexinookCalls, 1);
}

}  // namespace
