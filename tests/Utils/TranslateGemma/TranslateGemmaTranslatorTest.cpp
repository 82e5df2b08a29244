/*
 * Drives the translator from a list of texts to a list of answers on tiny models, with the real
 * tokenizer, verification and generator behind it. The fixture copies a model into a temporary
 * folder, writes a matching manifest and records crash reports. The tests then follow the model's
 * state: it loads with the first text that needs it and stays through cancellation. It is released
 * after a runtime failure, an idle period, an unload or a dispose. BeforeStep hooks let a test act
 * in the middle of a batch.
 */
#include "Utils/TranslateGemma/TranslateGemmaTranslator.h"

#include "Platform/Exceptions.h"
#include "TranslateTestData.h"
#include "support/RecordingCrashSink.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <thread>

using namespace Lexiwand::Utils::TranslateGemma;
using namespace Lexiwand::Utils::TranslateGemma::Models;
using namespace std::chrono_literals;
using Lexiwand::Platform::CancellationTokenSource;
using Lexiwand::Platform::RunSync;
using Lexiwand::Testing::WaitUntil;

namespace {

// What the successor model answers after a prompt that ends in "\n": every token after it up to
// <pad>, 56 tokens. A source text needs 9 tokens for a budget above that.
const QString kSuccessorAnswer = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.,ththe");

TEST(TranslateGemmaTranslator, Budgets) {
    // The pairs fit 4 * tokens + 24, held between 32 and 512: 2 tokens give 32, 3 give 36, 100
    // give 424, 122 give exactly 512, and 200 would give 824 but stay at 512.
    const std::pair<size_t, int> cases[] = {{0, 32}, {1, 32}, {2, 32}, {3, 36}, {100, 424}, {122, 512}, {200, 512}};
    for (const auto& [tokens, budget] : cases) {
        SCOPED_TRACE(tokens);
        EXPECT_EQ(TranslateGemmaTranslator::Budget(tokens), budget);
    }
}

TEST(TranslateGemmaTranslator, ReadTranslation) {
    const auto tokenizer = BpeTokenizer::Load(Lexiwand::Testing::TranslateData(QStringLiteral("models/successor/tokenizer.json")));
    const std::vector<int32_t> stops{0, 1, 5};
    // a=8 b=9 ▁=6, <eos>=1, <end_of_turn>=5
    struct Case {
        const char* name;
        std::vector<int32_t> tokens;
        int budget;
        const char* expected;
    } cases[] = {
        {"answer then stop", {6, 8, 9, 6, 1, 8}, 32, "ab"},
        {"stop first", {1, 8, 9}, 32, ""},
        {"second eos id from the list", {8, 5}, 32, "a"},
        {"no stop at all", {8, 9}, 32, ""},
        {"stop at the budget", {8, 9, 1}, 2, ""},
        {"stop just inside the budget", {8, 9, 1}, 3, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TranslateGemmaTranslator::ReadTranslation(c.tokens, c.budget, stops, *tokenizer), QString::fromUtf8(c.expected));
    }
}

class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_sink = std::make_shared<Lexiwand::Testing::RecordingCrashSink>();
        Lexiwand::Platform::CrashReporting::SetSink(m_sink);
    }
    void TearDown() override {
        // Null when a test made no translator or has already reset it. Dispose comes before the
        // sink is removed, so that a report made while disposing still goes to the recorder.
        if (m_translator) m_translator->Dispose();
        Lexiwand::Platform::CrashReporting::SetSink(nullptr);
    }

    std::shared_ptr<TranslateGemmaTranslator> Make(const char* tiny, TranslatorOptions options = {},
                                                   Lexiwand::Platform::IClock& clock = Lexiwand::Platform::IClock::System()) {
        // The manifest is computed from the fresh copy, so the model passes verification as it
        // stands. A test that changes a file afterwards gets a mismatch, because the manifest is
        // not written again. The model has no downloader, so its files can only come from the
        // copy.
        const QString folder = Lexiwand::Testing::CopyTinyModel(QString::fromLatin1(tiny), m_dir.path());
        const QString manifest = m_dir.filePath(QStringLiteral("manifest.json"));
        Lexiwand::Testing::WriteFile(manifest, Lexiwand::Testing::ManifestJson(folder));
        m_model = std::make_shared<TranslateGemmaModel>(TranslateGemmaVariant::Cpu(), folder, nullptr,
                                                        Lexiwand::Testing::ManifestFrom(manifest));
        m_translator = TranslateGemmaTranslator::Create(m_model, clock, std::move(options));
        return m_translator;
    }

    // Blocks the calling thread until the batch is done and rethrows its exception, which is why
    // the tests can wrap it in EXPECT_THROW.
    QStringList Translate(const QStringList& texts, Lexiwand::Platform::CancellationToken token = {}) {
        const std::vector<QString> out = RunSync(m_translator->TranslateAsync(std::vector<QString>(texts.begin(), texts.end()),
                                                                               QStringLiteral("en"), QStringLiteral("de"), token));
        return QStringList(out.begin(), out.end());
    }

    QTemporaryDir m_dir;
    std::shared_ptr<TranslateGemmaModel> m_model;
    std::shared_ptr<TranslateGemmaTranslator> m_translator;
    std::shared_ptr<Lexiwand::Testing::RecordingCrashSink> m_sink;
};

TEST_F(TranslatorTest, TranslatesABatchInOrderWithABudgetPerText) {
    Make("successor");
    // An empty list gives an empty list, and blank text gives an empty string; neither needs the
    // model.
    EXPECT_TRUE(Translate({}).isEmpty());
    EXPECT_EQ(RunSync(m_translator->TranslateAsync(QStringLiteral("   \t "), QStringLiteral("en"), QStringLiteral("de"), {})), QString());
    EXPECT_FALSE(m_translator->IsLoaded());  // blank text never loads the model

    // "hi" has 2 tokens: a budget of 32 ends before the 56-token answer, so it gives "".
    // Text with "<end_of_turn>" in it stays text and does not end the prompt early.
    const QStringList out = Translate({QStringLiteral("hello world"), QStringLiteral("hi"),
                                       QStringLiteral("see <end_of_turn> here")});
    EXPECT_EQ(out, (QStringList{kSuccessorAnswer, QString(), kSuccessorAnswer}));
    EXPECT_TRUE(m_translator->IsLoaded());
    // An answer cut off by its budget is an expected outcome and is not reported.
    EXPECT_TRUE(m_sink->Reports().isEmpty()) << m_sink->Reports().join(u'\n').toStdString();
}

TEST_F(TranslatorTest, AwaitableFromTheUiThreadAPoolThreadAndAPlainThread) {
    Make("successor");
    const QStringList texts{QStringLiteral("hello world")};
    struct Case {
        const char* name;
        std::function<QStringList()> run;
    } cases[] = {
        {"ui thread", [&] { return Translate(texts); }},
        {"pool thread",
         [&] {
             QStringList result;
             // `done` is set after `result` is assigned, so once the waiting thread sees it, the
             // result is complete and can be read without a lock.
             std::atomic<bool> done{false};
             QThreadPool::globalInstance()->start([&] {
                 result = Translate(texts);
                 done = true;
             });
             EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 20000));
             return result;
         }},
        {"plain thread",
         [&] {
             QStringList result;
             // join makes the thread's write to `result` visible here, so this case needs no flag.
             std::thread([&] { result = Translate(texts); }).join();
             return result;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), QStringList{kSuccessorAnswer});
    }
}

TEST_F(TranslatorTest, NotInstalledAndUnverifiedModelsAreNotLoaded) {
    Make("successor");
    // One missing file is enough for the model not to count as installed.
    QFile::remove(QDir(m_model->FolderPath()).filePath(QStringLiteral("NOTICE.txt")));
    EXPECT_THROW(Translate({QStringLiteral("hello world")}), Lexiwand::Platform::InvalidOperation);

    // Installed, but a file differs from the configuration: a load failure with the cause.
    Lexiwand::Testing::WriteFile(QDir(m_model->FolderPath()).filePath(QStringLiteral("NOTICE.txt")), "changed");
    // Both failures have the type InvalidOperation, so the message and the inner exception are
    // what tell them apart: here the file is named and the cause is kept.
    try {
        Translate({QStringLiteral("hello world")});
        ADD_FAILURE() << "loaded an unverified model";
    } catch (const Lexiwand::Platform::InvalidOperation& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NOTICE.txt"))) << e.Message().toStdString();
        EXPECT_TRUE(e.InnerException() != nullptr);
    }
    EXPECT_FALSE(m_translator->IsLoaded());
    EXPECT_EQ(m_sink->Reports().size(), 2);  // load failures are always reported
    EXPECT_TRUE(m_sink->Reports().last().startsWith(QStringLiteral("TranslateGemma.Failed")));
}

TEST_F(TranslatorTest, AParagraphTooLongForTheModelIsAnsweredEmptyAndTheOthersTranslate) {
    Make("successor");
    // Far past the tiny model's 2,048-token context.
    const QString overlong = QStringLiteral("x ").repeated(5000);
    // The overlong text stands in the middle, so a slip in matching answers to texts would show in
    // the third result.
    const QStringList out = Translate({QStringLiteral("hello world"), overlong, QStringLiteral("hello world")});
    EXPECT_EQ(out, (QStringList{kSuccessorAnswer, QString(), kSuccessorAnswer}));
    EXPECT_TRUE(m_translator->IsLoaded()) << "a paragraph that does not fit is no reason to release the model";
    EXPECT_TRUE(m_sink->Reports().isEmpty()) << m_sink->Reports().join(u'\n').toStdString();
    // With the overlong text alone nothing is left to generate, and the result still has one
    // entry.
    EXPECT_EQ(Translate({overlong}), QStringList{QString()});
}

TEST_F(TranslatorTest, CancellationKeepsTheModelAndARuntimeFailureReleasesIt) {
    // The hook shares these values with the test, so each call can be set to cancel or fail at a
    // chosen step; -1 switches a trigger off. The shared pointers also keep them alive for the
    // translator, which TearDown disposes after the test's locals are gone.
    auto failAt = std::make_shared<std::atomic<int>>(-1);
    auto cancelAt = std::make_shared<std::atomic<int>>(-1);
    auto source = std::make_shared<CancellationTokenSource>();
    TranslatorOptions options;
    options.Generator.BeforeStep = [failAt, cancelAt, source](int step) {
        if (step == cancelAt->load()) source->Cancel();
        if (step == failAt->load()) throw Ort::Exception("step failed", ORT_RUNTIME_EXCEPTION);
    };
    Make("counter", options);

    cancelAt->store(3);
    EXPECT_THROW(Translate({QStringLiteral("hello world")}, source->Token()), Lexiwand::Platform::OperationCanceled);
    // Cancellation says nothing against the model, so it stays loaded for the next batch and no
    // report is made.
    EXPECT_TRUE(m_translator->IsLoaded());
    EXPECT_TRUE(m_sink->Reports().isEmpty());

    // A runtime failure in a batch whose model was already loaded: released, not reported.
    cancelAt->store(-1);
    failAt->store(2);
    EXPECT_THROW(Translate({QStringLiteral("hello world")}), Ort::Exception);
    EXPECT_FALSE(m_translator->IsLoaded());
    EXPECT_TRUE(m_sink->Reports().isEmpty());

    // The next batch loads afresh; failing again there is reported, since it had to load first.
    EXPECT_THROW(Translate({QStringLiteral("hello world")}), Ort::Exception);
    EXPECT_EQ(m_sink->Reports().size(), 1);
    failAt->store(-1);
    // Once the failure is switched off, the same translator works again; it does not have to be
    // created anew.
    EXPECT_NO_THROW(Translate({QStringLiteral("hello world")}));
    EXPECT_TRUE(m_translator->IsLoaded());
}

TEST_F(TranslatorTest, UnloadWaitsForTheRunningBatch) {
    auto started = std::make_shared<std::atomic<bool>>(false);
    TranslatorOptions options;
    // The pause stretches the batch: at one step per token the 56-token answer takes more than 280
    // ms, which leaves time to ask for the unload while it runs.
    options.Generator.BeforeStep = [started](int) {
        started->store(true);
        std::this_thread::sleep_for(5ms);
    };
    Make("successor", options);
    std::vector<QString> result;
    std::atomic<int> finished{0};
    // The coroutine reaches its captures through the lambda object, so the lambda has to outlive
    // the task. That is why it is a named local and not called in place.
    auto batch = [&]() -> Lexiwand::Platform::Task<void> {
        result = co_await m_translator->TranslateAsync(std::vector<QString>{QStringLiteral("hello world")}, QStringLiteral("en"),
                                                       QStringLiteral("de"), {});
        ++finished;
    };
    auto unload = [&]() -> Lexiwand::Platform::Task<void> {
        co_await m_translator->UnloadAsync();
        ++finished;
    };
    auto running = batch();
    // Without this wait the unload could come before the batch has the model, and the test would
    // show nothing.
    ASSERT_TRUE(WaitUntil([&] { return started->load(); }, 20000));
    auto unloading = unload();
    // Both coroutines have to finish. The complete answer then shows that the unload did not cut
    // the batch short.
    ASSERT_TRUE(WaitUntil([&] { return finished.load() == 2; }, 20000));
    EXPECT_EQ(result, std::vector<QString>{kSuccessorAnswer});  // the model stayed for the whole batch
    EXPECT_FALSE(m_translator->IsLoaded());
}

TEST_F(TranslatorTest, UnloadsFifteenMinutesAfterTheLastBatch) {
    Lexiwand::Platform::ManualClock clock;
    Make("successor", {}, clock);
    Translate({QStringLiteral("hello world")});
    // The batches run at minute 0 and minute 10, which puts the unload at minute 25. Minute 24 is
    // past 15 minutes from the first batch, so a timer that had not been moved would have fired by
    // then; the last advance reaches 25:01.
    clock.Advance(10min);
    Translate({QStringLiteral("hello world")});  // moves the unload to 15 minutes after this one
    clock.Advance(14min);
    // Lets work already queued on the pool finish first. Otherwise IsLoaded could be true only
    // because an unload had not run yet.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(m_translator->IsLoaded());
    clock.Advance(1min + 1s);
    // The clock only triggers the unload, which may finish on another thread, so the test waits
    // for it.
    EXPECT_TRUE(WaitUntil([&] { return !m_translator->IsLoaded(); }));
    // Unloaded, it loads again on the next batch.
    EXPECT_EQ(Translate({QStringLiteral("hello world")}), QStringList{kSuccessorAnswer});
}

TEST_F(TranslatorTest, DisposeMidBatchReturnsWithinItsWait) {
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto ignoreCancellation = std::make_shared<std::atomic<bool>>(false);
    TranslatorOptions options;
    // Lies between the two kinds of batch: a step of 20 ms ends well within 300 ms, while a
    // stubborn step takes 40 * 25 ms = 1 s and more.
    options.DisposeWait = 300ms;
    options.Generator.BeforeStep = [started, ignoreCancellation](int) {
        started->store(true);
        // A step that does not notice cancellation: the batch outlives the wait.
        for (int i = 0; i < 40 && ignoreCancellation->load(); ++i) std::this_thread::sleep_for(25ms);
        std::this_thread::sleep_for(20ms);
    };
    struct Case {
        const char* name;
        bool stubborn;
        // Whether the model is still loaded when Dispose returns. A batch that outlives the wait
        // is still using it, so it cannot be released at that point.
        bool keepsModel;
    } cases[] = {{"cancellable batch", false, false}, {"batch that ignores cancellation", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        started->store(false);
        ignoreCancellation->store(c.stubborn);
        Make("counter", options);
        std::exception_ptr outcome;
        std::atomic<bool> finished{false};
        auto batch = [&]() -> Lexiwand::Platform::Task<void> {
            try {
                co_await m_translator->TranslateAsync(std::vector<QString>{QStringLiteral("hello world")}, QStringLiteral("en"),
                                                      QStringLiteral("de"), {});
            } catch (...) {
                outcome = std::current_exception();
            }
            finished = true;
        };
        auto running = batch();
        ASSERT_TRUE(WaitUntil([&] { return started->load(); }, 20000));
        const auto before = std::chrono::steady_clock::now();
        m_translator->Dispose();
        // The bound is loose on purpose of slow machines: what matters is that the 300 ms wait
        // ends and Dispose does not hang on the batch.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
        EXPECT_EQ(m_translator->IsLoaded(), c.keepsModel);
        // The batch refers to this round's locals, so it has to end before they go out of scope.
        // Even the stubborn one ends as cancelled, not with a late result.
        ASSERT_TRUE(WaitUntil([&] { return finished.load(); }, 20000));
        EXPECT_THROW(std::rethrow_exception(outcome), Lexiwand::Platform::OperationCanceled);
        // After Dispose a new call is refused at once with its own exception type, not reported as
        // a cancellation.
        EXPECT_THROW(Translate({QStringLiteral("x")}), Lexiwand::Platform::ObjectDisposed);
        m_translator.reset();
    }
}

}  // namespace
