// The card's entries over real offline dictionaries (small StarDict files read by the engine) and
// scripted online ones.

#include "Helpers/NetworkFailure.h"
#include "Lookups/ViewModels/EntriesItemsViewModel.h"
#include "Lookups/ViewModels/LookupViewModel.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"
#include "Utils/Gateway/GatewayExceptions.h"
#include "Utils/Gateway/QuotaService.h"

#include "CardTestSupport.h"
#include "support/TestSupport.h"

#include <QThreadPool>

#include <thread>

namespace {
using namespace Lexiwand;
using namespace Lexiwand::Lookups::ViewModels;
using namespace Lexiwand::Testing;
using Utils::Gateway::QuotaService;

QString Text(const char* key) { return Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key)); }

OCR::Models::StringListPtr Forms(QStringList forms) { return std::make_shared<const QStringList>(std::move(forms)); }

// A headword task that is already done.
HeadwordTask Headword(QString headword) {
    // The headword is passed as a parameter because parameters are moved into the coroutine's own
    // frame. A capture would live in the temporary lambda, which is gone when this statement ends.
    return HeadwordTask([](QString h) -> Platform::Task<QString> { co_return h; }(std::move(headword)));
}

class CardEntriesTest : public CardFixture {
protected:
    // The quota service is one instance for the whole process, so a snapshot left by one test
    // would change the quota texts and warnings of the next.
    void TearDown() override {
        QuotaService::Instance().SetPopup(std::nullopt);
        CardFixture::TearDown();
    }

    // The entry's end state, compactly.
    static QString State(const DictionaryEntryViewModel& e) {
        // The parts are joined in this fixed order, so a blocked entry with a message reads
        // "blocked error=Refused.". An entry with no flag, message or answer gives an empty
        // string, and an answer with neither article nor text gives "text=".
        QStringList parts;
        if (e.IsLoading()) parts << QStringLiteral("loading");
        if (e.IsEmptyData()) parts << QStringLiteral("empty");
        if (e.IsTranslationHidden()) parts << QStringLiteral("hidden");
        if (e.IsQuotaReached()) parts << QStringLiteral("quota");
        if (e.IsContentBlocked()) parts << QStringLiteral("blocked");
        if (e.ErrorMessageOrNone()) parts << QStringLiteral("error=") + e.ErrorMessage();
        if (const auto& data = e.Answer()) {
            if (data->Article) parts << QStringLiteral("article");
            else parts << QStringLiteral("text=") + data->Text.value_or(QString());
        }
        return parts.join(u' ');
    }
};

TEST_F(CardEntriesTest, EntryStatesAndFallbacks) {
    struct Case {
        const char* name;
        // A factory rather than a ready dictionary, so each one is built when its case runs.
        std::function<Core::Dictionaries::Models::DictionaryPtr()> dictionary;
        const char* word;
        QStringList forms;
        // No value means the entry gets no headword task at all, which differs from a task that
        // yields a blank headword.
        std::optional<QString> headword;
        QString expectedState;
        // The words asked of this dictionary, in order. This is what proves that a retry happened,
        // or that it did not.
        QStringList expectedAsked;
        int expectedReports;
    };
    // The expected text comes from the same helper that describes network failures, so the case
    // does not depend on its wording. Describe must recognise the error, since its result is
    // dereferenced unchecked.
    const QString describeOffline = *Helpers::NetworkFailure::Describe(
        std::make_exception_ptr(Platform::SocketError(QStringLiteral("connection reset"))));
    // The word is asked first, then the forms, then the vendor's headword, and the first hit ends
    // the search. For "went" with the forms went, gone, go and walk, the log shows went, gone, go:
    // the repeated went is skipped and walk is never reached. For "walking", both the word and the
    // form walkin miss, so the headword walk is tried last.
    const std::vector<Case> cases = {
        {"found", [&] { return Offline("walks"); }, "go", {}, {}, "article", {"go"}, 0},
        {"empty", [&] { return Offline("walks"); }, "xyzzy", {}, {}, "empty", {"xyzzy"}, 0},
        {"candidate fallback skips the word itself", [&] { return Offline("lemmas"); }, "went",
         {"went", "gone", "go", "walk"}, {}, "article", {"went", "gone", "go"}, 0},
        {"vendor headword as the last retry", [&] { return Offline("lemmas"); }, "walking", {"walkin"},
         QStringLiteral("walk"), "article", {"walking", "walkin", "walk"}, 0},
        {"vendor headword equal but for case: no second request", [&] { return Offline("lemmas"); }, "run", {},
         QStringLiteral("Run"), "empty", {"run"}, 0},
        {"blank vendor headword: no second request", [&] { return Offline("lemmas"); }, "run", {}, QStringLiteral("  "),
         "empty", {"run"}, 0},
        {"vendor answer", [&] { return Vendor(Answers(VendorAnswer)); }, "run", {}, {}, "text=definition of run",
         {"run"}, 0},
        {"quota without snapshot: plain texts",
         [&] { return Vendor(Throws<Utils::Gateway::QuotaReachedException>(QStringLiteral("402"))); }, "run", {}, {},
         "quota", {"run"}, 0},
        {"blocked content: message, flag, one report",
         [&] { return Translator(Throws<Utils::Gateway::ContentBlockedException>(QStringLiteral("Refused."))); },
         "run", {}, {}, "blocked error=Refused.", {"run"}, 1},
        {"expected network failure: its text, not reported",
         [&] { return Translator(Throws<Platform::SocketError>(QStringLiteral("connection reset"))); }, "run", {}, {},
         "error=" + describeOffline, {"run"}, 0},
        {"unexpected failure: its message, reported",
         [&] { return Vendor(Throws<Platform::InvalidData>(QStringLiteral("bad answer"))); }, "run", {}, {},
         "error=bad answer", {"run"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dictionary = c.dictionary();
        auto entry = std::make_shared<DictionaryEntryViewModel>(dictionary, settings);
        // The sink and the log keep growing through the loop, and several cases use the dictionary
        // "lemmas". Each case therefore compares only what was added after these two marks: once
        // the went case has logged three words, the next one reads from index 3.
        const int reportsBefore = sink->Messages().size();
        const int askedBefore = log->For(dictionary->Identifier()).size();
        Platform::RunSync(entry->FetchDataAsync(QString::fromUtf8(c.word), QStringLiteral("<span><u>x</u></span>"),
                                                QStringLiteral("game"), QStringLiteral("title"), QStringLiteral("id"),
                                                c.forms.isEmpty() ? nullptr : Forms(c.forms),
                                                c.headword ? Headword(*c.headword) : HeadwordTask(), {}));
        EXPECT_EQ(State(*entry), c.expectedState);
        EXPECT_EQ(log->For(dictionary->Identifier()).mid(askedBefore), c.expectedAsked);
        EXPECT_EQ(sink->Messages().size() - reportsBefore, c.expectedReports) << sink->Messages().join(u'\n').toStdString();
        // No quota snapshot is set in this test, so the entry has no numbers to show and must use
        // the plain resource texts.
        if (entry->IsQuotaReached()) {
            EXPECT_EQ(entry->QuotaReachedTitle(), Text("Quota_PopupLookups_Title"));
            EXPECT_EQ(entry->QuotaReachedMessage(), Text("Lookup_QuotaReached_Message"));
        }
    }
}

TEST_F(CardEntriesTest, FewLookupsLeftOnlyFromOneToFive) {
    // Both edges of the warning range are covered with a limit of 10: 5 used leaves 5 and 9 used
    // leaves 1, which warn, while 4 used leaves 6 and 10 used leaves 0, which do not.
    for (const auto& [used, warns] : std::vector<std::pair<int, bool>>{{5, true}, {4, false}, {10, false}, {9, true}}) {
        SCOPED_TRACE(used);
        QuotaService::Instance().SetPopup(QuotaService::Snapshot{{used, 10, 600}});
        auto entry = std::make_shared<DictionaryEntryViewModel>(Vendor(Answers(VendorAnswer)), settings);
        Platform::RunSync(entry->FetchDataAsync(QStringLiteral("run"), {}, {}, {}, {}, nullptr, {}, {}));
        EXPECT_EQ(!entry->QuotaFewLeftMessage().isEmpty(), warns);
    }
    // Used 4 of 10 leaves 6: no warning; 10 of 10 leaves 0: none either (the quota bar says it).
}

TEST_F(CardEntriesTest, QuotaWithSnapshotFormatsUsage) {
    // All 20 of 20 lookups are used and 3600 seconds remain, which the message may word as either
    // 1 h 0 min or 60 min.
    QuotaService::Instance().SetPopup(QuotaService::Snapshot{{20, 20, 3600}});
    auto entry = std::make_shared<DictionaryEntryViewModel>(
        Vendor(Throws<Utils::Gateway::QuotaReachedException>(QStringLiteral("402"))), settings);
    Platform::RunSync(entry->FetchDataAsync(QStringLiteral("run"), {}, {}, {}, {}, nullptr, {}, {}));
    EXPECT_TRUE(entry->IsQuotaReached());
    EXPECT_EQ(entry->QuotaReachedTitle(), QStringLiteral("Lookups used: 20 of 20"));
    EXPECT_TRUE(entry->QuotaReachedMessage().contains(QStringLiteral("More in 1 h 0 min")) ||
                entry->QuotaReachedMessage().contains(QStringLiteral("More in 60 min")))
        << entry->QuotaReachedMessage().toStdString();
}

TEST_F(CardEntriesTest, HiddenTranslationAsksNothingUntilRevealed) {
    settings.SetTranslatorHideTranslations(true);
    auto translator = Translator(Answers([](const QString&) { return TranslatorAnswer(QStringLiteral("Lauf")); }));
    auto entry = std::make_shared<DictionaryEntryViewModel>(translator, settings);
    // The fetch completes without a request. It still has to keep the word, because the reveal
    // command below takes no arguments and must ask for "run" by itself.
    Platform::RunSync(entry->FetchDataAsync(QStringLiteral("run"), QStringLiteral("<u>run</u>"), {}, {}, {}, nullptr, {}, {}));
    EXPECT_EQ(State(*entry), QStringLiteral("hidden"));
    EXPECT_TRUE(log->For(QStringLiteral("Translator")).isEmpty());

    Platform::RunSync(entry->RevealTranslationCommand().ExecuteAsync());
    EXPECT_EQ(State(*entry), QStringLiteral("text=Lauf"));
    // Exactly one request in total: hiding sent none and revealing sent one.
    EXPECT_EQ(log->For(QStringLiteral("Translator")), QStringList{QStringLiteral("run")});
}

TEST_F(CardEntriesTest, CancelledFetchStaysLoadingWithoutError) {
    Platform::CancellationTokenSource source;
    auto vendor = Vendor([&source](QString, Platform::CancellationToken token) -> Platform::Task<DictionaryDataPtr> {
        // Cancelling from inside the request makes the timing certain: the entry has already
        // started asking, and the token throws before there is an answer. The co_return after it
        // is never reached, but it makes the lambda a coroutine, so the exception travels through
        // the task.
        source.Cancel();  // the card closes while the answer is on its way
        token.ThrowIfCancellationRequested();
        co_return nullptr;
    });
    auto entry = std::make_shared<DictionaryEntryViewModel>(vendor, settings);
    // Cancellation must reach the caller as an exception instead of being turned into an error on
    // the entry. The entry simply stays loading, and nothing is reported.
    EXPECT_THROW(Platform::RunSync(entry->FetchDataAsync(QStringLiteral("run"), {}, {}, {}, {}, nullptr, {}, source.Token())),
                 Platform::OperationCanceled);
    EXPECT_EQ(State(*entry), QStringLiteral("loading"));
    EXPECT_TRUE(sink->Messages().isEmpty());
}

TEST_F(CardEntriesTest, ListBuildsEnabledEntriesWithListStates) {
    auto vendor = Vendor(Answers(VendorAnswer));
    auto walks = Offline("walks");
    auto lemmas = Offline("lemmas");
    lemmas->SetIsEnabled(false);
    auto entries = std::make_shared<EntriesItemsViewModel>(*controller, settings);

    // UseList changes only the dictionaries on offer. The entries follow when SetDictionaries is
    // called, so each change of list in these tests is paired with that call.
    UseList({});
    entries->SetDictionaries();
    EXPECT_TRUE(entries->DictionaryEntries()->isEmpty());
    EXPECT_TRUE(entries->HasNoDictionaries());
    EXPECT_TRUE(entries->CanSuggestLexinook());
    Platform::RunSync(entries->FetchDictionariesData(QStringLiteral("go"), {}, {}, {}, {}, nullptr, {}));
    // With no entries there was nobody to ask, so an empty list must not be presented as a search
    // without results.
    EXPECT_FALSE(entries->HasNoResults());

    UseList({walks, lemmas, vendor});
    entries->SetDictionaries();
    ASSERT_EQ(entries->DictionaryEntries()->size(), 2);  // the disabled one is left out
    EXPECT_EQ(entries->DictionaryEntries()->at(0)->Dictionary(), walks);
    // New entries count as loading even before a fetch has begun.
    EXPECT_TRUE(entries->DictionaryEntries()->at(0)->IsLoading());
    EXPECT_FALSE(entries->CanSuggestLexinook());
    EXPECT_FALSE(entries->HasNoDictionaries());

    // The same view model is reused, so this also checks that the earlier entries are replaced.
    // With only walks left and a word it lacks, every entry ends empty and the list reports no
    // results.
    UseList({walks});
    entries->SetDictionaries();
    Platform::RunSync(entries->FetchDictionariesData(QStringLiteral("xyzzy"), {}, {}, {}, {}, nullptr, {}));
    EXPECT_TRUE(entries->HasNoResults());
}

// A fresh install has no gateway: enabled online kinds get no entry (no "not configured" box above
// the offline entries), one "not set up" line instead, and no advice to enable the AI dictionary.
TEST_F(CardEntriesTest, WithoutAGatewayOnlineKindsAreNotSetUp) {
    // Must happen before SetDictionaries, which decides there which dictionaries get an entry.
    Utils::Gateway::GatewayAPIService::Install(nullptr);
    auto vendor = Vendor(Answers(VendorAnswer));
    auto translator = Translator(Answers([](const QString&) { return TranslatorAnswer(QStringLiteral("Lauf")); }));
    auto walks = Offline("walks");
    auto entries = std::make_shared<EntriesItemsViewModel>(*controller, settings);

    UseList({vendor, translator, walks});
    entries->SetDictionaries();
    ASSERT_EQ(entries->DictionaryEntries()->size(), 1);
    EXPECT_EQ(entries->DictionaryEntries()->at(0)->Dictionary(), walks);
    EXPECT_TRUE(entries->IsOnlineNotSetUp());
    EXPECT_FALSE(entries->CanSuggestLexinook());
    // Having dictionaries that are not set up is different from having none: the list still holds
    // walks, so this stays false.
    EXPECT_FALSE(entries->HasNoDictionaries());
    Platform::RunSync(entries->FetchDictionariesData(QStringLiteral("run"), {}, {}, {}, {}, nullptr, {}));
    EXPECT_TRUE(log->For(QStringLiteral("Lexinook")).isEmpty());
    EXPECT_FALSE(entries->HasNoResults());

    UseList({});
    entries->SetDictionaries();
    EXPECT_TRUE(entries->HasNoDictionaries());
    // The "not set up" line needs an enabled online dictionary in the list. A missing gateway
    // alone does not bring it up.
    EXPECT_FALSE(entries->IsOnlineNotSetUp());
    EXPECT_FALSE(entries->CanSuggestLexinook());  // nothing the user could enable here would answer
}

// The vendor is asked first; an offline entry that found the word ends without waiting for the
// vendor, one that found nothing waits for the vendor's headword and retries with it.
TEST_F(CardEntriesTest, VendorFirstAndOnlyEmptyEntriesWaitForItsHeadword) {
    // The gate holds back the vendor's answer, so the state of the other entries can be checked
    // while it is pending. It is declared before the vendor, whose handler refers to it.
    Gate gate;
    auto vendor = Vendor([&gate](QString, Platform::CancellationToken token) -> Platform::Task<DictionaryDataPtr> {
        co_await gate.Wait(token);
        co_return VendorAnswer(QStringLiteral("walk"));
    });
    // The vendor stands second on purpose: the log must show it asked first, while the entries
    // keep the order of the list.
    UseList({Offline("walks"), vendor, Offline("lemmas")});
    auto entries = std::make_shared<EntriesItemsViewModel>(*controller, settings);
    entries->SetDictionaries();
    // The fetch already runs while the task is merely held here. The wait below sees its progress
    // before RunSync takes the task over.
    auto fetch = entries->FetchDictionariesData(QStringLiteral("walked"), {}, {}, {}, {}, nullptr, {});
    const auto& list = *entries->DictionaryEntries();
    // Waits for the furthest point reachable with the gate closed: walks has finished and lemmas
    // has been asked once, for "walked". The single request shows that lemmas does not retry
    // before the headword is known.
    ASSERT_TRUE(WaitUntil([&] { return !list[0]->IsLoading() && log->For(QStringLiteral("lemmas")).size() == 1; }));
    EXPECT_EQ(log->Entries().first(), QStringLiteral("Lexinook:walked"));
    EXPECT_NE(list[0]->Answer(), nullptr);
    EXPECT_TRUE(list[1]->IsLoading());
    EXPECT_TRUE(list[2]->IsLoading());  // waits for the vendor's headword

    gate.Open();
    Platform::RunSync(std::move(fetch));
    // The second request is the retry with the vendor's headword: "walked" found nothing, "walk"
    // does.
    EXPECT_EQ(log->For(QStringLiteral("lemmas")), (QStringList{QStringLiteral("walked"), QStringLiteral("walk")}));
    EXPECT_NE(list[2]->Answer(), nullptr);
    EXPECT_FALSE(entries->HasNoResults());
}

// The list's fetch from a worker of the pool and from a plain thread: each continues where its
// dictionaries complete and never waits for a loop nobody runs.
TEST_F(CardEntriesTest, FetchesFromPoolAndPlainThreads) {
    auto walks = Offline("walks");
    auto vendor = Vendor(Answers(VendorAnswer));
    UseList({walks, vendor, Offline("lemmas")});
    // The view model is created, filled and fetched on the calling thread, so no part of it
    // belongs to the test's main thread. Only the dictionaries and the fixture's objects are
    // shared.
    auto run = [&](const char* word) {
        auto entries = std::make_shared<EntriesItemsViewModel>(*controller, settings);
        entries->SetDictionaries();
        Platform::RunSync(entries->FetchDictionariesData(QString::fromLatin1(word), {}, {}, {}, {}, Forms({"go"}), {}));
        QStringList states;
        for (const auto& e : *entries->DictionaryEntries()) states << State(*e);
        return states.join(u'|');
    };
    QString fromThread, fromPool;
    // The main thread sits in join, and later in waitForDone, without running an event loop. A
    // continuation posted to it would never run and the test would hang. The two runs follow one
    // another, so they never use the shared dictionaries at the same time, and both strings are
    // complete before they are compared.
    std::thread([&] { fromThread = run("gone"); }).join();
    QThreadPool::globalInstance()->start([&] { fromPool = run("went"); });
    QThreadPool::globalInstance()->waitForDone();
    // One state per entry, in list order. The last article comes from the form "go": as the
    // fallback case above shows, lemmas has neither "went" nor "gone" but does have "go".
    EXPECT_EQ(fromThread, QStringLiteral("article|text=definition of gone|article"));
    EXPECT_EQ(fromPool, QStringLiteral("article|text=definition of went|article"));
}

}  // namespace
