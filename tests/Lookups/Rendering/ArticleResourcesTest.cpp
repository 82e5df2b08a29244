/*
 * Checks the caching and the address building between an article's pages and the source of their
 * files. The fixture joins a clock moved by hand, a memory cache on that clock and a source that
 * answers from a table; Get blocks until the asynchronous answer is there, and the source's read
 * counts then tell a cached answer from a fresh one. Tests that need a source to behave
 * differently declare a small one of their own over the same cache.
 */
#include "Lookups/Rendering/ArticleResources.h"

#include "Core/Dictionaries/Engine/ArticleHosts.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QUrl>
#include <QThreadPool>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace Lexiwand::Lookups::Rendering {
namespace {

using Core::Dictionaries::Engine::DictionaryResource;
namespace Hosts = Core::Dictionaries::Engine::ArticleHosts;
using namespace std::chrono_literals;

// Answers from a fixed table and counts what it was asked, and on which thread.
class TableSource : public IArticleResourceSource {
public:
    // Called from worker threads while the test thread waits, so the counters are written under
    // the lock.
    std::optional<DictionaryResource> GetResource(const QString& identifier, const QString& url) const override {
        std::lock_guard lock(m_mutex);
        // Counted before the table is searched, so that requests for missing files show up too.
        ++reads[url];
        lastIdentifier = identifier;
        readOnMainThread = QThread::currentThread() == qApp->thread();
        const auto it = table.find(url);
        if (it == table.end()) return std::nullopt;
        return it->second;
    }
    int Reads(const QString& url) const {
        std::lock_guard lock(m_mutex);
        // An address that was never asked for gives 0; the lookup adds it, which is possible here
        // because the map is mutable.
        return reads[url];
    }
    // Filled by the tests before they ask, outside the lock.
    std::map<QString, DictionaryResource> table;
    mutable std::map<QString, int> reads;
    mutable QString lastIdentifier;
    mutable std::atomic<bool> readOnMainThread{false};

private:
    mutable std::mutex m_mutex;
};

class ArticleResourcesTest : public ::testing::Test {
protected:
    // The order matters: the cache refers to the clock, and the resources refer to the cache.
    Platform::ManualClock clock;
    Platform::MemoryCache cache{clock};
    std::shared_ptr<TableSource> source = std::make_shared<TableSource>();
    ArticleResources resources{"dict", source, cache};

    ArticleResources::Resource Get(const QString& url) { return Platform::RunSync(resources.GetAsync(url)); }
};

TEST_F(ArticleResourcesTest, KeepsAnswersForFifteenMinutesOffTheUiThread) {
    const QString url = "lexiwand://file/dict/a.png";
    source->table[url] = {QByteArray("PNG"), "image/png"};
    EXPECT_EQ(Get(url).Data, "PNG");
    EXPECT_FALSE(source->readOnMainThread);
    EXPECT_EQ(source->lastIdentifier, "dict");
    // 14:59 is still inside the fifteen minutes. Two seconds later, at 15:01, the source is read
    // again, so the hit in between did not extend the entry's life.
    clock.Advance(14min + 59s);
    const auto cached = Get(url);
    EXPECT_EQ(cached.Data, "PNG");
    EXPECT_EQ(cached.Type, "image/png");
    EXPECT_EQ(source->Reads(url), 1);
    clock.Advance(2s);
    EXPECT_EQ(Get(url).Data, "PNG");
    EXPECT_EQ(source->Reads(url), 2);
}

TEST_F(ArticleResourcesTest, MissingPartialAndLargeAnswersAreAskedForAgain) {
    const QString partial = "lexiwand://file/dict/untyped";
    const QString large = "lexiwand://video/dict/clip.mp4";
    const QString exact = "lexiwand://file/dict/eight.bin";
    source->table[partial] = {QByteArray("bytes"), QString()};
    source->table[large] = {QByteArray(9 * 1024 * 1024, 'v'), "video/mp4"};
    // Exactly the limit is still kept; the 9 MiB clip above is over it.
    source->table[exact] = {QByteArray(ArticleResources::kMaxCachedBytes, 'e'), "application/octet-stream"};
    // Two rounds: what is cached is read once, the rest twice.
    for (int i = 0; i < 2; ++i) {
        // A missing file comes back as null data, not as an exception.
        EXPECT_TRUE(Get("lexiwand://file/dict/missing.png").Data.isNull());
        const auto untyped = Get(partial);
        EXPECT_EQ(untyped.Data, "bytes");
        EXPECT_TRUE(untyped.Type.isEmpty());
        EXPECT_EQ(Get(large).Data.size(), 9 * 1024 * 1024);
        EXPECT_EQ(Get(exact).Data.size(), ArticleResources::kMaxCachedBytes);
    }
    EXPECT_EQ(source->Reads("lexiwand://file/dict/missing.png"), 2);
    EXPECT_EQ(source->Reads(partial), 2);
    EXPECT_EQ(source->Reads(large), 2);
    EXPECT_EQ(source->Reads(exact), 1);
}

TEST_F(ArticleResourcesTest, FileAddressesSurviveTheEnginesUnescaping) {
    ArticleResources spaced("my dict", source, cache);
    const QString url = spaced.FileUrl(Hosts::Base(Hosts::kAudioHost), "snd/a b%25#1é.wav");
    // Space becomes %20, # becomes %23 and é its two UTF-8 bytes. The percent sign is escaped as
    // well, so the literal "%25" in the name turns into "%2525" and one decoding gives back the
    // name as it was.
    EXPECT_EQ(url, "lexiwand://audio/my%20dict/snd/a%20b%2525%231%C3%A9.wav");
    EXPECT_EQ(QUrl::fromPercentEncoding(url.toUtf8()), "lexiwand://audio/my dict/snd/a b%25#1é.wav");
    source->table[url] = {QByteArray("RIFF"), "audio/wav"};
    // Found only if FileAsync builds the very address that FileUrl returned, since the table has
    // no other key.
    EXPECT_EQ(Platform::RunSync(spaced.FileAsync(Hosts::Base(Hosts::kAudioHost), "snd/a b%25#1é.wav")), "RIFF");
}

TEST_F(ArticleResourcesTest, AnswersAreKeptPerDictionaryWhateverTheUrlNames) {
    // Each dictionary answers with its own bytes for the same address.
    struct PerDictionary : IArticleResourceSource {
        std::optional<DictionaryResource> GetResource(const QString& identifier, const QString&) const override {
            return DictionaryResource{identifier.toUtf8(), "audio/wav"};
        }
    };
    const auto source = std::make_shared<PerDictionary>();
    ArticleResources hostile("hostile", source, cache);
    ArticleResources other("other", source, cache);
    // A page of "hostile" names a sound of "other" first: what it gets must not become other's.
    const QString url = "lexiwand://audio/other/s.wav";
    EXPECT_EQ(Platform::RunSync(hostile.GetAsync(url)).Data, "hostile");
    // The same address has just been answered for "hostile"; a cache keyed by address alone would
    // return those bytes here.
    EXPECT_EQ(Platform::RunSync(other.GetAsync(url)).Data, "other");
    EXPECT_EQ(Platform::RunSync(other.GetAsync("lexiwand://file/other/s.wav")).Data, "other");
    // The dictionary is the first part of the path, decoded: four escaped bytes make two Cyrillic
    // letters.
    EXPECT_EQ(ArticleResources::DictionaryOf(QUrl("lexiwand://file/%D1%81%D0%BB/a%20b.png")), QString::fromUtf8("сл"));
}

TEST_F(ArticleResourcesTest, EngineFailuresReachTheCaller) {
    struct Failing : IArticleResourceSource {
        std::optional<DictionaryResource> GetResource(const QString&, const QString&) const override {
            throw Platform::IoError("disk gone");
        }
    };
    ArticleResources failing("dict", std::make_shared<Failing>(), cache);
    // The exception is thrown on the worker side and has to travel through the task to the waiting
    // caller.
    EXPECT_THROW(Platform::RunSync(failing.GetAsync("lexiwand://file/dict/a.png")), Platform::IoError);
    // A failure leaves nothing behind in the cache.
    EXPECT_EQ(cache.Count(), 0u);
}

TEST_F(ArticleResourcesTest, WorksFromPoolAndPlainThreads) {
    const QString url = "lexiwand://file/dict/a.png";
    source->table[url] = {QByteArray("PNG"), "image/png"};
    std::atomic<int> good{0};
    // Neither thread that runs this has a Qt event loop of its own, so waiting for the answer must
    // work without one.
    auto fetch = [&] {
        if (Platform::RunSync(resources.FileAsync(Hosts::Base(Hosts::kFileHost), "a.png")) == "PNG") ++good;
    };
    std::thread plain(fetch);
    plain.join();
    QThreadPool::globalInstance()->start(fetch);
    // The lambda holds locals by reference, so the pool has to finish before they go out of scope.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(good, 2);
}

TEST(ArticleResourcesStreamTest, StreamsStartAtTheBeginning) {
    // No data still gives a usable stream of size 0, not a null pointer.
    const auto empty = ArticleResources::Stream({});
    EXPECT_EQ(empty->size(), 0);
    EXPECT_EQ(empty->pos(), 0);
    const auto bytes = ArticleResources::Stream("abc");
    EXPECT_EQ(bytes->readAll(), "abc");
}

}  // namespace
}  // namespace Lexiwand::Lookups::Rendering
