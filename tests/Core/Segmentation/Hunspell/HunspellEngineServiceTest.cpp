/*
 * Drives asynchronous stemming, first with the real dictionaries and then with a TestFactory that
 * counts, delays or fails the engine builds. StemAsync obtains the engine for a language, waits a
 * limited time for its build and caches the stem; EngineCount and CachedCount show what the
 * service holds afterwards. Tests of slow builds follow a fixed order: set hold, start a request,
 * wait until builds reaches 1, then advance the ManualClock or dispose of the service, and release
 * the factory.
 */
#include "Core/Segmentation/Hunspell/HunspellEngineService.h"
#include "Platform/Exceptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

using namespace Lexiwand;
using namespace Lexiwand::Core::Segmentation::Hunspell;
using Lexiwand::Platform::RunSync;
using namespace std::chrono_literals;

namespace {
// Stems every word to itself in lower case.
struct LowerEngine : IStemEngine {
    // The result is never empty for the words used here, so "dogs" proves that an engine answered,
    // while an empty string means a time-out or a failed build.
    QString Stem(const QString& word) override { return word.toLower(); }
};

// A factory that counts its builds and can be held back or made to fail.
struct TestFactory {
    std::atomic<int> builds{0};
    std::atomic<bool> fail{false};
    // Guards hold alone; builds and fail are atomic because the test thread and the building
    // thread both touch them without this lock.
    std::mutex mutex;
    std::condition_variable released;
    bool hold = false;

    HunspellEngineService::EngineFactory Get() {
        // The lambda keeps a pointer to the factory, which must therefore outlive the service and
        // any running build. The tests declare the factory before the service for this reason.
        return [this](const QString&) -> std::shared_ptr<IStemEngine> {
            // Counted before the wait, so a test can see that a build has started while it is
            // still held back.
            ++builds;
            std::unique_lock lock(mutex);
            // The predicate covers spurious wake-ups as well as a Release that came before the
            // wait began.
            released.wait(lock, [this] { return !hold; });
            if (fail) throw Platform::FileNotFound(QStringLiteral("index.aff missing"));
            return std::make_shared<LowerEngine>();
        };
    }
    void Release() {
        {
            // Changing hold under the mutex keeps a builder from missing the signal between
            // testing the predicate and going to sleep.
            std::lock_guard lock(mutex);
            hold = false;
        }
        released.notify_all();
    }
};
}  // namespace

TEST(HunspellEngineService, RealDictionariesGiveTheFirstStem) {
    HunspellEngineService service;
    struct Case {
        const char* word;
        const char* tag;
        const char* stem;
    } cases[] = {
        {"walked", "en-US", "walk"}, {"Dogs", "en", "dog"},        {"книгами", "ru", "книга"},
        {"maisons", "fr", "maison"}, {"Hauses", "de-DE", "haus"}, {"casas", "es", "casa"},
        {"casas", "pt", "casar"},    {"xyzzyq", "en", ""},        {"walked", "EN", ""},
        {"走了", "zh", ""},           {"   ", "en", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(RunSync(service.StemAsync(QString::fromUtf8(c.word), QString::fromUtf8(c.tag))), QString::fromUtf8(c.stem));
    }
    // The engines are en, ru, fr, de, es and pt. Regions are dropped, so en-US shares with en and
    // de-DE uses de, while the tag's letter case matters. "casas" gives different stems in Spanish
    // and Portuguese, so cached stems must be kept apart by language.
    EXPECT_EQ(service.EngineCount(), 6) << "no engine for EN or zh";
    const int cached = service.CachedCount();
    EXPECT_EQ(RunSync(service.StemAsync(QStringLiteral("walked"), QStringLiteral("en-GB"))), QStringLiteral("walk"));
    EXPECT_EQ(service.CachedCount(), cached) << "en-GB shares the en entry";
    service.Dispose();
    EXPECT_EQ(service.EngineCount(), 0);
    EXPECT_EQ(service.CachedCount(), 0);
}

TEST(HunspellEngineService, ConcurrentCallsShareOneEngine) {
    HunspellEngineService service;
    std::vector<Platform::Task<QString>> tasks;
    // All requests are made before any is waited for, so several can arrive while the engine is
    // still being built.
    for (int i = 0; i < 32; ++i) tasks.push_back(service.StemAsync(i % 2 ? QStringLiteral("walked") : QStringLiteral("jumps"), QStringLiteral("en")));
    const auto stems = RunSync(Platform::WhenAll(std::move(tasks)));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(stems[i], i % 2 ? QStringLiteral("walk") : QStringLiteral("jump"));
    EXPECT_EQ(service.EngineCount(), 1);
}

TEST(HunspellEngineService, CacheEmptiesBeforeStoringPastItsLimit) {
    TestFactory factory;
    HunspellEngineService service(factory.Get());
    for (int i = 0; i < HunspellEngineService::kCacheLimit; ++i)
        RunSync(service.StemAsync(QStringLiteral("W%1").arg(i), QStringLiteral("en")));
    EXPECT_EQ(service.CachedCount(), HunspellEngineService::kCacheLimit);
    // The cache is full at this point. It is emptied before the new stem goes in, so the count
    // drops to 1 instead of growing to kCacheLimit + 1.
    RunSync(service.StemAsync(QStringLiteral("one more"), QStringLiteral("en")));
    EXPECT_EQ(service.CachedCount(), 1);
    // Emptying the cached stems leaves the engine in place, so no second build takes place.
    EXPECT_EQ(factory.builds.load(), 1);
}

TEST(HunspellEngineService, SlowBuildTimesOutThenServesOnceReady) {
    Platform::ManualClock clock;
    TestFactory factory;
    factory.hold = true;
    HunspellEngineService service(factory.Get(), clock);
    // The optional tells "no answer yet" from the empty answer that a time-out gives.
    std::optional<QString> first;
    // The lambda must stay alive as long as its coroutine, which reaches the captured variables
    // through the closure object; hence a named variable.
    auto request = [&]() -> Platform::Task<void> { first = co_await service.StemAsync(QStringLiteral("Dogs"), QStringLiteral("en")); };
    auto pending = request();
    ASSERT_TRUE(Testing::WaitUntil([&] { return factory.builds.load() == 1; }));
    // Moving the manual clock runs out the service's time limit without any real waiting.
    clock.Advance(15s);
    ASSERT_TRUE(Testing::WaitUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, QString());
    EXPECT_EQ(service.CachedCount(), 0) << "a time-out is not cached";
    factory.Release();
    EXPECT_EQ(RunSync(service.StemAsync(QStringLiteral("Dogs"), QStringLiteral("en"))), QStringLiteral("dogs"));
    EXPECT_EQ(factory.builds.load(), 1) << "the same build was waited for again";
}

TEST(HunspellEngineService, FailedBuildIsForgottenAndRetried) {
    TestFactory factory;
    factory.fail = true;
    HunspellEngineService service(factory.Get());
    // The factory's exception does not reach the caller, who gets an empty stem. That stem is not
    // cached either, or the second request would not return "dogs".
    EXPECT_EQ(RunSync(service.StemAsync(QStringLiteral("Dogs"), QStringLiteral("en"))), QString());
    EXPECT_EQ(service.EngineCount(), 0);
    factory.fail = false;
    EXPECT_EQ(RunSync(service.StemAsync(QStringLiteral("Dogs"), QStringLiteral("en"))), QStringLiteral("dogs"));
    EXPECT_EQ(factory.builds.load(), 2);
}

TEST(HunspellEngineService, DisposeLeavesARunningBuildAlone) {
    TestFactory factory;
    factory.hold = true;
    HunspellEngineService service(factory.Get());
    std::optional<QString> answer;
    auto request = [&]() -> Platform::Task<void> { answer = co_await service.StemAsync(QStringLiteral("Dogs"), QStringLiteral("en")); };
    auto pending = request();
    ASSERT_TRUE(Testing::WaitUntil([&] { return factory.builds.load() == 1; }));
    // Dispose comes while the build is still held, so the pending request can get its stem only if
    // the build and its waiter survive it.
    service.Dispose();
    factory.Release();
    ASSERT_TRUE(Testing::WaitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QStringLiteral("dogs"));
}

TEST(HunspellEngine, MissingFilesFailClearly) {
    try {
        HunspellEngine engine(QStringLiteral("/nonexistent/index.aff"), QStringLiteral("/nonexistent/index.dic"));
        FAIL() << "expected a failure";
    } catch (const Platform::FileNotFound& e) {
        // Both files are missing; the message has to name the .aff file.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("/nonexistent/index.aff")));
    }
}
