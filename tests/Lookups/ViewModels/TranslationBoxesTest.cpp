/*
 * Runs translation boxes against a scripted gateway, a scripted local translator, a cache and a
 * clock the tests can move, then checks the boxes, the overlay's banners and the crash reports. A
 * single box fetches for itself and shows ordinary failures in its own status line, while a batch
 * fills many boxes from one stream or from several local batches and shows failures in a banner.
 * Both forms share one cache, so a test that needs a fresh request clears it or uses another text.
 * The engine setting decides whether the gateway or the local translator is asked.
 */
#include "TranslationTestSupport.h"

#include "Utils/Gateway/GatewayExceptions.h"

#include <QCoreApplication>
#include <climits>

namespace {

using namespace Lexiwand;
using namespace Lexiwand::Testing::Translation;
using Utils::Gateway::ContentBlockedException;
using Utils::Gateway::QuotaReachedException;

// What one box shows after its request.
struct BoxState {
    QString translation;
    bool loading = false;
    bool statusOpen = false;
    // Failures come with 3 and the few-left notice with 0; the value counts only while the status
    // is open.
    int severity = 0;
    QString status;
};

// The settled box without a status: used with the translation after a success, with the source
// text after some failures, and with an empty string for a box that stays blank.
BoxState Shows(const QString& translation) {
    return {translation, false, false, 0, {}};
}

// The message is read only from an open status, so text left behind in a closed one does not
// affect the comparison.
BoxState StateOf(const TranslationRectangle& box) {
    return {box.Translation(), box.IsLoading(), box.IsStatusMessageOpen(), box.StatusSeverity(),
            box.IsStatusMessageOpen() ? box.StatusMessage() : QString()};
}

// Uses EXPECT throughout, so one run lists every field that differs. Severity and message are
// compared only when a status is expected.
void ExpectState(const TranslationRectangle& box, const BoxState& expected) {
    const BoxState got = StateOf(box);
    EXPECT_EQ(got.translation, expected.translation);
    EXPECT_EQ(got.loading, expected.loading);
    EXPECT_EQ(got.statusOpen, expected.statusOpen);
    if (expected.statusOpen) {
        EXPECT_EQ(got.severity, expected.severity);
        EXPECT_EQ(got.status, expected.status);
    }
}

class TranslationBoxesTest : public TranslationFixture {};

// Feeds one box each kind of answer the gateway can give and checks where the outcome appears: in
// the box, in its status line, in a banner or in a crash report.
TEST_F(TranslationBoxesTest, OneBoxOnlineOutcomes) {
    const QString source = QStringLiteral("Hello world");
    // The expected notice is made by the formatter of the quota service from the same numbers, so
    // the test holds in any interface language.
    const QString fewLeft = [] {
        Utils::Gateway::QuotaService::Snapshot s;
        s.Quota = SessionQuota{16, 20, 600};
        return Utils::Gateway::QuotaService::FormatUsage(QStringLiteral("TranslationRectangle_FewLeft"), s);
    }();
    // Guards for the table: an empty resource or a notice without its number would let the
    // comparisons below pass without proving that the user sees a message.
    ASSERT_FALSE(Resource("TranslationRectangle_Error").isEmpty());
    ASSERT_TRUE(fewLeft.contains(QStringLiteral("16")));
    struct Case {
        const char* name;
        ParagraphAnswer answer;
        BoxState expected;
        // Banners are recorded as their kind, followed by a colon and the message where there is
        // one.
        QStringList banners;
        int reports = 0;
    };
    // Using 16 of 20 leaves 4, so the box shows the notice; 20 of 20 leaves none, so the overlay's
    // banner takes over. A limit of 0 sets no quota, even with 5 used. INT_MAX minus INT_MIN is
    // 4294967295, which would wrap to -1 in 32 bits and look used up, so the difference has to be
    // taken in a wider type.
    const std::vector<Case> cases{
        {"plain answer", {QStringLiteral("Hallo"), std::nullopt, nullptr}, Shows(QStringLiteral("Hallo")), {}},
        {"limit 20, used 16: few left", {QStringLiteral("Hallo"), SessionQuota{16, 20, 600}, nullptr},
         {QStringLiteral("Hallo"), false, true, 0, fewLeft}, {}},
        {"used 20: the overlay's quota banner", {QStringLiteral("Hallo"), SessionQuota{20, 20, 600}, nullptr},
         Shows(QStringLiteral("Hallo")), {QStringLiteral("quota")}},
        {"limit 0: nothing", {QStringLiteral("Hallo"), SessionQuota{5, 0, 0}, nullptr}, Shows(QStringLiteral("Hallo")), {}},
        {"a difference past 32 bits is plenty left", {QStringLiteral("Hallo"), SessionQuota{INT_MIN, INT_MAX, 0}, nullptr},
         Shows(QStringLiteral("Hallo")), {}},
        {"quota failure", {{}, std::nullopt, std::make_exception_ptr(QuotaReachedException(QStringLiteral("402")))},
         Shows(source), {QStringLiteral("quota")}},
        {"refused content",
         {{}, std::nullopt, std::make_exception_ptr(ContentBlockedException(QStringLiteral("Not allowed here")))},
         Shows(source),
         {QStringLiteral("refused:Not allowed here")},
         1},
        {"other failure", {{}, std::nullopt, std::make_exception_ptr(Platform::SocketError(QStringLiteral("reset")))},
         {source, false, true, 3, Resource("TranslationRectangle_Error") + QStringLiteral(" reset")}, {}},
        // The gateway's time-out is a cancellation nobody here asked for: shown, never a quiet empty box.
        {"time-out",
         {{}, std::nullopt, std::make_exception_ptr(Platform::TaskCanceled(QStringLiteral("The gateway did not answer in time.")))},
         {source, false, true, 3, Resource("TranslationRectangle_Error") + QStringLiteral(" The gateway did not answer in time.")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same text; without this, the first success would answer every later
        // case from the cache and the gateway would not be asked.
        cache.Clear();
        banners.shown.clear();
        // The sink is not emptied between cases, so each case counts only what it added.
        const int reportsBefore = int(sink->Reports().size());
        gateway->answer = c.answer;
        auto box = Box(source);
        // The empty token can never be cancelled, which is how the time-out case differs from a
        // cancellation by the caller.
        Platform::RunSync(box->FetchTranslationAsync({}));
        ExpectState(*box, c.expected);
        EXPECT_EQ(banners.shown, c.banners);
        EXPECT_EQ(int(sink->Reports().size()) - reportsBefore, c.reports);
    }
    // A recorded request reads as source tag, target language, text and lookup id.
    EXPECT_EQ(gateway->paragraphs.last(), SourceTag() + QStringLiteral(">en:Hello world#lookup-1"));
}

TEST_F(TranslationBoxesTest, OneBoxCacheHitSendsNothingUntilItExpires) {
    // The 16 of 20 would open the few-left notice, so the closed status of the second box proves
    // that the quota did not come back with the cached text.
    gateway->answer = {QStringLiteral("Hallo"), SessionQuota{16, 20, 600}, nullptr};
    auto first = Box(QStringLiteral("Hello"));
    Platform::RunSync(first->FetchTranslationAsync({}));
    auto second = Box(QStringLiteral("Hello"));
    Platform::RunSync(second->FetchTranslationAsync({}));
    EXPECT_EQ(second->Translation(), QStringLiteral("Hallo"));
    EXPECT_FALSE(second->IsStatusMessageOpen()) << "a cache hit carries no quota";
    EXPECT_EQ(gateway->paragraphs.size(), 1);
    // Another window is another key; after 30 minutes the same one is asked again.
    auto elsewhere = std::make_shared<TranslationRectangle>(second->Paragraph(), TranslationRectangle::Placement{}, QColor(),
                                                            QColor(), QStringLiteral("en"), QStringLiteral("game"),
                                                            QStringLiteral("Other"), QStringLiteral("id"), services);
    // The text and languages are the same but the window title differs, so the cached answer does
    // not fit and the gateway is asked again.
    Platform::RunSync(elsewhere->FetchTranslationAsync({}));
    EXPECT_EQ(gateway->paragraphs.size(), 2);
    // Entries live for 30 minutes on the test's clock; moving it one minute past that expires them
    // without waiting.
    clock.Advance(std::chrono::minutes(31));
    Platform::RunSync(Box(QStringLiteral("Hello"))->FetchTranslationAsync({}));
    EXPECT_EQ(gateway->paragraphs.size(), 3);
}

// Covers the two ways a box stays blank without an error: nothing in it to translate, and a
// cancellation by the caller.
TEST_F(TranslationBoxesTest, OneBoxWithoutLettersOrCancelledStaysEmpty) {
    auto digits = Box(QStringLiteral("12:30 — 45%"));
    EXPECT_FALSE(digits->HasTranslatableText());
    Platform::RunSync(digits->FetchTranslationAsync({}));
    // The batch form has to filter such boxes too; single requests are recorded in paragraphs and
    // batch requests in screens, so both must be empty.
    Platform::RunSync(TranslationRectangle::FetchTranslationsAsync({digits}, {}));
    EXPECT_TRUE(gateway->paragraphs.isEmpty());
    EXPECT_TRUE(gateway->screens.isEmpty());
    ExpectState(*digits, Shows({}));

    Gate gate;
    gateway->gate = &gate;
    // With 20 of 20 used, this answer would bring up the quota banner if it were still taken in
    // after the cancellation.
    gateway->answer = {QStringLiteral("late"), SessionQuota{20, 20, 600}, nullptr};
    Platform::CancellationTokenSource source;
    auto box = Box(QStringLiteral("Hello"));
    // The coroutine runs at once up to the closed gate, which is why the box already reports
    // loading before anything waits for the task.
    auto task = box->FetchTranslationAsync(source.Token());
    EXPECT_TRUE(box->IsLoading());
    // The gate is never opened, so the request can end only through this token; if the wait
    // ignored it, RunSync would not return.
    source.Cancel();
    Platform::RunSync(std::move(task));
    // Blank and without a status, unlike the time-out above, which falls back to the source text
    // with an error.
    ExpectState(*box, Shows({}));
    EXPECT_TRUE(banners.shown.isEmpty());
    EXPECT_TRUE(sink->Reports().isEmpty());
}

// The gateway may finish on any thread; the box changes only on the UI thread.
TEST_F(TranslationBoxesTest, AnswersFromAnyThreadLandOnTheUiThread) {
    for (const Release where : {Release::UiThread, Release::Pool, Release::PlainThread}) {
        SCOPED_TRACE(int(where));
        cache.Clear();
        // A new gate per round; the gateway holds a bare pointer to it, so both requests must
        // finish before the round ends.
        Gate gate;
        gateway->gate = &gate;
        gateway->hop = where;
        gateway->answer = {QStringLiteral("Hallo"), std::nullopt, nullptr};
        gateway->items = {{0, QStringLiteral("Eins")}, {1, QStringLiteral("Zwei")}};
        auto single = Box(QStringLiteral("Hello"));
        auto a = Box(QStringLiteral("One")), b = Box(QStringLiteral("Two"));
        bool offThread = false;
        // The direct connection runs the lambda on the thread that changed the box. A queued one
        // would move the call to the box's own thread and hide the very mistake being looked for.
        for (auto* box : {single.get(), a.get(), b.get()})
            QObject::connect(box, &TranslationRectangle::PropertyChanged, box, [&offThread](const QString&) {
                // Or-ing keeps an earlier hit, so one change on a wrong thread is enough to fail
                // the round.
                offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            }, Qt::DirectConnection);
        auto one = single->FetchTranslationAsync({});
        auto many = TranslationRectangle::FetchTranslationsAsync({a, b}, {});
        // Two requests wait at the gate, one single and one batch, and each opening lets one
        // through.
        OpenFrom(gate, where);
        OpenFrom(gate, where);
        Platform::RunSync(std::move(one));
        Platform::RunSync(std::move(many));
        EXPECT_EQ(single->Translation(), QStringLiteral("Hallo"));
        EXPECT_EQ(a->Translation() + b->Translation(), QStringLiteral("EinsZwei"));
        EXPECT_FALSE(offThread);
    }
}

TEST_F(TranslationBoxesTest, BatchReadsTheCacheFirstAndStreamsThePendingTextsInOrder) {
    // Stored under the key the second box will compute: same languages, text, program and window
    // title. A difference in any of them would send the text to the gateway.
    cache.Set(TranslationRectangle::TranslationCacheKey(SourceTag(), QStringLiteral("en"), QStringLiteral("Two"),
                                                        QStringLiteral("game"), QStringLiteral("Title")),
              QStringLiteral("cached two"), std::chrono::minutes(30));
    // Box 1 comes from the cache and box 3 has no letters, so five are pending: stream indices 0
    // to 4 mean boxes 0, 2, 4, 5 and 6. Index 0 therefore fills box 0 with Eins and index 3 fills
    // box 5 with Fünf; 7 and -1 lie outside the range.
    std::vector<TranslationRectangle::Ptr> boxes{Box(QStringLiteral("One")), Box(QStringLiteral("Two")),
                                                 Box(QStringLiteral("Three")), Box(QStringLiteral("42")),
                                                 Box(QStringLiteral("Four")), Box(QStringLiteral("Five")),
                                                 Box(QStringLiteral("Six"))};
    // Index 7 of 5 pending and an empty text are ignored; the stream goes on after them.
    gateway->items = {{7, QStringLiteral("seven")}, {1, QString()}, {0, QStringLiteral("Eins")},
                      {3, QStringLiteral("Fünf")}, {-1, QStringLiteral("minus")}};
    Gate gate;
    gateway->gate = &gate;
    // Runs up to the gate before returning, so the cache hit, the request and the loading flags
    // can be checked before any answer arrives.
    auto task = TranslationRectangle::FetchTranslationsAsync(boxes, {});
    EXPECT_EQ(boxes[1]->Translation(), QStringLiteral("cached two")) << "a hit fills before anything is sent";
    ASSERT_EQ(gateway->screens, QStringList{SourceTag() + QStringLiteral(">en:One|Three|Four|Five|Six")});
    for (size_t i : {0, 2, 4, 5, 6}) EXPECT_TRUE(boxes[i]->IsLoading());
    gate.Open();
    Platform::RunSync(std::move(task));
    const QStringList shown{boxes[0]->Translation(), boxes[1]->Translation(), boxes[2]->Translation(),
                            boxes[3]->Translation(), boxes[4]->Translation(), boxes[5]->Translation(),
                            boxes[6]->Translation()};
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Eins"), QStringLiteral("cached two"), QString(), QString(), QString(),
                                  QStringLiteral("Fünf"), QString()}));
    // Loading ends for the boxes that got no text as well, not just for those the stream filled.
    for (const auto& box : boxes) EXPECT_FALSE(box->IsLoading());
    // Each streamed text is cached under the key of its own box, just as a single fetch would do.
    EXPECT_EQ(cache.Get<QString>(boxes[5]->TranslationCacheKey(SourceTag(), QStringLiteral("en"), QStringLiteral("Five"),
                                                                QStringLiteral("game"), QStringLiteral("Title"))),
              QStringLiteral("Fünf"));
    // A second batch over the same boxes asks only for the three still empty.
    gateway->gate = nullptr;
    gateway->items.clear();
    Platform::RunSync(TranslationRectangle::FetchTranslationsAsync(boxes, {}));
    // Boxes 2, 4 and 6 are left. The filled ones are not asked again, and 42 still has nothing to
    // translate.
    EXPECT_EQ(gateway->screens.last(), SourceTag() + QStringLiteral(">en:Three|Four|Six"));
}

// Lets the stream deliver one of two texts and then fail, for each kind of failure. What arrived
// must stay, and the failure must appear in one banner.
TEST_F(TranslationBoxesTest, BatchFailures) {
    const QString error = Resource("TranslationRectangle_Error");
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QStringList banners;
        // Whether the box that got no answer falls back to its source text; only the quota case
        // leaves it blank.
        bool sourceShown;
        int reports;
    };
    // The refused and the unexpected failure are also reported to the crash sink, while lost
    // connections and time-outs are only shown. A lost connection gets a readable text from the
    // resources here, where the single box shows the raw message.
    const std::vector<Case> cases{
        {"quota: the banner only", std::make_exception_ptr(QuotaReachedException(QStringLiteral("402"))),
         {QStringLiteral("quota")}, false, 0},
        {"refused", std::make_exception_ptr(ContentBlockedException(QStringLiteral("No"))), {QStringLiteral("refused:No")},
         true, 1},
        {"unexpected failure", std::make_exception_ptr(Platform::InvalidData(QStringLiteral("bad line"))),
         {QStringLiteral("error:") + error + QStringLiteral(" bad line")}, true, 1},
        {"expected network failure",
         std::make_exception_ptr(Platform::SocketError(QStringLiteral("reset"))),
         {QStringLiteral("error:") + error + u' ' + Resource("NetworkFailure_NoConnection")}, true, 0},
        {"time-out", std::make_exception_ptr(Platform::TaskCanceled(QStringLiteral("late"))),
         {QStringLiteral("error:") + error + QStringLiteral(" late")}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cache.Clear();
        banners.shown.clear();
        const int before = int(sink->Reports().size());
        // Only the second box gets its text before the stream breaks off, so the two boxes show
        // both sides of a failure.
        gateway->items = {{1, QStringLiteral("Zwei")}};
        gateway->streamFailure = c.failure;
        std::vector<TranslationRectangle::Ptr> boxes{Box(QStringLiteral("One")), Box(QStringLiteral("Two"))};
        Platform::RunSync(TranslationRectangle::FetchTranslationsAsync(boxes, {}));
        EXPECT_EQ(boxes[0]->Translation(), c.sourceShown ? QStringLiteral("One") : QString());
        EXPECT_EQ(boxes[1]->Translation(), QStringLiteral("Zwei")) << "what arrived stays";
        EXPECT_FALSE(boxes[0]->IsLoading());
        EXPECT_EQ(banners.shown, c.banners);
        EXPECT_EQ(int(sink->Reports().size()) - before, c.reports);
    }
}

// Sends one text through all three engine settings in a row, so an answer cached for one engine
// would show up as a wrong result for another.
TEST_F(TranslationBoxesTest, EngineZeroAndOneKeysNeverMix) {
    // Fills the cache for engine 0 through the batch form; the single box further down must find
    // this entry.
    gateway->items = {{0, QStringLiteral("online")}};
    Platform::RunSync(TranslationRectangle::FetchTranslationsAsync({Box(QStringLiteral("Same text"))}, {}));
    settings.SetTranslationEngine(1);
    auto local1 = Box(QStringLiteral("Same text"));
    Platform::RunSync(TranslationRectangle::FetchTranslationsAsync({local1}, {}));
    // The local script answers in upper case, so the result shows which engine it came from.
    EXPECT_EQ(local1->Translation(), QStringLiteral("SAME TEXT"));
    settings.SetTranslationEngine(0);
    auto online = Box(QStringLiteral("Same text"));
    Platform::RunSync(online->FetchTranslationAsync({}));
    EXPECT_EQ(online->Translation(), QStringLiteral("online"));
    EXPECT_TRUE(gateway->paragraphs.isEmpty()) << "the online answer came from the cache";
    settings.SetTranslationEngine(2);
    Platform::RunSync(Box(QStringLiteral("Same text"))->FetchTranslationAsync({}));
    // One batch from engine 1 and one from engine 2: a key shared by the two local engines would
    // have left this at 1.
    EXPECT_EQ(local->batches.size(), 2u) << "engine 2 has its own key";
    EXPECT_EQ(engines, (QList<int>{1, 2}));
}

TEST_F(TranslationBoxesTest, LocalBatchesGoLongestFirstThenInFours) {
    // Sorted by length, longest first, the indices are 1, 3, 7, 5, 2, 8, 0, 6, 4. The first goes
    // alone and the rest in fours. Indices 1 and 3 both have length 9 and keep their original
    // order.
    EXPECT_EQ(TranslationRectangle::LocalBatches({3, 9, 5, 9, 1, 7, 2, 8, 4}),
              (std::vector<std::vector<size_t>>{{1}, {3, 7, 5, 2}, {8, 0, 6, 4}}));
    // Six texts give one alone, one group of four and a last group of one; the last group may be
    // short.
    EXPECT_EQ(TranslationRectangle::LocalBatches({1, 2, 3, 4, 5, 6}),
              (std::vector<std::vector<size_t>>{{5}, {4, 3, 2, 1}, {0}}));
    EXPECT_TRUE(TranslationRectangle::LocalBatches({}).empty());

    settings.SetTranslationEngine(1);
    std::vector<TranslationRectangle::Ptr> boxes;
    for (const char* text : {"aa", "aaaa", "b", "cccc", "ddd", "eeeeee"}) boxes.push_back(Box(QString::fromLatin1(text)));
    Platform::RunSync(TranslationRectangle::FetchTranslationsAsync(boxes, {}));
    // The lengths are 2, 4, 1, 4, 3 and 6, so eeeeee goes alone, then the two fours in list order
    // with ddd and aa, and b is left over.
    EXPECT_EQ(local->batches, (std::vector<QStringList>{{QStringLiteral("eeeeee")},
                                                        {QStringLiteral("aaaa"), QStringLiteral("cccc"),
                                                         QStringLiteral("ddd"), QStringLiteral("aa")},
                                                        {QStringLiteral("b")}}));
    EXPECT_EQ(local->tags.first(), SourceTag() + QStringLiteral(">en"));
    // The batches ran in another order than the boxes, so this checks that each translation found
    // its way back to the right one.
    for (const auto& box : boxes) {
        EXPECT_EQ(box->Translation(), box->Paragraph().Text().toUpper());
        EXPECT_FALSE(box->IsLoading());
    }
}

TEST_F(TranslationBoxesTest, ALocalBatchThatFailsLeavesTheOtherBatchesTranslated) {
    settings.SetTranslationEngine(1);
    // The batch holding the longest text fails; every other batch still translates.
    local->script = [](const std::vector<QString>& texts) {
        std::vector<QString> out;
        for (const QString& t : texts) {
            // The longest text travels alone in the first batch, so this failure hits that batch
            // and must not stop the two that follow.
            if (t.startsWith(QStringLiteral("Longest"))) throw Platform::InvalidOperation(QStringLiteral("no room"));
            out.push_back(t.toUpper());
        }
        return out;
    };
    std::vector<TranslationRectangle::Ptr> boxes{Box(QStringLiteral("Longest of them all")), Box(QStringLiteral("Second one")),
                                                 Box(QStringLiteral("Third one")), Box(QStringLiteral("Fourth")),
                                                 Box(QStringLiteral("Fifth")), Box(QStringLiteral("Six"))};
    Platform::RunSync(TranslationRectangle::FetchTranslationsAsync(boxes, {}));
    // A run that gave up after the failure would have recorded one batch only.
    ASSERT_GE(local->batches.size(), 2u);
    EXPECT_EQ(boxes[0]->Translation(), boxes[0]->Paragraph().Text());
    int translated = 0;
    for (const auto& box : boxes) {
        EXPECT_FALSE(box->IsLoading());
        // The comparison adds 1 for each box holding the upper-case text of its own source.
        translated += box->Translation() == box->Paragraph().Text().toUpper();
    }
    EXPECT_GE(translated, 2) << "the batches after the failed one ran";
    EXPECT_EQ(banners.shown.size(), 1) << "the error is shown once";
}

TEST_F(TranslationBoxesTest, LocalEmptyAndWrongLengthAnswers) {
    settings.SetTranslationEngine(1);
    // The number of answers is right but each is an empty string, which counts as no translation
    // and not as an error.
    local->script = [](const std::vector<QString>& texts) { return std::vector<QString>(texts.size()); };
    auto box = Box(QStringLiteral("Untranslated"));
    Platform::RunSync(TranslationRectangle::FetchTranslationsAsync({box}, {}));
    EXPECT_EQ(box->Translation(), QStringLiteral("Untranslated"));
    // A new box with the same text: the local translator must be asked a second time.
    Platform::RunSync(Box(QStringLiteral("Untranslated"))->FetchTranslationAsync({}));
    EXPECT_EQ(local->batches.size(), 2u) << "an empty answer is not cached";
    EXPECT_TRUE(banners.shown.isEmpty());

    // One text short: the batch fails instead of pairing translations with the wrong boxes.
    local->script = [](const std::vector<QString>& texts) { return std::vector<QString>(texts.size() - 1, QStringLiteral("x")); };
    // The longest goes alone and gets no answer at all, the other two share a batch and get one.
    // Both batches fail, yet a single banner is expected.
    std::vector<TranslationRectangle::Ptr> boxes{Box(QStringLiteral("Longest one")), Box(QStringLiteral("Two")),
                                                 Box(QStringLiteral("Three"))};
    Platform::RunSync(TranslationRectangle::FetchTranslationsAsync(boxes, {}));
    for (const auto& b : boxes) {
        EXPECT_EQ(b->Translation(), b->Paragraph().Text());
        EXPECT_FALSE(b->IsLoading());
    }
    ASSERT_EQ(banners.shown.size(), 1);
    EXPECT_TRUE(banners.shown.front().startsWith(QStringLiteral("error:") + Resource("TranslationRectangle_Error")));
    // The single-box form checks the same way.
    auto single = Box(QStringLiteral("Alone"));
    Platform::RunSync(single->FetchTranslationAsync({}));
    EXPECT_EQ(single->Translation(), QStringLiteral("Alone"));
    EXPECT_EQ(single->StatusSeverity(), 3);
}

TEST_F(TranslationBoxesTest, UnconfiguredContractsFailClearly) {
    // A copy, so that taking parts away leaves the fixture's own services whole for the last
    // section.
    auto bare = std::make_shared<TranslationRectangle::Services>(*services);
    // This gateway offers no translation, so the fetch has to end in an error status inside the
    // box.
    bare->Gateway = [] { return std::make_shared<Testing::MinimalGateway>(); };
    // An empty function stands for a missing local translator, which must be noticed before it is
    // called.
    bare->LocalTranslator = nullptr;
    auto box = std::make_shared<TranslationRectangle>(Box(QStringLiteral("Hello"))->Paragraph(),
                                                      TranslationRectangle::Placement{}, QColor(), QColor(),
                                                      QStringLiteral("en"), QString(), QString(), QString(), bare);
    Platform::RunSync(box->FetchTranslationAsync({}));
    EXPECT_EQ(box->Translation(), QStringLiteral("Hello"));
    EXPECT_EQ(box->StatusSeverity(), 3);
    EXPECT_TRUE(box->StatusMessage().contains(QStringLiteral("not available")));
    settings.SetTranslationEngine(1);
    auto other = std::make_shared<TranslationRectangle>(box->Paragraph(), TranslationRectangle::Placement{}, QColor(),
                                                        QColor(), QStringLiteral("de"), QString(), QString(), QString(), bare);
    Platform::RunSync(other->FetchTranslationAsync({}));
    EXPECT_TRUE(other->StatusMessage().contains(QStringLiteral("not installed")));

    // Without an overlay the notices go nowhere; the box still falls back to its source.
    settings.SetTranslationEngine(0);
    auto alone = std::make_shared<TranslationRectangle::Services>(*services);
    alone->Banners = [] { return nullptr; };
    // A quota failure normally shows nothing but a banner, so without an overlay the source text
    // in the box is all that is left to check.
    gateway->answer = {{}, std::nullopt, std::make_exception_ptr(QuotaReachedException(QStringLiteral("402")))};
    auto orphan = std::make_shared<TranslationRectangle>(box->Paragraph(), TranslationRectangle::Placement{}, QColor(),
                                                         QColor(), QStringLiteral("en"), QString(), QString(), QString(), alone);
    Platform::RunSync(orphan->FetchTranslationAsync({}));
    EXPECT_EQ(orphan->Translation(), QStringLiteral("Hello"));
    EXPECT_TRUE(banners.shown.isEmpty());
}

TEST_F(TranslationBoxesTest, DerivedProperties) {
    using namespace Testing::Ocr;
    // Each line is 20 wide and 120 high, so it counts as vertical; the index moves it 30 to the
    // right. The namespace is spelled out because the fixture has a Box of its own.
    auto vertical = [](int index) {
        const auto at = Testing::Ocr::Box(100.f + 30 * index, 0, 20, 120);
        return LineOf({Word(QStringLiteral("縦"), at, index)}, at, index);
    };
    auto horizontal = [](int index) { return Line({QStringLiteral("横")}, index, 0, 200.f + 30 * index); };
    struct Case {
        const char* name;
        std::vector<OcrLine> lines;
        bool vertical;
    };
    // More than half of the lines must be vertical: 1 of 2 is not enough, 2 of 3 is, and a
    // paragraph without lines counts as horizontal.
    const std::vector<Case> cases{
        {"half vertical is not vertical", {vertical(0), horizontal(1)}, false},
        {"two of three vertical", {vertical(0), vertical(1), horizontal(2)}, true},
        {"no lines", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranslationRectangle box(Paragraph(c.lines), {}, QColor(), QColor(), {}, {}, {}, {}, services);
        EXPECT_EQ(box.IsVerticalSource(), c.vertical);
    }
    // The alignment is changed in a copy of the stored fields, from which a new paragraph is then
    // built.
    OcrParagraph::Fields centred = Paragraph({horizontal(0)}).Stored();
    centred.Alignment = OCR::Models::ParagraphAlignment::Centre;
    EXPECT_EQ(TranslationRectangle(OcrParagraph(centred), {}, {}, {}, {}, {}, {}, {}, services).TextAlignment(),
              Qt::AlignHCenter);
    // ß lies outside ASCII and has no single-character upper case, so a letter test based on a to
    // z or on a change of case would miss it.
    EXPECT_TRUE(Box(QStringLiteral("ß"))->HasTranslatableText());
}

}  // namespace
