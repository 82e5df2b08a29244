/*
 * Checks how dictionary folders are recognised, opened, replaced and removed by the engine, along
 * with the helpers beneath it: folder listings, progress reports, key checks, the decoded block
 * cache and the index cache on disk. The engine tests build small folders under a temporary root,
 * where a folder's name is the key passed to Open and Get. Detection depends on file names and on
 * the first bytes of some files, so many sample files are empty or hold only a marker. Readers are
 * shared with their callers, and several tests rely on one outliving its place in the engine.
 */
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/DecodedBlockCache.h"
#include "Core/Dictionaries/Engine/IndexCache.h"
#include "Core/Dictionaries/Engine/PathGuard.h"
#include "Core/Dictionaries/EngineDictionary.h"

#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using namespace Lexiwand::Testing::DictionaryFiles;
namespace Platform = Lexiwand::Platform;

class DictionaryEngineTest : public ::testing::Test {
protected:
    QString Folder(const QString& key) { return QDir(m_root.path()).filePath(key); }
    // With an empty list this still creates the folder, which gives the case of a folder that
    // exists but holds nothing.
    void Files(const QString& key, std::initializer_list<std::pair<const char*, QByteArray>> files) {
        QDir().mkpath(Folder(key));
        for (const auto& [name, bytes] : files) WriteFile(Folder(key) + u'/' + QString::fromUtf8(name), bytes);
    }
    // Writes a dictionary of one word whose files are named after "d", whatever the key. Calling
    // it again for the same key puts a new word in place of the old one, which the reopening test
    // uses.
    void StarDict(const QString& key, const char* word = "w") {
        WriteStarDict(Folder(key), QStringLiteral("d"), {{word, "meaning"}}, {"sametypesequence=m", "bookname=B"});
    }
    QTemporaryDir m_root;
};

// Many folders satisfy more than one format on purpose, so the expected value pins which probe
// wins. Changing the order of the probes, or how many candidates one of them accepts, shows up
// here.
TEST_F(DictionaryEngineTest, ProbesResolveEachFolderInTheirOrder) {
    const QByteArray gutenberg = "x\n*** START OF THE PROJECT GUTENBERG EBOOK\n";
    Files(QStringLiteral("stardict"), {{"A.IFO", ""}});
    // Two .ifo files are ambiguous for StarDict, so the folder falls through to the single .slob.
    Files(QStringLiteral("two-ifo-one-slob"), {{"a.ifo", ""}, {"b.ifo", ""}, {"c.slob", ""}});
    Files(QStringLiteral("mdict"), {{"x.mdx", ""}, {"y.dsl", ""}});
    // Files ending in _abrv or _abbrev, in either case and with or without .dz, don't count as
    // dictionaries. That leaves one candidate, whereas the next folder has two real ones and
    // matches nothing.
    Files(QStringLiteral("dsl-with-abbreviations"), {{"en.dsl.dz", ""}, {"en_abrv.dsl", ""}, {"en_ABBREV.DSL.dz", ""}});
    Files(QStringLiteral("dsl-plain-and-compressed"), {{"a.dsl", ""}, {"b.dsl.dz", ""}});
    Files(QStringLiteral("yomitan"), {{"index.json", "{}"}, {"term_bank_1.json", "[]"}});
    // An index alone is not enough: without a term bank the folder is not taken for Yomitan.
    Files(QStringLiteral("yomitan-without-banks"), {{"index.json", "{}"}, {"tag_bank_1.json", "[]"}});
    Files(QStringLiteral("kaikki"), {{"x.jsonl", ""}, {"k.json", "{\"characters\":[],\"dictDate\":1}"}});
    // These JSON formats are told apart by their keys: "languages", "characters" and "dictDate"
    // together give Kanjidic2, while "languages" and "dictDate" without "characters" give Jmdict.
    Files(QStringLiteral("kanjidic2"), {{"k.json", "{\"languages\":[],\"characters\":[],\"dictDate\":\"x\"}"}});
    Files(QStringLiteral("jmdict"), {{"j.json", "{\"version\":1,\"languages\":[\"eng\"],\"dictDate\":\"x\"}"}});
    // The 600 spaces push the keys away from the start of the file, so this pins that only its
    // beginning is searched.
    Files(QStringLiteral("late-keys"), {{"j.json", QByteArray(600, ' ') + "\"languages\" \"dictDate\""}});
    Files(QStringLiteral("cedict-and-webster"), {{"c.u8", "# CC-CEDICT\n"}, {"w.txt", gutenberg}});
    // The CEDICT marker has to be the very first bytes; a byte order mark in front of it prevents
    // the match.
    Files(QStringLiteral("cedict-with-bom"), {{"c.u8", "\xEF\xBB\xBF# CC-CEDICT\n"}});
    Files(QStringLiteral("webster-and-gcide"), {{"w.txt", gutenberg}, {"CIDE.A", ""}});
    // The marker has 34 characters, hence 68 bytes in UTF-16. They are copied in the machine's
    // byte order, which agrees with the FF FE mark on little-endian machines.
    Files(QStringLiteral("webster-utf16"), {{"w.txt", QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(
                                                                          QStringLiteral("*** START OF THE PROJECT GUTENBERG").utf16()), 68)}});
    Files(QStringLiteral("gcide"), {{"cide.a", ""}, {"lmf.xml", "<LexicalResource>"}});
    Files(QStringLiteral("wordnet"), {{"lmf.xml", "<?xml version=\"1.0\"?>\n<LexicalResource xmlns:dc=\"x\">"}});
    Files(QStringLiteral("empty"), {});

    const struct {
        const char* folder;
        std::optional<DictionaryFormat> format;
    } cases[] = {
        {"stardict", DictionaryFormat::StarDict},
        {"two-ifo-one-slob", DictionaryFormat::Slob},
        {"mdict", DictionaryFormat::MDict},
        {"dsl-with-abbreviations", DictionaryFormat::Dsl},
        {"dsl-plain-and-compressed", std::nullopt},
        {"yomitan", DictionaryFormat::Yomitan},
        {"yomitan-without-banks", std::nullopt},
        {"kaikki", DictionaryFormat::Kaikki},
        {"kanjidic2", DictionaryFormat::Kanjidic2},
        {"jmdict", DictionaryFormat::Jmdict},
        {"late-keys", std::nullopt},
        {"cedict-and-webster", DictionaryFormat::Cedict},
        {"cedict-with-bom", std::nullopt},
        {"webster-and-gcide", DictionaryFormat::Webster},
        {"webster-utf16", DictionaryFormat::Webster},
        {"gcide", DictionaryFormat::Gcide},
        {"wordnet", DictionaryFormat::WordNet},
        {"empty", std::nullopt},
        {"no-such-folder", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // A folder that doesn't exist is expected to give no format, not an exception.
        EXPECT_EQ(DictionaryEngine::Detect(Folder(QString::fromLatin1(c.folder))), c.format);
        EXPECT_EQ(DictionaryEngine::Looks(Folder(QString::fromLatin1(c.folder))), c.format.has_value());
    }
}

TEST_F(DictionaryEngineTest, OpenFailsClearly) {
    DictionaryEngine engine(m_root.path());
    Files(QStringLiteral("empty"), {});
    // The file names are enough to detect Yomitan, so the cut-off JSON fails later, when the
    // reader parses the index.
    Files(QStringLiteral("yomitan"), {{"index.json", "{\"title\":"}, {"term_bank_1.json", "[]"}});
    // Turns the outcome into one string, so the exception type and its message are compared
    // together. The temporary root differs on each run and is replaced by ROOT. An exception type
    // not listed escapes and fails the test.
    const auto failure = [&](const QString& key) -> std::string {
        try {
            engine.Open(key);
        } catch (const Platform::DirectoryNotFound& e) {
            return "DirectoryNotFound: " + QString(e.Message()).replace(m_root.path(), QStringLiteral("ROOT")).toStdString();
        } catch (const Platform::NotSupported& e) {
            return "NotSupported: " + e.Message().toStdString();
        } catch (const Platform::InvalidData& e) {
            return "InvalidData: " + QString(e.Message()).replace(m_root.path(), QStringLiteral("ROOT")).toStdString();
        } catch (const Platform::ArgumentError& e) {
            return "ArgumentError: " + e.Message().toStdString();
        }
        // Matches no expected text, so an Open that wrongly succeeds is reported as a mismatch.
        return "opened";
    };
    EXPECT_EQ(failure(QStringLiteral("missing")), "DirectoryNotFound: No dictionary folder at 'ROOT/missing'.");
    EXPECT_EQ(failure(QStringLiteral("empty")), "NotSupported: 'empty' is in no format this engine reads.");
    EXPECT_EQ(failure(QStringLiteral("yomitan")), "InvalidData: 'ROOT/yomitan/index.json' is not a Yomitan index.");
    // Each of these keys is empty, a dot name or contains a separator, so none names a folder
    // directly under the root.
    for (const char* bad : {"..", ".", "", "a/b", "../x", "a\\b"}) {
        SCOPED_TRACE(bad);
        // rfind with position 0 can only match at the start, which makes this a prefix test.
        EXPECT_EQ(failure(QString::fromLatin1(bad)).rfind("ArgumentError", 0), 0u);
    }
    // None of the failed attempts may leave a reader registered.
    EXPECT_TRUE(engine.Readers().empty());
}

TEST_F(DictionaryEngineTest, OpenRegistersReplacesAndReports) {
    StarDict(QStringLiteral("d"), "first");
    DictionaryEngine engine(m_root.path());
    std::vector<double> reports;
    const auto first = engine.Open(QStringLiteral("d"), [&](double f) { reports.push_back(f); });
    ASSERT_FALSE(reports.empty());
    // The last report is exactly 1.0, so a receiver can take it as the end.
    EXPECT_EQ(reports.back(), 1.0);
    EXPECT_EQ(engine.Get(QStringLiteral("d")), first);
    // Keys are compared with case, even where the file system would treat "d" and "D" as one
    // folder.
    EXPECT_EQ(engine.Get(QStringLiteral("D")), nullptr);
    // The name comes from the bookname line in the .ifo file, not from the key.
    EXPECT_EQ(Lexiwand::Core::Dictionaries::EngineDictionary::From(QStringLiteral("d"), first->Info()).Name, QStringLiteral("B"));

    // A reader replaced while a lookup holds it stays usable; the engine keeps only the new one.
    StarDict(QStringLiteral("d"), "second");
    // Taken after the files were rewritten but before the reopen, so this is still the reader of
    // "first".
    const auto held = engine.Get(QStringLiteral("d"));
    const auto second = engine.Open(QStringLiteral("d"));
    EXPECT_NE(second, held);
    EXPECT_EQ(engine.Readers().size(), 1u);
    EXPECT_TRUE(held->GetArticle(u"first"));
    EXPECT_TRUE(second->GetArticle(u"second"));

    // A failing reopen leaves the open reader in place.
    QFile::remove(Folder(QStringLiteral("d")) + QStringLiteral("/d.dict"));
    // The .ifo file is still there, so the folder is recognised as StarDict and opening fails on
    // the missing .dict.
    EXPECT_THROW(engine.Open(QStringLiteral("d")), Platform::FileNotFound);
    EXPECT_EQ(engine.Get(QStringLiteral("d")), second);

    // Remove hands back the reader it drops. It goes on answering below, although its .dict file
    // has already been deleted.
    EXPECT_EQ(engine.Remove(QStringLiteral("d")), second);
    EXPECT_EQ(engine.Get(QStringLiteral("d")), nullptr);
    EXPECT_TRUE(second->GetArticle(u"second"));
}

TEST_F(DictionaryEngineTest, LookupsRunWhileTheReaderIsReplacedOnAnotherThread) {
    StarDict(QStringLiteral("d"), "w");
    DictionaryEngine engine(m_root.path());
    engine.Open(QStringLiteral("d"));
    std::atomic<bool> stop = false;
    std::atomic<int> lookups = 0, misses = 0;
    // Each pass takes its own reference to the reader, so a replacement between Get and GetArticle
    // must not disturb the lookup. A null reader counts as a miss as well: the key may not vanish,
    // even briefly, while it is replaced.
    std::thread reader([&] {
        while (!stop) {
            const auto r = engine.Get(QStringLiteral("d"));
            if (!r || !r->GetArticle(u"w")) ++misses;
            ++lookups;
        }
    });
    // The reopens might finish before the other thread has got going, hence the wait for 100
    // lookups before it is told to stop.
    for (int i = 0; i < 30; ++i) engine.Open(QStringLiteral("d"));
    while (lookups < 100) std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(misses, 0);
    // Only after the join, since a lookup running after Dispose would find no reader and count as
    // a miss.
    engine.Dispose();
    EXPECT_TRUE(engine.Readers().empty());
}

TEST(FolderListingTest, MatchesNamesCaseInsensitivelyAndListsOnlyFiles) {
    // Only * and ? are special, and brackets stand for themselves. A * may match nothing, a ?
    // needs exactly one character, and case is ignored beyond ASCII too. "*a*a*a*" needs three
    // letters, so "aa" fails.
    const struct {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"A.IFO", "*.ifo", true},         {"a.ifo.bak", "*.ifo", false},   {"x.dict.dz", "*.dict.dz", true},
        {"a[1].idx", "a[1].idx", true},   {"a1.idx", "a[1].idx", false},   {"abc", "a?c", true},
        {"ac", "a?c", false},             {"ÉTÉ.DSL", "été.dsl", true},    {"aaa", "*a*a*a*", true},
        {"aa", "*a*a*a*", false},         {"term_bank_1.json", "*", true}, {"", "*", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
        EXPECT_EQ(FolderListing::Matches(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.matches);
    }

    QTemporaryDir dir;
    for (const char* name : {"one.IFO", ".hidden.ifo", "x.dict"}) WriteFile(dir.filePath(QString::fromLatin1(name)), "");
    QDir(dir.path()).mkdir(QStringLiteral("folder.ifo"));
    const FolderListing listing(dir.path());
    // The two are one.IFO and the hidden file; the directory folder.ifo is left out despite its
    // name.
    EXPECT_EQ(listing.Matching(u"*.ifo").size(), 2);
    // Single gives an empty path when several files match, so an ambiguous folder looks the same
    // as one without a match.
    EXPECT_TRUE(listing.Single(u"*.ifo").isEmpty());
    EXPECT_EQ(listing.Single(u"*.DICT"), dir.filePath(QStringLiteral("x.dict")));
    // The result carries the name as it is spelled on disk, not as it was asked for.
    EXPECT_EQ(listing.Named(u"ONE.ifo"), QStringList{dir.filePath(QStringLiteral("one.IFO"))});
    // A snapshot: later files are not seen, and a missing folder lists nothing.
    WriteFile(dir.filePath(QStringLiteral("later.dict")), "");
    EXPECT_EQ(listing.Matching(u"*.dict").size(), 1);
    EXPECT_TRUE(FolderListing(dir.filePath(QStringLiteral("none"))).Matching(u"*").isEmpty());
}

TEST(ScanProgressTest, ReportsOnlyWholePercentChanges) {
    std::vector<double> seen;
    const ProgressCallback receiver = [&](double f) { seen.push_back(f); };
    // A total of 0 allows no percentage, so nothing is reported and no division by zero occurs.
    ScanProgress none(receiver, 0);
    none.Report(5);
    EXPECT_TRUE(seen.empty());
    ScanProgress scan(receiver, 1000);
    // Of 1000, position 5 is still 0 percent and stays silent, 10 gives 0.01, and the second 10
    // changes nothing. 2000 is held at 1.0 and -3 at 0.0; going backwards is a change and is
    // reported.
    for (int64_t p : {0, 5, 10, 10, 2000, -3}) scan.Report(p);
    EXPECT_EQ(seen, (std::vector<double>{0.0, 0.01, 1.0, 0.0}));
    // Without a receiver, Report has to do nothing instead of calling an empty callback.
    ScanProgress silent({}, 10);
    silent.Report(5);
}

TEST(PathGuardTest, SingleSegments) {
    for (const char* ok : {"en-ru", "a b", "...x", "ü"}) EXPECT_TRUE(PathGuard::IsSingleSegment(QString::fromUtf8(ok))) << ok;
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) EXPECT_FALSE(PathGuard::IsSingleSegment(QString::fromUtf8(bad))) << bad;
    // A null character needs its own check, because in the list above it would end the C string
    // and test the empty name again.
    EXPECT_FALSE(PathGuard::IsSingleSegment(QString(QChar(0))));
}

TEST(DecodedBlockCacheTest, KeepsTheMostRecentlyUsedBlocks) {
    DecodedBlockCache<int> cache;
    std::vector<int64_t> decoded;
    // The callback runs only on a miss, so decoded lists the real decodes in order, while the
    // returned value shows that the right block came back.
    const auto get = [&](int64_t index) {
        return cache.Get(index, [&] {
            decoded.push_back(index);
            return int(index) * 10;
        });
    };
    const auto capacity = static_cast<int64_t>(DecodedBlockCache<int>::kCapacity);
    for (int64_t i = 0; i < capacity; ++i) EXPECT_EQ(get(i), i * 10);
    EXPECT_EQ(get(0), 0);  // cached, and now the most recent
    EXPECT_EQ(get(capacity), capacity * 10);  // evicts block 1, the least recently used
    EXPECT_EQ(get(0), 0);
    EXPECT_EQ(get(1), 10);  // decoded again
    // One decode for each block that filled the cache, one for the block after them, and one for
    // block 1 when it returned.
    EXPECT_EQ(decoded.size(), size_t(capacity) + 2);
    EXPECT_EQ(decoded.back(), 1);

    // A failed decode caches nothing: the next request decodes again.
    EXPECT_THROW(cache.Get(99, []() -> int { throw Platform::InvalidData(QStringLiteral("damaged")); }), Platform::InvalidData);
    // Had the failure been cached, this would throw or give something other than 99 * 10.
    EXPECT_EQ(get(99), 990);
    EXPECT_EQ(decoded.back(), 99);
}

TEST(IndexCacheTest, WritesAtomicallyAndChecksTheHeader) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.zxidx"));
    ASSERT_TRUE(IndexCache::Write(path, "TEST", [](QIODevice& d) { IndexCache::WriteInt64(d, 42); }));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.zxidx")});  // no temporary left
    {
        // The scope closes this reader before the same path is written again below.
        auto in = IndexCache::OpenForReading(path, "TEST");
        ASSERT_TRUE(in);
        EXPECT_EQ(IndexCache::ReadInt64(*in), 42);
        // The body wrote a single 64-bit number, so nothing is left to read. Running out of data
        // throws instead of yielding a zero.
        EXPECT_THROW(IndexCache::ReadInt32(*in), Platform::EndOfStream);
    }
    // A wrong tag gives the same empty result as a missing file, so a caller can treat both as
    // having no cache.
    EXPECT_FALSE(IndexCache::OpenForReading(path, "ELSE"));
    EXPECT_FALSE(IndexCache::OpenForReading(dir.filePath(QStringLiteral("none")), "TEST"));

    // A failing body leaves the earlier cache as it was.
    EXPECT_FALSE(IndexCache::Write(path, "TEST", [](QIODevice&) { throw Platform::IoError(QStringLiteral("disk full")); }));
    // Write turned the exception from its body into false, and the old value 42 must still be
    // readable.
    auto in = IndexCache::OpenForReading(path, "TEST");
    ASSERT_TRUE(in);
    EXPECT_EQ(IndexCache::ReadInt64(*in), 42);
    // Missing parent folders are not created; the write just reports failure.
    EXPECT_FALSE(IndexCache::Write(dir.filePath(QStringLiteral("no/such/folder/c")), "TEST", [](QIODevice&) {}));
}
}  // namespace
