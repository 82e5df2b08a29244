// The gateway's bodies as bytes (golden writes, strict reads), the card text of character parts,
// the quota snapshots and their texts, and the update check's published state.

#include "Platform/AppHandles.h"
#include "Platform/Clock.h"
#include "Utils/Gateway/ApiJsonSerializerContext.h"
#include "Utils/Gateway/Client/UpdateService.h"
#include "Utils/Gateway/GatewayExceptions.h"
#include "Utils/Gateway/GatewayAPIService.h"
#include "Utils/Gateway/QuotaService.h"
#include "support/RecordingCrashSink.h"

#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Utils::Gateway;
using namespace std::chrono_literals;
using Json = ApiJsonSerializerContext;

// The comparison is byte for byte, so the order of the keys, the spelling of each escape and the
// choice between a null and a missing key are all part of what is pinned here. Moving a field in
// the serializer is enough to fail a case.
TEST(GatewayJson, WritesGoldenBytes) {
    ParagraphTranslateRequest paragraph;
    paragraph.Text = QStringLiteral("猫 <b>&'\"+`\\\n");
    paragraph.TargetLanguage = QStringLiteral("en-US");
    paragraph.OcrLanguage = QStringLiteral("ja");
    ScreenTranslateRequest screen;
    screen.Paragraphs = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    screen.TargetLanguage = QStringLiteral("ru");
    CatalogDictionaryEntry entry;
    entry.Name = QStringLiteral("N");
    // A size of 1 must be written as 1 and not 1.0, while 12.5 keeps its fraction. The fields left
    // unset here show up in the expected bytes as empty strings and a zero count, not as nulls.
    entry.ArchiveSizeMB = 1;
    entry.TotalSizeMB = 12.5;
    // Empty optionals are handled per type: feedback drops the email and rating keys altogether,
    // whereas the translate and explain requests keep their keys and write null.
    FeedbackRequest bare{QStringLiteral("review"), QStringLiteral("ok"), std::nullopt, std::nullopt};
    FeedbackRequest full{QStringLiteral("ai_report"), QStringLiteral("x"), QStringLiteral("a@b.c"), 5};
    LexinookExplainRequest explain{QStringLiteral("犬"), QStringLiteral("c"), QStringLiteral("en"), std::nullopt,
                                   QStringLiteral("T")};
    const struct {
        const char* name;
        QByteArray written;
        QByteArray expected;
    } cases[] = {
        {"escapes non-ASCII and HTML characters, null for no source", Json::Write(paragraph),
         R"({"text":"\u732B \u003Cb\u003E\u0026\u0027\u0022\u002B\u0060\\\u000A","target_language":"en-US",)"
         R"("source_executable":null,"window_title":null,"ocr_language":"ja"})"},
        {"paragraph list in screen order", Json::Write(screen),
         R"({"paragraphs":["a","b","c"],"target_language":"ru","source_executable":null,"window_title":null,"ocr_language":null})"},
        {"whole sizes without a fraction", Json::Write(entry),
         R"({"identifier":"","lang_from":"","lang_to":"","name":"N","description":"","word_count":0,"download_url":"",)"
         R"("archive_size_mb":1,"total_size_mb":12.5,"license":"","license_url":"","source_url":"","attribution":"",)"
         R"("format":"","min_app_version":""})"},
        {"feedback leaves out e-mail and rating", Json::Write(bare), R"({"kind":"review","message":"ok"})"},
        {"feedback with both", Json::Write(full), R"({"kind":"ai_report","message":"x","email":"a@b.c","rating":5})"},
        {"explain request has no OCR language", Json::Write(explain),
         R"({"headword":"\u72AC","context":"c","explanation_language":"en","source_executable":null,"window_title":"T"})"},
        {"quota request", Json::Write(QuotaRequest{}), "{}"},
        {"quota keeps its camel-case key", Json::Write(SessionQuota{1, 2, 3}), R"({"used":1,"limit":2,"resetInSeconds":3})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, c.expected);
    }
}

TEST(GatewayJson, ReadsTheDictionaryAnswer) {
    // Enumeration values are read by name in any of these letter cases ("phrasalverb", "PLURAL",
    // "c1") or by number, so the 5 in the inflection list becomes Imperative. The "extra" object
    // has no field to go to and is skipped without an error.
    const auto answer = Json::Read<LexinookResponse>(
        R"({"headword":"水曜","display_form":"水曜","lang_tag":"ja","pos":"phrasalverb","gender":null,"extra":{"x":1},)"
        R"("inflection":[5,"PLURAL"],"labels":["Slang","Vulgar"],"definition":"d","translation":"t","cefr":"c1",)"
        R"("parts":[{"p":"水","m":"water","r":"すい"},{"p":"曜","m":"weekday"}]})");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->PartOfSpeech, PartOfSpeech::PhrasalVerb);
    EXPECT_FALSE(answer->Gender);
    EXPECT_EQ(answer->Inflection, (QList<InflectionValue>{InflectionValue::Imperative, InflectionValue::Plural}));
    EXPECT_EQ(answer->Labels, (QList<UsageLabel>{UsageLabel::Slang, UsageLabel::Vulgar}));
    EXPECT_EQ(answer->CefrLevel, CefrLevel::C1);
    // A missing "synonyms" key gives an empty list, which differs from the explicit null read
    // further down: that one leaves the optional without a value.
    EXPECT_EQ(answer->Synonyms, QStringList());
    // Each part takes one line, joined by a newline without a trailing one. The second part came
    // without "r", so its line has no brackets.
    EXPECT_EQ(LexinookPart::ToCardText(answer->Parts), QStringLiteral("水【すい】 — water\n曜 — weekday"));

    const auto nullSynonyms = Json::Read<LexinookResponse>(
        R"({"headword":"a","display_form":"a","lang_tag":"en","definition":"d","translation":"t","synonyms":null,"pos":3})");
    ASSERT_TRUE(nullSynonyms);
    EXPECT_FALSE(nullSynonyms->Synonyms);
    EXPECT_EQ(nullSynonyms->PartOfSpeech, PartOfSpeech::Adverb);
}

TEST(GatewayJson, RefusesBodiesThatDoNotFit) {
    // These members plus "headword" are enough for a successful read, as the null-synonyms body in
    // the previous test shows. Each case below except the first adds a single fault to them, so
    // that fault is what causes the refusal.
    const QByteArray base = R"("display_form":"a","lang_tag":"en","definition":"d","translation":"t")";
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"not JSON", "{"},
        {"key in other letter case", "{\"Headword\":\"a\"," + base + "}"},
        {"unknown member name", "{\"headword\":\"a\"," + base + ",\"pos\":\"Nouns\"}"},
        {"enumeration number outside the members", "{\"headword\":\"a\"," + base + ",\"pos\":16}"},
        {"label list of the wrong kind", "{\"headword\":\"a\"," + base + ",\"labels\":\"Slang\"}"},
        {"part without meaning", "{\"headword\":\"a\"," + base + ",\"parts\":[{\"p\":\"x\"}]}"},
        {"number for a text", "{\"headword\":1," + base + "}"},
    };
    // The strictness differs between keys and values: "Headword" does not stand in for "headword",
    // although enumeration names are matched without regard to case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(Json::Read<LexinookResponse>(c.body), GatewayJsonException);
    }
    // Counts must be plain whole JSON numbers that fit a signed 32-bit integer. The limit
    // 2147483648 is one above the largest such value, 2147483647. A null is refused too, although
    // leaving a count out is allowed and gives 0.
    const struct {
        const char* name;
        QByteArray body;
    } quotas[] = {
        {"quoted number", R"({"popup":{"used":"1"}})"},
        {"fraction", R"({"popup":{"used":1.5}})"},
        {"beyond 32 bits", R"({"screen":{"limit":2147483648}})"},
        {"null count", R"({"popup":{"used":null}})"},
    };
    for (const auto& c : quotas) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(Json::Read<QuotaResponse>(c.body), GatewayJsonException);
    }
    // One entry without "download_url" refuses the whole catalogue, even though the entry before
    // it is complete; the bad one is not dropped from the list.
    EXPECT_THROW(Json::Read<DictionaryCatalogResponse>(R"({"dictionaries":[{"download_url":"u"},{"name":"no url"}]})"),
                 GatewayJsonException);
    // The version answer needs "latest". A body with only "latest" is accepted, and its status
    // then falls back to UpToDate.
    EXPECT_THROW(Json::Read<CheckVersionResponse>(R"({"status":"Available"})"), GatewayJsonException);
    // A body of null is valid JSON and does not throw; it reads as an empty optional, so callers
    // have to test the result as well as catch the exception.
    EXPECT_FALSE(Json::Read<CheckVersionResponse>("null"));

    // Nesting: a real answer nests a few levels; 8 MB of "[" is refused as it is read, before its
    // arrays take any memory (unchecked, such a body took 657 MB and seconds of CPU).
    EXPECT_THROW(Json::Read<QuotaResponse>(QByteArray(8 * 1024 * 1024, '[')), GatewayJsonException);
    // Here every bracket is closed, so the body is well-formed JSON and cannot be refused for
    // ending too early, as the endless "[" above could be.
    EXPECT_THROW(Json::Read<QuotaResponse>("{\"popup\":" + QByteArray(40, '[') + QByteArray(40, ']') + "}"),
                 GatewayJsonException);
}

TEST(GatewayJson, CatalogueAndSmallRecordsReadWithTheirDefaults) {
    const auto catalogue =
        Json::Read<DictionaryCatalogResponse>(R"({"dictionaries":[{"name":null,"download_url":null,"archive_size_mb":1}]})");
    ASSERT_TRUE(catalogue);
    // This has to be a fatal assertion, because front() on an empty list is undefined behaviour.
    ASSERT_EQ(catalogue->Dictionaries.size(), 1u);
    const CatalogDictionaryEntry& entry = catalogue->Dictionaries.front();
    // A JSON null for these texts becomes an empty string that is not null. Both halves of the
    // check are needed, since isEmpty() is also true for a null QString.
    EXPECT_TRUE(!entry.Name.isNull() && entry.Name.isEmpty());
    EXPECT_TRUE(!entry.DownloadURL.isNull() && entry.DownloadURL.isEmpty());
    // Writing the entry and reading it back must give an equal one, which covers the defaulted
    // fields too: they are written out as empty strings and have to be accepted again.
    const auto again = Json::Read<CatalogDictionaryEntry>(Json::Write(entry));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, entry);
    EXPECT_TRUE(Json::Write(entry).contains(R"("archive_size_mb":1,)"));

    const auto quota = Json::Read<QuotaResponse>(R"({"popup":{"used":3,"limit":20}})");
    ASSERT_TRUE(quota);
    // The body has no "resetInSeconds", so the third count reads as 0. A bucket that is missing
    // altogether stays an empty optional instead of a quota of zeros.
    EXPECT_EQ(quota->Popup, (SessionQuota{3, 20, 0}));
    EXPECT_FALSE(quota->Screen);
    const auto version = Json::Read<CheckVersionResponse>(R"({"latest":"3.1.0.0"})");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->Status, UpdateStatus::UpToDate);
    const auto games = Json::Read<GameDefaultsResponse>(R"({"games":[{"focus_overlay":true}]})");
    ASSERT_TRUE(games);
    // A game without an executable name is kept with an empty optional; it neither fails the read
    // nor disappears from the list.
    EXPECT_FALSE(games->Games.at(0).ExecutableName);
    EXPECT_EQ(games->Games.at(0).FocusOverlay, true);
    // The first field is not in the body and falls back to 0. Comparing the optional with a plain
    // value also fails if nothing was read, so no separate check is needed.
    const auto item = Json::Read<ScreenTranslateItem>(R"({"t":"x","extra":1})");
    EXPECT_EQ(item, (ScreenTranslateItem{0, QStringLiteral("x")}));
}

// An empty list gives no text at all, not an empty string. A reading of only white space counts as
// no reading, while a missing meaning still leaves the separator with its trailing space.
TEST(GatewayParts, CardText) {
    const struct {
        const char* name;
        QList<LexinookPart> parts;
        std::optional<QString> expected;
    } cases[] = {
        {"no parts", {}, std::nullopt},
        {"blank reading has no brackets", {{QStringLiteral("水"), QStringLiteral(" "), QStringLiteral("water")}},
         QStringLiteral("水 — water")},
        {"missing meaning keeps the separator", {{QStringLiteral("曜"), QString(), QString()}}, QStringLiteral("曜 — ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LexinookPart::ToCardText(c.parts), c.expected);
    }
}

TEST(QuotaSnapshots, AgeOnTheMonotonicClockAndFormatTheirReset) {
    // The time moves only through Advance, so the test can stand exactly one second before the end
    // of the window and then exactly on it.
    Platform::ManualClock clock;
    QuotaService quota(clock);
    QStringList changed;
    auto subscription = quota.PropertyChanged.Subscribe([&](const QString& name) { changed.append(name); });
    // The three numbers are used, limit and seconds until the reset: 15 of 20 used leaves 5, and
    // the window ends in 30 seconds.
    quota.OnQuotaReceived(QuotaBucket::Popup, {15, 20, 30});
    quota.OnQuotaReceived(QuotaBucket::Screen, {1, 5, 90});
    EXPECT_EQ(changed, (QStringList{QStringLiteral("Popup"), QStringLiteral("Screen")}));
    // The snapshot is copied out of the service and asked with the clock each time, so its answers
    // change as time passes without anything new being received.
    const QuotaService::Snapshot popup = *quota.Popup();
    EXPECT_EQ(popup.Used(clock), 15);
    EXPECT_EQ(popup.Remaining(clock), 5);
    // At 29 of 30 seconds the window still runs. At 30 it is over, since the end itself is not
    // part of it: used drops to 0 and the full limit of 20 remains.
    clock.Advance(29s);
    EXPECT_TRUE(popup.IsWindowRunning(clock));
    clock.Advance(1s);
    EXPECT_EQ(popup.Used(clock), 0);
    EXPECT_EQ(popup.Remaining(clock), 20);
    // The count staying at 2 also shows that the window running out raised no notification of its
    // own. Whoever displays these numbers has to ask again as time passes.
    quota.SetPopup(popup);
    EXPECT_EQ(changed.size(), 2);  // an equal snapshot changes nothing

    // The span is rounded up to whole minutes before it is split into hours, so 59 min 1 s becomes
    // 60 min and reads "1 h 0 min". The result does not go below one minute, even for a span of
    // zero.
    const struct {
        const char* name;
        Platform::Duration span;
        const char* expected;
    } cases[] = {
        {"nothing left", 0s, "1 min"},
        {"seconds", 20s, "1 min"},
        {"59 min 1 s rounds up to an hour", 59min + 1s, "1 h 0 min"},
        {"61 min", 61min, "1 h 1 min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuotaService::FormatResetIn(c.span), QString::fromUtf8(c.expected));
    }
}

namespace {
// A gateway that only answers the version question.
class VersionGateway : public API {
public:
    explicit VersionGateway(std::optional<CheckVersionResponse> answer) : m_answer(std::move(answer)) {}
    // Counts the version questions only. Zero after a check means that the service did not ask the
    // gateway.
    int Calls = 0;
    // This call and the next two only complete the interface; they finish at once with empty
    // answers and leave Calls alone.
    Platform::Task<std::optional<DictionaryCatalogResponse>> GetDictionaryCatalog(Platform::CancellationToken) override {
        co_return std::nullopt;
    }
    Platform::Task<WordContextTranslateResponse> TranslateWordContext(QString, QString, QString, QString, QString, QString,
                                                                      Platform::CancellationToken) override {
        co_return WordContextTranslateResponse{};
    }
    Platform::Task<LexinookResponse> Lexinook(QString, QString, QString, QString, QString, QString, QString, QString,
                                              Platform::CancellationToken) override {
        co_return LexinookResponse{};
    }
    Platform::Task<std::optional<CheckVersionResponse>> CheckVersion(Platform::CancellationToken) override {
        ++Calls;
        co_return m_answer;
    }

private:
    std::optional<CheckVersionResponse> m_answer;
};
}  // namespace

// The dispatcher has to be set up first, because the check hands its result to the UI thread. One
// service is used for all the checks, so the last one also shows that a later answer replaces the
// state left by an earlier one.
TEST(UpdateCheck, PublishesTheVersionOnTheUiThread) {
    Platform::AppHandles::InitializeDispatcher();
    EXPECT_EQ(UpdateService::DisplayVersion(QStringLiteral("3.1.0.0")), QStringLiteral("3.1.0"));
    EXPECT_EQ(UpdateService::DisplayVersion(QStringLiteral("3.1")), QStringLiteral("3.1"));

    auto local = std::make_shared<VersionGateway>(CheckVersionResponse{UpdateStatus::Required, QStringLiteral("9.0.0.0"), {}});
    UpdateService service;
    // For this publisher the gateway is not asked, so even a Required answer waiting there has no
    // effect.
    Platform::RunSync(service.CheckAsync(local, QStringLiteral("CN=Local, O=Lexiwand")));
    EXPECT_EQ(local->Calls, 0);

    // The odd address does not spoil the check: status and version are still published, and the
    // address is judged only when the download is opened.
    auto remote = std::make_shared<VersionGateway>(
        CheckVersionResponse{UpdateStatus::Available, QStringLiteral("3.1.0.0"), QStringLiteral("file:///etc/passwd")});
    Platform::RunSync(service.CheckAsync(remote, QStringLiteral("CN=Vendor")));
    // The check's result reaches the properties through the event queue of this thread. Without
    // this call the assertions below could still see the old state.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.Status(), UpdateStatus::Available);
    EXPECT_EQ(service.LatestVersion(), QStringLiteral("3.1.0"));
    // An address from outside opens only as a web page.
    service.Launcher = [](const QUrl&) { return true; };
    // The stub launcher reports success for whatever it is given, so the exception has to come
    // from the test of the address and not from a failed launch.
    EXPECT_THROW(Platform::RunSync(service.OpenDownloadAsync()), Platform::ArgumentError);

    auto upToDate = std::make_shared<VersionGateway>(CheckVersionResponse{UpdateStatus::UpToDate, QStringLiteral("3.1.0.0"), {}});
    Platform::RunSync(service.CheckAsync(upToDate, QStringLiteral("CN=Vendor")));
    QCoreApplication::processEvents();
    EXPECT_EQ(service.LatestVersion(), std::nullopt);
}

// A build without a gateway checks at every start: that is no fault to report.
TEST(UpdateCheck, WithoutAGatewayReportsNothing) {
    auto sink = std::make_shared<Testing::RecordingCrashSink>();
    Platform::CrashReporting::SetSink(sink);
    // The installed gateway is shared by the whole process. Clearing it keeps one left by another
    // test from being used when the check gets a null gateway.
    GatewayAPIService::Install(nullptr);
    UpdateService service;
    Platform::RunSync(service.CheckAsync(nullptr, QStringLiteral("CN=Vendor")));
    // The sink is process-wide too and is taken out before the assertions, so later tests do not
    // report into it. The local pointer keeps its reports readable.
    Platform::CrashReporting::SetSink(nullptr);
    EXPECT_EQ(service.Status(), UpdateStatus::UpToDate);
    EXPECT_TRUE(sink->Reports().isEmpty()) << sink->Reports().join(u'\n').toStdString();
}
