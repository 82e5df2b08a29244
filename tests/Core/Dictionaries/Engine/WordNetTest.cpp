// WordNet in WN-LMF: the byte scan, the index cache and the articles, on small files written here
// and on the real mini files of WN-LMF 1.0–1.4.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/WordNetReader.h"
#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using Lexiwand::Testing::DictionaryFiles::ReadFile;
using Lexiwand::Testing::DictionaryFiles::WriteFile;

// Shared by several tests, which lean on its counts: seven entries with seven different lemmas,
// and a single closing Lexicon tag that two tests replace to slip in more entries. The shapes are
// chosen too: two entries share ss-dog, ss-canine has dog among its members, hot points at a sense
// rather than a synset, cold has a part of speech no one defines, and broken uses an entity that
// nothing declares.
const char* const kWordNet = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE LexicalResource SYSTEM "http://globalwordnet.github.io/schemas/WN-LMF-1.1.dtd">
<LexicalResource xmlns:dc="https://globalwordnet.github.io/schemas/dc/">
  <Lexicon id="t" label="Open Wordnet" language="en" version="2024" url="https://example.com/t">
    <LexicalEntry id="e-dog">
      <Lemma writtenForm="dog" partOfSpeech="n"><Pronunciation variety="GB">/dɒɡ/</Pronunciation><Pronunciation>/dɔɡ/</Pronunciation></Lemma>
      <Form writtenForm="dogs"/>
      <Sense id="s-dog-1" synset="ss-dog"/>
    </LexicalEntry>
    <LexicalEntry id="e-domestic-dog">
      <Lemma writtenForm="domestic dog" partOfSpeech="n"/>
      <Sense id="s-dd-1" synset="ss-dog"/>
    </LexicalEntry>
    <LexicalEntry id="e-canine">
      <Lemma writtenForm="canine" partOfSpeech="n"/>
      <Sense id="s-canine-1" synset="ss-canine"/>
    </LexicalEntry>
    <LexicalEntry id="e-bank">
      <Lemma writtenForm="bank" partOfSpeech="n"/>
      <Sense id="s-bank-1" synset="ss-river"/>
      <Sense id="s-bank-2" synset="ss-money"/>
    </LexicalEntry>
    <LexicalEntry id="e-hot">
      <Lemma writtenForm="hot" partOfSpeech="s"/>
      <Sense id="s-hot-1" synset="ss-hot"><SenseRelation relType="antonym" target="s-cold-1" dc:source="x"/></Sense>
    </LexicalEntry>
    <LexicalEntry id="e-cold">
      <Lemma writtenForm="cold" partOfSpeech="zz"/>
      <Sense id="s-cold-1" synset="ss-cold"/>
    </LexicalEntry>
    <LexicalEntry id="e-dtd">
      <Lemma writtenForm="broken" partOfSpeech="n"/>
      <Sense id="s-broken" synset="ss-cold">&undeclared;</Sense>
    </LexicalEntry>
    <Synset id="ss-dog" members="e-dog e-domestic-dog" partOfSpeech="n">
      <Definition>a member of the genus Canis</Definition>
      <Example>the dog barked</Example>
      <SynsetRelation relType="hypernym" target="ss-canine"/>
    </Synset>
    <Synset id="ss-canine" members="e-canine e-dog"><Definition>a carnivore</Definition></Synset>
    <Synset id="ss-river" members="e-bank"><Definition>sloping land</Definition><Example>by the bank</Example></Synset>
    <Synset id="ss-money" members="e-bank"><Definition>a financial institution</Definition></Synset>
    <Synset id="ss-hot" members="e-hot"><Definition>high in temperature</Definition></Synset>
    <Synset id="ss-cold" members="e-cold"><Definition>low in temperature</Definition></Synset>
  </Lexicon>
</LexicalResource>
)";

// Gives each test its own folder holding one source with the fixed name wn.xml, so a second Write
// in the same test replaces the source while whatever the reader left beside it stays.
class WordNetTest : public ::testing::Test {
protected:
    // Returns the folder and not the file, because the reader is constructed with a folder and
    // finds the source in it.
    QString Write(const QByteArray& text) {
        WriteFile(m_folder.filePath(QStringLiteral("wn.xml")), text);
        return m_folder.path();
    }
    // A word without an article gives a marker that no rendering can equal, so a comparison shows
    // the absence as plain text instead of dereferencing an empty result.
    QString Html(const WordNetReader& reader, const QString& word) {
        const auto article = reader.GetArticle(word);
        return article ? ArticleHtmlRenderer::Render(*article, QStringLiteral("wn")) : QStringLiteral("<none>");
    }
    // Deleted with its contents when the fixture goes, which is after the readers local to a test
    // body have been destroyed.
    QTemporaryDir m_folder;
};

TEST_F(WordNetTest, EntriesSensesAndRelations) {
    const WordNetReader reader(Write(kWordNet), QStringLiteral("wn"), {});
    EXPECT_EQ(reader.Info().Name, QStringLiteral("Open Wordnet 2024"));
    // The seven lemmas count and the inflected form dogs does not, although it can be looked up.
    // The broken entry counts as well, since the scan does not need its content to parse.
    EXPECT_EQ(reader.Info().WordCount, 7);
    EXPECT_EQ(reader.Info().Description, QStringLiteral("https://example.com/t"));
    // The same entry is reached through its lemma, through its Form element and through a
    // different letter case. A single section shows that one entry is not listed twice when
    // several of its spellings lead to it.
    for (const char* word : {"dog", "dogs", "Dog"}) {
        SCOPED_TRACE(word);
        const auto article = reader.GetArticle(QString::fromLatin1(word));
        ASSERT_TRUE(article);
        EXPECT_EQ(article->Sections.size(), 1u);
    }
    const QString dog = Html(reader, QStringLiteral("dog"));
    // Synonyms are the other members of the sense's own synset, so ss-dog with dog and domestic
    // dog leaves only domestic dog. The hypernym line follows the target to ss-canine and names
    // all its members, which here include dog itself. A pronunciation without a variety gets no
    // label.
    EXPECT_EQ(dog.toStdString(),
              "<div class=\"wordnet_entry\"><h3 class=\"wordnet_headword\">dog <span class=\"wordnet_pos\">noun</span></h3>"
              "<div class=\"wordnet_ipa\"><span class=\"wordnet_label\">GB</span> /dɒɡ/, /dɔɡ/</div>"
              "<ol class=\"wordnet_senses\"><li>a member of the genus Canis<ul class=\"wordnet_examples\"><li>the dog barked</li></ul>"
              "<div class=\"wordnet_relation\"><span class=\"wordnet_label\">Synonyms:</span> "
              "<a href=\"lexiwand://lookup/domestic%20dog\" class=\"wordnet_ref\">domestic dog</a></div>"
              "<div class=\"wordnet_relation\"><span class=\"wordnet_label\">Kind of:</span> "
              "<a href=\"lexiwand://lookup/canine\" class=\"wordnet_ref\">canine</a>, "
              "<a href=\"lexiwand://lookup/dog\" class=\"wordnet_ref\">dog</a></div></li></ol></div>");
    const QString bank = Html(reader, QStringLiteral("bank"));
    EXPECT_EQ(bank.count(QStringLiteral("<li>")), 3) << bank.toStdString();  // two senses, one example
    const QString hot = Html(reader, QStringLiteral("hot"));
    // Its part of speech in the source is s, which is shown under the same name as a plain
    // adjective.
    EXPECT_TRUE(hot.contains(QStringLiteral(">adjective<"))) << hot.toStdString();
    // The antonym relation targets the sense s-cold-1, so the link text comes from going from that
    // sense to its entry and then to the lemma, not through a synset.
    EXPECT_TRUE(hot.contains(QStringLiteral("Antonyms:</span> <a href=\"lexiwand://lookup/cold\""))) << hot.toStdString();
    // A part of speech code that is not known is shown as it stands rather than dropped.
    EXPECT_TRUE(Html(reader, QStringLiteral("cold")).contains(QStringLiteral(">zz<")));
    EXPECT_EQ(Html(reader, QStringLiteral("broken")), QStringLiteral("<none>")) << "an entity only a DTD declares";
    EXPECT_FALSE(reader.GetArticle(u"cat"));
}

TEST_F(WordNetTest, LexiconDefaultsAndTheProbe) {
    // The lexicon carries only an id, with no label, version or language, so the name and both
    // languages checked below can only be the reader's defaults.
    const QString folder = Write("<LexicalResource><Lexicon id=\"x\"><LexicalEntry id=\"a\"><Lemma writtenForm=\"a\"/>"
                                 "</LexicalEntry></Lexicon></LexicalResource>");
    const WordNetReader reader(folder, QStringLiteral("wn"), {});
    EXPECT_EQ(reader.Info().Name, QStringLiteral("WordNet"));
    EXPECT_EQ(reader.Info().LangFrom, QStringLiteral("en"));
    EXPECT_EQ(reader.Info().LangTo, QStringLiteral("en"));
    // A root after the first 1,024 bytes is not recognised.
    WriteFile(m_folder.filePath(QStringLiteral("wn.xml")), QByteArray(1100, ' ') + "<LexicalResource>");
    EXPECT_TRUE(WordNetReader::FindSource(FolderListing(m_folder.path())).isEmpty());
    // The root now starts at byte 1,100, past the probed part, so the constructor finds no source
    // and throws. The earlier reader worked in this same folder, so whatever it left there must
    // not stand in for a source.
    EXPECT_THROW(WordNetReader(m_folder.path(), QStringLiteral("wn"), {}), Lexiwand::Platform::FileNotFound);
}

// The entry is never closed, and neither are the lexicon and the root, so nothing in the text
// marks where the entry stops.
TEST_F(WordNetTest, AMissingClosingTagRunsToTheEndOfTheFile) {
    const QByteArray text = "<LexicalResource><Lexicon><LexicalEntry id=\"a\"><Lemma writtenForm=\"a\"/><Sense id=\"s\" synset=\"x\"/>";
    const WordNetReader reader(Write(text), QStringLiteral("wn"), {});
    // Fatal on purpose, because the next check reads element 0 of both tables.
    ASSERT_EQ(reader.Tables().EntryLengths.size(), 1u);
    // Offset plus length is compared instead of either alone: the sum is the end of the entry, and
    // it has to be exactly the file size, neither short of it nor past it.
    EXPECT_EQ(reader.Tables().EntryOffsets[0] + reader.Tables().EntryLengths[0], text.size());
}

TEST_F(WordNetTest, TheCacheIsReusedRebuiltWhenDamagedAndRescannedWhenTheSourceChanges) {
    const QString folder = Write(kWordNet);
    const QString cache = m_folder.filePath(QStringLiteral("wn.xml.zxidx"));
    { const WordNetReader first(folder, QStringLiteral("wn"), {}); }
    ASSERT_TRUE(QFile::exists(cache));
    const QByteArray good = ReadFile(cache);
    // The lengths run from an empty file through a few leading bytes and half the cache to one
    // that lacks only its last byte. The source is untouched, so the article must be found each
    // time, even if the cache is of no use.
    for (qsizetype cut : {qsizetype(0), qsizetype(3), qsizetype(9), good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(cut);
        WriteFile(cache, good.left(cut));
        const WordNetReader reader(folder, QStringLiteral("wn"), {});
        EXPECT_TRUE(reader.GetArticle(u"dog"));
    }
    // Changes one byte per round, working from the intact copy so that damage does not add up. XOR
    // with a nonzero mask always alters the byte, so no round tests an unchanged cache.
    for (qsizetype at = 16; at < good.size(); at += 37) {
        SCOPED_TRACE(at);
        QByteArray flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
        WriteFile(cache, flipped);
        const WordNetReader reader(folder, QStringLiteral("wn"), {});
        // A changed byte may go unnoticed until the lookup uses it, so an exception of the
        // platform's own type is accepted here, and the article itself is not checked. The reader
        // is built outside the try, so opening a damaged cache must not throw at all.
        try {
            reader.GetArticle(u"dog");
        } catch (const Lexiwand::Platform::Exception&) {
        }
    }
    // A longer source is scanned again.
    WriteFile(m_folder.filePath(QStringLiteral("wn.xml")),
              QByteArray(kWordNet).replace("</Lexicon>", "<LexicalEntry id=\"e-cat\"><Lemma writtenForm=\"cat\"/></LexicalEntry></Lexicon>"));
    // The cache on disk still belongs to the shorter source. Seven lemmas plus cat make eight,
    // while a count of seven would mean that the old index had been used.
    const WordNetReader reader(folder, QStringLiteral("wn"), {});
    EXPECT_EQ(reader.Info().WordCount, 8);
}

// Every table of a scan, as text, so two scans compare in one assertion.
std::string Tables(const WordNetReader::Index& index) {
    std::string out;
    // Writes the words in id order, so two scans agree only if they also gave the same ids, which
    // the number tables below rely on as positions.
    const auto words = [&](const char* name, const HeadwordIndex& headwords) {
        out += name;
        for (int32_t id = 0; id < headwords.Count(); ++id) out += ' ' + headwords.Word(id).toStdString();
        out += '\n';
    };
    // The generic parameter takes any column of numbers, whatever its element type.
    const auto numbers = [&](const char* name, const auto& values) {
        out += name;
        for (auto value : values) out += ' ' + std::to_string(value);
        out += '\n';
    };
    // Each table gets its own labelled line, so when two dumps differ the failure output shows
    // which table went wrong.
    words("lemmas", index.LemmaIndex);
    numbers("lemma entries", index.LemmaEntries);
    words("entries", index.EntryIndex);
    numbers("entry offsets", index.EntryOffsets);
    numbers("entry lengths", index.EntryLengths);
    words("senses", index.SenseIndex);
    numbers("sense entries", index.SenseEntries);
    words("synsets", index.SynsetIndex);
    numbers("synset offsets", index.SynsetOffsets);
    numbers("synset lengths", index.SynsetLengths);
    return out;
}

TEST_F(WordNetTest, TheScanGivesTheSameTablesWhateverItsBufferSize) {
    // Elements longer than the small buffers, a self-closing one, a synset inside an entry (both
    // searches find it) and tags cut at every buffer edge somewhere along the file.
    QByteArray text(kWordNet);
    // The 300 forms alone take 7,690 bytes (23 fixed characters each plus 790 digits), so this
    // entry outgrows the buffers of 64, 100 and 4,096 bytes and its start has left the buffer
    // before its end is read.
    QByteArray long_entry = "<LexicalEntry id=\"e-long\"><Lemma writtenForm=\"long\" partOfSpeech=\"a\"/>";
    for (int i = 0; i < 300; ++i) long_entry += "<Form writtenForm=\"f" + QByteArray::number(i) + "\"/>";
    long_entry += "<Sense id=\"s-long\" synset=\"ss-hot\"/><Synset id=\"ss-inner\"/></LexicalEntry>";
    text.replace("</Lexicon>", long_entry + "<LexicalEntry id=\"e-empty\"/>\n</Lexicon>");
    const QString path = m_folder.filePath(QStringLiteral("wn.xml"));
    // The file made here is always tested. A real mini file joins it only when the test data is
    // present, so the test need not be skipped without it.
    std::vector<QByteArray> files{text};
    const QString shared = QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("shared/wordnet-lmf"));
    if (QFile::exists(shared + QStringLiteral("/mini-lmf-1.0.xml"))) files.push_back(ReadFile(shared + QStringLiteral("/mini-lmf-1.0.xml")));
    for (const QByteArray& file : files) {
        WriteFile(path, file);
        // Opened after the write and closed at the end of the round, before the next file replaces
        // the same path.
        const RandomAccessFile source(path);
        // With a buffer as large as the file, no tag has to be cut, so this result serves as the
        // reference for the smaller buffers.
        const std::string whole = Tables(WordNetReader::BuildIndex(source, file.size(), {}));
        EXPECT_NE(whole.find("entries"), std::string::npos);
        for (qsizetype buffer : {qsizetype(64), qsizetype(100), qsizetype(4096), qsizetype(1) << 20}) {
            SCOPED_TRACE(buffer);
            EXPECT_EQ(Tables(WordNetReader::BuildIndex(source, buffer, {})), whole);
        }
    }
}

TEST(WordNetRealTest, TheMiniFilesOfEveryVersionOpenByProbing) {
    const QString shared = QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("shared/wordnet-lmf"));
    if (!QFile::exists(shared + QStringLiteral("/mini-lmf-1.0.xml"))) GTEST_SKIP() << "run scripts/setup first";
    // An empty word means that only opening and a word count above zero are checked for that file.
    struct Case {
        const char* file;
        const char* word;
        const char* contains;
    };
    const Case cases[] = {
        {"mini-lmf-1.0.xml", "information", "wordnet_senses"},
        {"mini-lmf-1.0.xml", "información", "wordnet_senses"},
        {"mini-lmf-1.1.xml", "じょうほう", "wordnet_senses"},
        {"mini-lmf-1.3.xml", "", ""},
        {"mini-lmf-1.4.xml", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir root;
        // The engine is given the parent folder and opens a dictionary by the name of its
        // subfolder, with no hint of the format. A new root for each case keeps files left by one
        // version away from the next.
        QDir().mkpath(root.filePath(QStringLiteral("wn")));
        ASSERT_TRUE(QFile::copy(shared + u'/' + QLatin1String(c.file), root.filePath(QStringLiteral("wn/wn.xml"))));
        DictionaryEngine engine(root.path());
        const auto reader = engine.Open(QStringLiteral("wn"));
        EXPECT_GT(reader->Info().WordCount, 0);
        if (*c.word) {
            const auto article = reader->GetArticle(QString::fromUtf8(c.word));
            ASSERT_TRUE(article) << c.word;
            EXPECT_TRUE(ArticleHtmlRenderer::Render(*article, QStringLiteral("wn")).contains(QLatin1String(c.contains)));
        }
    }
}

}  // namespace
