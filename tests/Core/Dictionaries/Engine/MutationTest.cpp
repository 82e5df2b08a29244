// Damaged copies of real dictionaries: truncations at many lengths and flipped bytes in headers,
// index tables and compressed chunks. Each open and lookup must end in an error or a result,
// never a crash, a hang or an unbounded allocation. The mutations are deterministic and their
// number bounded, so the test stays quick.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/CedictReader.h"
#include "Core/Dictionaries/Engine/DslReader.h"
#include "Core/Dictionaries/Engine/GcideReader.h"
#include "Core/Dictionaries/Engine/MdictReader.h"
#include "Core/Dictionaries/Engine/SlobReader.h"
#include "Core/Dictionaries/Engine/WordNetReader.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/JmdictReader.h"
#include "Core/Dictionaries/Engine/KaikkiReader.h"
#include "Core/Dictionaries/Engine/Kanjidic2Reader.h"
#include "Core/Dictionaries/Engine/StarDictReader.h"
#include "Core/Dictionaries/Engine/YomitanReader.h"

#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sys/resource.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using namespace Lexiwand::Testing::DictionaryFiles;

struct Mutation {
    std::string name;
    QByteArray bytes;
};

// Truncations at fixed and proportional lengths, then byte flips in the first bytes (headers), at
// spread positions (tables, chunks) and at the end (trailers).
// `truncations` of the eleven lengths are used, spread over the list.
std::vector<Mutation> Mutations(const QByteArray& original, int truncations, int flips, unsigned seed) {
    std::vector<Mutation> out;
    const qsizetype n = original.size();
    const qsizetype lengths[] = {0, 1, 2, 9, 11, 13, 40, n / 7, n / 2, n - 5, n - 1};
    for (int i = 0; i < truncations; ++i) {
        const qsizetype length = lengths[i * 11 / truncations];
        if (length >= 0 && length < n) out.push_back({"truncated to " + std::to_string(length), original.left(length)});
    }
    std::mt19937 random(seed);
    for (int i = 0; i < flips; ++i) {
        qsizetype at;
        if (i % 3 == 0) at = static_cast<qsizetype>(random() % std::min<qsizetype>(n, 64));
        else if (i % 3 == 1) at = static_cast<qsizetype>(random() % n);
        else at = n - 1 - static_cast<qsizetype>(random() % std::min<qsizetype>(n, 8));
        QByteArray bytes = original;
        bytes[at] = static_cast<char>(bytes[at] ^ static_cast<char>(1 + random() % 255));
        out.push_back({"byte " + std::to_string(at) + " flipped", bytes});
    }
    return out;
}

int64_t PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

const HeadwordIndex* IndexOf(const IDictionaryReader& reader) {
    if (const auto* stardict = dynamic_cast<const StarDictReader*>(&reader)) return &stardict->Index();
    if (const auto* cedict = dynamic_cast<const CedictReader*>(&reader)) return &cedict->Index();
    if (const auto* gcide = dynamic_cast<const GcideReader*>(&reader)) return &gcide->Index();
    if (const auto* dsl = dynamic_cast<const DslReader*>(&reader)) return &dsl->Index();
    if (const auto* jmdict = dynamic_cast<const JmdictReader*>(&reader)) return &jmdict->Index();
    if (const auto* kanjidic = dynamic_cast<const Kanjidic2Reader*>(&reader)) return &kanjidic->Index();
    if (const auto* kaikki = dynamic_cast<const KaikkiReader*>(&reader)) return &kaikki->Index();
    if (const auto* mdict = dynamic_cast<const MdictReader*>(&reader)) return &mdict->Index();
    if (const auto* slob = dynamic_cast<const SlobReader*>(&reader)) return &slob->Index();
    if (const auto* wordnet = dynamic_cast<const WordNetReader*>(&reader)) return &wordnet->Tables().LemmaIndex;
    if (const auto* yomitan = dynamic_cast<const YomitanReader*>(&reader)) return &yomitan->Index();
    return nullptr;
}

class MutationTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("dictionaries"));
        if (!QFileInfo::exists(m_root + QStringLiteral("/.done"))) GTEST_SKIP() << "run scripts/setup first";
    }

    // Copies the dictionary `key` into a scratch folder once per mutation of each of `files` (the
    // other files linked), and opens and queries every copy.
    void Run(const QString& key, const QStringList& files, const QStringList& words, int truncations, int flips,
             const QString& root = {}) {
        const QDir source(QDir(root.isEmpty() ? m_root : root).filePath(key));
        for (const QString& name : files) {
            const QByteArray original = ReadFile(source.filePath(name));
            ASSERT_FALSE(original.isEmpty()) << name.toStdString();
            for (const Mutation& m : Mutations(original, truncations, flips, qHash(name))) {
                SCOPED_TRACE(name.toStdString() + ": " + m.name);
                QTemporaryDir scratch;
                const QDir copy(scratch.filePath(key));
                QDir().mkpath(copy.path());
                for (const QString& other : source.entryList(QDir::Files)) {
                    // Index caches left by other tests are not taken along: each case builds.
                    if (other == name || other.endsWith(QLatin1String(".zxidx"))) continue;
                    ASSERT_TRUE(QFile::link(source.filePath(other), copy.filePath(other)));
                }
                WriteFile(copy.filePath(name), m.bytes);
                OpenAndQuery(scratch.path(), key, words);
                ++m_cases;
            }
        }
    }

    void OpenAndQuery(const QString& root, const QString& key, const QStringList& words) {
        DictionaryEngine engine(root);
        try {
            const auto reader = engine.Open(key);
            for (const QString& word : words) {
                try {
                    if (const auto article = reader->GetArticle(word)) ArticleHtmlRenderer::Render(*article, key);
                } catch (const Lexiwand::Platform::Exception&) {
                    ++m_failedLookups;
                }
            }
            EXPECT_FALSE(reader->GetResource(QStringLiteral("../") + key + QStringLiteral("/x")));
            try {
                reader->GetResource(QStringLiteral("img/1.png"));  // the MDict resource file's records
            } catch (const Lexiwand::Platform::Exception&) {
                ++m_failedLookups;
            }
            // Whatever the damage, an opened dictionary finds its own first headword (or reports
            // damaged entry data as an error).
            if (const HeadwordIndex* index = IndexOf(*reader); index && index->Count() > 0) {
                const QString first = index->Word(0);
                try {
                    EXPECT_TRUE(reader->GetArticle(first)) << "first headword not found: " << first.toStdString();
                } catch (const Lexiwand::Platform::Exception&) {
                    ++m_failedLookups;
                }
            }
            ++m_opened;
        } catch (const Lexiwand::Platform::Exception&) {
            ++m_failedOpens;
        }
    }

    QString m_root;
    int m_cases = 0, m_opened = 0, m_failedOpens = 0, m_failedLookups = 0;
};

TEST_F(MutationTest, DamagedDictionariesFailCleanly) {
    const int64_t peakBefore = PeakRssKiB();
    // The large dictionaries take a few hundred milliseconds per open, so they get fewer cases.
    const QStringList czechWords{QStringLiteral("abaka"), QStringLiteral("a capella"), QStringLiteral("zoologie"),
                                 QStringLiteral("x")};
    const QStringList chineseWords{QStringLiteral("中国"), QStringLiteral("中國"), QStringLiteral("好")};
    Run(QStringLiteral("czech"), {QStringLiteral("czech-cizi.ifo"), QStringLiteral("czech-cizi.idx"), QStringLiteral("czech-cizi.dict.dz")},
        czechWords, 11, 24);
    Run(QStringLiteral("czech-xdxf"), {QStringLiteral("czech-xdxf.dict.dz")}, czechWords, 6, 18);
    Run(QStringLiteral("cedict-stardict"), {QStringLiteral("cedict.syn")}, chineseWords, 4, 3);
    Run(QStringLiteral("cedict"), {QStringLiteral("cedict_ts.u8")}, chineseWords, 4, 3);
    Run(QStringLiteral("gcide"), {QStringLiteral("CIDE.Q")}, {QStringLiteral("quack"), QStringLiteral("Q"), QStringLiteral("a")},
        8, 16, QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("shared")));
    // WordNet opens in about a second, so its compressed file gets few cases; the abbreviation
    // file is damaged beside a slice of it.
    const QString dsl = QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("dsl"));
    if (QFileInfo::exists(dsl + QStringLiteral("/.done"))) {
        const QStringList englishWords{QStringLiteral("cat"), QStringLiteral("abandon"), QStringLiteral("zebra")};
        Run(QStringLiteral("wordnet"), {QStringLiteral("goldendict-wordnet.dsl.dz")}, englishWords, 3, 4, dsl);
        Run(QStringLiteral("slice-utf8"), {QStringLiteral("slice_abrv.dsl")}, englishWords, 4, 8, dsl);
        Run(QStringLiteral("slice-utf16le"), {QStringLiteral("slice.dsl")}, englishWords, 4, 8, dsl);
    }
    // The JSON formats: the small kanjidic2 source itself, and the caches of the large ones (each
    // damaged cache is rebuilt from the real source, a second or two each).
    const QString json = QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("dictionaries-json"));
    if (QFileInfo::exists(json + QStringLiteral("/.done"))) {
        for (const QString& key : {QStringLiteral("jmdict"), QStringLiteral("kaikki")})
            DictionaryEngine(json).Open(key);  // makes sure the cache exists
        const QStringList japanese{QStringLiteral("亜"), QStringLiteral("たべる"), QStringLiteral("食べる")};
        Run(QStringLiteral("kanjidic2"), {QStringLiteral("kanjidic2-en.json")}, japanese, 4, 6, json);
        Run(QStringLiteral("jmdict"), {QStringLiteral("jmdict-eng-edict.json.zxidx")}, japanese, 3, 3, json);
        Run(QStringLiteral("kaikki"), {QStringLiteral("kaikki-edict.jsonl.zxidx")}, japanese, 3, 3, json);
    }
    // WordNet in WN-LMF: the small real files themselves, and the cache of the converted WordNet 3.0
    // (each damaged cache is rebuilt from the 67 MB source, about a second each).
    const QStringList wordnetWords{QStringLiteral("information"), QStringLiteral("información"), QStringLiteral("dog")};
    if (QFileInfo::exists(QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("shared/wordnet-lmf/mini-lmf-1.0.xml"))))
        Run(QStringLiteral("wordnet-lmf"), {QStringLiteral("mini-lmf-1.0.xml")}, wordnetWords, 8, 16,
            QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("shared")));
    const QString wordnet = QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("wordnet"));
    if (QFileInfo::exists(wordnet + QStringLiteral("/.done"))) {
        DictionaryEngine(wordnet).Open(QStringLiteral("wn30"));  // makes sure the cache exists
        Run(QStringLiteral("wn30"), {QStringLiteral("wn30.xml.zxidx")}, wordnetWords, 3, 3, wordnet);
    }
    // MDict: writemdict's scrambled and UTF-16 files, with a resource file of our own beside them.
    QTemporaryDir mdictRoot;
    const QString sharedMdict = Lexiwand::Testing::SharedTestDataPath(QStringLiteral("mdict"));
    std::vector<MdictEntry> resources;
    for (int i = 0; i < 40; ++i) {
        const QString path = QStringLiteral("\\img\\%1.png").arg(i);
        resources.push_back({QByteArray(reinterpret_cast<const char*>(path.utf16()), path.size() * 2), SampleData(300, unsigned(i))});
    }
    MdictOptions utf16;
    utf16.utf16 = true;
    for (const QString& name : {QStringLiteral("testencrypt"), QStringLiteral("testutf16")}) {
        QDir(mdictRoot.path()).mkpath(name);
        WriteFile(mdictRoot.filePath(name + u'/' + name + QStringLiteral(".mdx")), ReadFile(sharedMdict + u'/' + name + QStringLiteral(".mdx")));
        WriteFile(mdictRoot.filePath(name + QStringLiteral("/res.mdd")), Mdict(resources, utf16));
    }
    const QStringList greek{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};
    Run(QStringLiteral("testencrypt"), {QStringLiteral("testencrypt.mdx")}, greek, 11, 60, mdictRoot.path());
    Run(QStringLiteral("testutf16"), {QStringLiteral("testutf16.mdx"), QStringLiteral("res.mdd")}, greek, 11, 60, mdictRoot.path());
    // Slob: pyglossary's writer, zlib and lzma2 bins.
    const QString slobRoot = QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("dictionaries-slob"));
    if (QFileInfo::exists(slobRoot + QStringLiteral("/.done"))) {
        const QStringList czechSlobWords{QStringLiteral("540"), QStringLiteral("abaka"), QStringLiteral("zoologie")};
        Run(QStringLiteral("czech-zlib"), {QStringLiteral("czech.slob")}, czechSlobWords, 11, 30, slobRoot);
        Run(QStringLiteral("czech-lzma2"), {QStringLiteral("czech.slob")}, czechSlobWords, 6, 20, slobRoot);
    }
    // Yomitan: Yomitan's own test dictionary, its largest bank (one structured-content row), its
    // meta bank and the index cache (copied out of the read-only shared folder, opened once so that
    // the cache exists).
    const QString sharedYomitan = QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("shared/yomitan/valid-dictionary1"));
    if (QFileInfo::exists(sharedYomitan)) {
        QTemporaryDir yomitanRoot;
        const QString folder = yomitanRoot.filePath(QStringLiteral("valid-dictionary1"));
        QDir().mkpath(folder);
        for (const QString& name : QDir(sharedYomitan).entryList(QDir::Files))
            if (!name.endsWith(QLatin1String(".zxidx"))) WriteFile(folder + u'/' + name, ReadFile(sharedYomitan + u'/' + name));
        DictionaryEngine(yomitanRoot.path()).Open(QStringLiteral("valid-dictionary1"));
        const QStringList words{QStringLiteral("発条"), QStringLiteral("打"), QStringLiteral("内容"), QStringLiteral("ばね")};
        Run(QStringLiteral("valid-dictionary1"), {QStringLiteral("term_bank_2.json"), QStringLiteral("term_meta_bank_1.json")}, words, 6, 30,
            yomitanRoot.path());
        Run(QStringLiteral("valid-dictionary1"), {QStringLiteral("yomitan.zxidx")}, words, 11, 40, yomitanRoot.path());
    }
    // Damage both opened (and answered, checked above) and refused, and damaged lengths did not
    // make us allocate wildly.
    EXPECT_GT(m_opened, 0);
    EXPECT_GT(m_failedOpens, 0);
    EXPECT_LT(PeakRssKiB() - peakBefore, 1'000'000) << "peak resident memory grew by more than 1 GB";
    std::printf("%d mutations: %d opened (%d failed lookups), %d refused\n", m_cases, m_opened, m_failedLookups, m_failedOpens);
}
}  // namespace
