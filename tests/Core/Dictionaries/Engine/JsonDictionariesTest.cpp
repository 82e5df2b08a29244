// The JSON dictionaries converted from real EDRDG data by scripts/data/dictionaries_json.sh, opened
// through the engine and compared with jq.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/JmdictReader.h"
#include "Core/Dictionaries/Engine/KaikkiReader.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;

// Shared setup for tests on the converted dictionaries, which have one subfolder per dictionary
// key under `m_root`.
class JsonDictionariesTest : public ::testing::Test {
protected:
    // Skipping here also keeps the test body from running, so the tests may assume the data exists
    // once the marker file is found.
    void SetUp() override {
        m_root = QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("dictionaries-json"));
        if (!QFileInfo::exists(m_root + QStringLiteral("/.done"))) GTEST_SKIP() << "run scripts/setup first";
    }
    std::string Lookup(const IDictionaryReader& reader, const char* word) {
        const auto article = reader.GetArticle(QString::fromUtf8(word));
        return article ? ArticleHtmlRenderer::Render(*article, QStringLiteral("k")).toStdString() : "(nothing)";
    }
    QString m_root;
};

// Opens each dictionary twice through the engine and looks for a known piece of one article each
// time.
TEST_F(JsonDictionariesTest, TheEngineOpensEachFolderAndItsCache) {
    struct Case {
        const char* key;
        DictionaryFormat format;
        const char* word;
        const char* expected;  // a piece of the article
    };
    const Case cases[] = {
        {"jmdict", DictionaryFormat::Jmdict, "たべる", "<span class=\"jmdict_labels\">Ichidan verb, transitive verb</span> to eat"},
        {"kaikki", DictionaryFormat::Kaikki, "食べる", "<span class=\"kaikki_pos\">v1</span>"},
        {"kanjidic2", DictionaryFormat::Kanjidic2, "亜", "7 strokes · jōyō · former JLPT 1 · frequency 1509"},
    };
    // The engine gets the parent folder, and Open() takes the name of a subfolder as its key.
    DictionaryEngine engine(m_root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(DictionaryEngine::Detect(QDir(m_root).filePath(key)), c.format);
        // Only the second open must come from the cache. The first may do either, because a cache
        // from an earlier run can still be in the data folder.
        for (int open = 0; open < 2; ++open) {
            const auto reader = engine.Open(key);
            EXPECT_NE(Lookup(*reader, c.word).find(c.expected), std::string::npos) << Lookup(*reader, c.word);
            if (open == 1) {
                // The casts pick out the two readers whose cache use is checked; for kanjidic2
                // both give null and only the article is compared.
                if (const auto* jmdict = dynamic_cast<const JmdictReader*>(reader.get())) EXPECT_TRUE(jmdict->LoadedFromCache());
                if (const auto* kaikki = dynamic_cast<const KaikkiReader*>(reader.get())) EXPECT_TRUE(kaikki->LoadedFromCache());
            }
        }
    }
    const auto jmdict = engine.Open(QStringLiteral("jmdict"));
    EXPECT_EQ(jmdict->Info().LangTo, QStringLiteral("en"));
    EXPECT_EQ(jmdict->Info().WordCount, 471314);  // kanji and kana forms of 267,380 EDICT words
}

// Every "word" of the Kaikki file, with its count, as jq reads them.
TEST_F(JsonDictionariesTest, KaikkiWordsEqualJqs) {
    const QString source = QDir(m_root).filePath(QStringLiteral("kaikki/kaikki-edict.jsonl"));
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral(".word"), source});
    // Also returns false when jq could not be started, so a machine without it fails here and not
    // in the comparison.
    ASSERT_TRUE(jq.waitForFinished(120'000));
    ASSERT_EQ(jq.exitCode(), 0);
    std::map<QByteArray, int> expected;
    // The output ends in a newline, which makes the last piece empty, and jq prints "null" for an
    // object without a "word" key.
    for (const QByteArray& word : jq.readAllStandardOutput().split('\n'))
        if (!word.isEmpty() && word != "null") ++expected[word];
    KaikkiReader reader(QDir(m_root).filePath(QStringLiteral("kaikki")), QStringLiteral("kaikki"), {});
    std::map<QByteArray, int> ours;
    // Ids run from 0 to Count() - 1 with one id per entry, so a word that occurs in three lines
    // must be counted three times here as well.
    for (int32_t id = 0; id < reader.Index().Count(); ++id) {
        const auto bytes = reader.Index().WordBytes(id);
        ++ours[QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))];
    }
    // Comparing the sizes first gives a short hint on failure; the full comparison below is
    // wrapped in EXPECT_TRUE so that it does not print both maps.
    EXPECT_EQ(ours.size(), expected.size());
    EXPECT_TRUE(ours == expected);
}

// Building an index of real headwords (Japanese forms, English and mixed-script words) gives the
// order a plain comparison sort gives: folded headword, then id.
TEST_F(JsonDictionariesTest, BuiltIndexesOrderRealHeadwordsAsAComparisonSort) {
    DictionaryEngine engine(m_root);
    for (const char* key : {"jmdict", "kaikki"}) {
        SCOPED_TRACE(key);
        const auto reader = engine.Open(QString::fromLatin1(key));
        // Index() belongs to the concrete readers, so the type has to be found first. The
        // reference cast to KaikkiReader throws std::bad_cast for any third format, so a key added
        // to the loop needs its own branch.
        const HeadwordIndex& source = dynamic_cast<const JmdictReader*>(reader.get())
                                          ? dynamic_cast<const JmdictReader&>(*reader).Index()
                                          : dynamic_cast<const KaikkiReader&>(*reader).Index();
        // Feeds the headwords through a fresh builder, so the order tested is one built now even
        // if the reader took its own index from a cache.
        HeadwordIndex::Builder builder;
        for (int32_t id = 0; id < source.Count(); ++id) builder.Add(source.WordBytes(id));
        const HeadwordIndex built = builder.Build();

        std::vector<int32_t> expected(static_cast<size_t>(built.Count()));
        std::iota(expected.begin(), expected.end(), 0);
        // Equal folded headwords are ordered by id, for example 7 before 12. That leaves exactly
        // one valid order, so std::sort, which is not stable, can serve as the reference.
        std::sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
            const int c = HeadwordIndex::CompareFolded(built.WordBytes(a), built.WordBytes(b));
            return c != 0 ? c < 0 : a < b;
        });
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        built.WriteTo(buffer);
        std::vector<int32_t> order(expected.size());
        // The sorted ids are read from the end of the written index, as 4-byte integers in the
        // machine's own byte order: 471,314 entries would take the last 1,885,256 bytes. Anything
        // written after them in the layout would break this test.
        std::memcpy(order.data(), bytes.constData() + bytes.size() - 4 * qsizetype(order.size()), 4 * order.size());
        // Guards against a comparison that passes because the index is empty or tiny.
        ASSERT_GT(order.size(), 100'000u);
        EXPECT_TRUE(order == expected);
    }
}

}  // namespace
