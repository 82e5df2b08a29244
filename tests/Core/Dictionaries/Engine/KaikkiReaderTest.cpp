/*
 * Checks the reader for line-based Kaikki dictionaries, from indexing the source file to the
 * rendered article. The tests write small JSONL files into temporary folders, open a KaikkiReader
 * on the folder and compare the HTML rendered for a word. Opening indexes the words and leaves a
 * cache file behind, which a later open uses if it is intact and still fits the source. The cases
 * cover lines that cannot be read, lines at chunk and length limits, where the languages come
 * from, and caches that are cut short, altered or out of date.
 */
#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/KaikkiReader.h"

#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using Lexiwand::Testing::DictionaryFiles::ReadFile;
using Lexiwand::Testing::DictionaryFiles::WriteFile;

// Goes through the reader and the renderer together, so a change in either shows up in the
// expected HTML. A word without an article becomes "(nothing)", which cannot be confused with an
// empty rendering.
std::string Lookup(const IDictionaryReader& reader, const char* word) {
    const auto article = reader.GetArticle(QString::fromUtf8(word));
    return article ? ArticleHtmlRenderer::Render(*article, QStringLiteral("k")).toStdString() : "(nothing)";
}

// A line of exactly `length` bytes (without its line feed) whose word is `word`.
QByteArray PaddedLine(const char* word, int64_t length) {
    QByteArray line = QByteArray(R"({"word":")") + word + R"(","senses":[{"glosses":["long"]}],"pad":")";
    // The 2 leaves room for the closing quote and brace. For "straddles" at 100 bytes the fixed
    // parts take 61, so 39 fill characters are added. The length must be at least that of the
    // fixed parts.
    line += QByteArray(static_cast<qsizetype>(length - line.size() - 2), 'x') + "\"}";
    return line;
}

// Each line covers a case: properties out of the usual order, a second entry for the same word
// ended by CR LF, a blank line, no senses, an empty word, a syntax error before the word, one
// after it, and a last line without a line feed.
const char kLines[] =
    R"({"pos":"noun","head_templates":[{"args":{"1":"m"}}],"word":"Hund","lang_code":"de","sounds":[{"audio":"x.ogg"},{"ipa":""},{"ipa":"/hʊnt/"},{"ipa":"/x/"}],)"
    R"("senses":[{"glosses":["dog"],"tags":["masculine",["strong"]],"examples":[{"text":"Der Hund bellt.","english":"The dog barks."},{"ref":"r"},{"text":"Ein Hund."}]}]})"
    "\n"
    R"({"word":"Hund","pos":"verb","senses":[{"glosses":["animal","dog-like animal"]},{}]})"
    "\r\n"
    "\n"
    R"({"word":"leer","senses":[]})"
    "\n"
    R"({"senses":[{"glosses":["no word"]}],"word":""})"
    "\n"
    R"({"bad":,"word":"kaputt","senses":[{"glosses":["broken before"]}]})"
    "\n"
    R"({"word":"halb","senses":[{"glosses":["broken after"]}],})"
    "\n"
    R"({"word":"Katze","senses":[{"glosses":["cat"]}]})";

struct Folder {
    // Must stay declared before source, whose initializer asks it for the path. The folder is
    // deleted with this object, so a Folder has to outlive the use of its files.
    QTemporaryDir dir;
    QString source;
    Folder(const QByteArray& bytes, const char* name) : source(dir.filePath(QString::fromUtf8(name))) { WriteFile(source, bytes); }
};

TEST(KaikkiReaderTest, RendersLinesAndSkipsWhatCannotBeRead) {
    // The lower-case "hund" finds both entries, in file order. The first IPA value that is not
    // empty is shown, nested tags are flattened, the example without text is dropped, and a sense
    // without glosses still gets its list item.
    const std::pair<const char*, const char*> cases[] = {
        {"hund", R"(<div class="kaikki_entry"><h3 class="kaikki_headword">Hund <span class="kaikki_pos">noun</span></h3>)"
                 R"(<div class="kaikki_ipa">/hʊnt/</div><ol class="kaikki_senses"><li><span class="kaikki_labels">masculine, strong</span> dog)"
                 R"(<ul class="kaikki_examples"><li>Der Hund bellt.</li><li>Ein Hund.</li></ul></li></ol></div>)"
                 R"(<div class="kaikki_entry"><h3 class="kaikki_headword">Hund <span class="kaikki_pos">verb</span></h3>)"
                 R"(<ol class="kaikki_senses"><li>animal — dog-like animal</li><li></li></ol></div>)"},
        {"leer", "(nothing)"},
        {"kaputt", "(nothing)"},
        {"halb", "(nothing)"},
        {"Katze", R"(<div class="kaikki_entry"><h3 class="kaikki_headword">Katze</h3><ol class="kaikki_senses"><li>cat</li></ol></div>)"},
    };
    Folder folder(kLines, "kaikki.org-dictionary-German.jsonl");
    KaikkiReader reader(folder.dir.path(), QStringLiteral("k"), {});
    // "halb" is counted although its article cannot be read, because its word comes before the
    // syntax error. "kaputt" breaks before its word and never enters the index.
    EXPECT_EQ(reader.Info().WordCount, 5);  // Hund twice, leer, halb, Katze
    EXPECT_EQ(reader.Info().Format, QStringLiteral("kaikki-jsonl"));
    for (const auto& [word, html] : cases) {
        SCOPED_TRACE(word);
        EXPECT_EQ(Lookup(reader, word), html);
    }
}

TEST(KaikkiReaderTest, LineLengthsAndChunkBoundaries) {
    const int64_t chunk = KaikkiReader::kChunkLength;
    // With its line feed this line takes chunk - 9 bytes, so the next one starts nine bytes before
    // the boundary and ends beyond it.
    QByteArray bytes = PaddedLine("a", chunk - 10) + "\n";          // ends just before the first boundary
    bytes += PaddedLine("straddles", 100) + "\r\n";                  // crosses it
    bytes += PaddedLine("max", KaikkiReader::kMaxLineLength) + "\n";  // spans nine chunks
    // One byte over the limit: the line is left out of the index, and the lines after it must
    // still be found at the right offsets.
    bytes += PaddedLine("over", KaikkiReader::kMaxLineLength + 1) + "\n";
    // The padding is worked out from what has been written so far, so that the total including the
    // line feed is exactly 18 chunks. Changing an earlier line keeps this true as long as the
    // total stays below that.
    bytes += PaddedLine("at", chunk * 18 - bytes.size() - 1) + "\n";  // its feed is a chunk's last byte
    bytes += PaddedLine("last", 200);                                 // no final line feed
    Folder folder(bytes, "words.jsonl");
    KaikkiReader reader(folder.dir.path(), QStringLiteral("k"), {});
    for (const char* word : {"a", "straddles", "max", "at", "last"}) {
        SCOPED_TRACE(word);
        EXPECT_NE(Lookup(reader, word).find(">long<"), std::string::npos);
    }
    EXPECT_EQ(Lookup(reader, "over"), "(nothing)");
    EXPECT_EQ(reader.Info().WordCount, 5);
}

TEST(KaikkiReaderTest, Languages) {
    struct Case {
        const char* name;
        const char* key;
        const char* firstLine;
        const char* from;
        const char* to;
    };
    // The source language is taken from the first line's lang_code and the target from a name such
    // as enwiktionary. A pair in brackets, in the file name or in the key, wins over both. A first
    // line with a syntax error gives no language, even if the error comes after its word.
    const Case cases[] = {
        {"kaikki-enwiktionary", "k", R"({"word":"x","lang_code":"de"})", "de", "en"},
        {"words", "k", R"({"word":"x"})", "", ""},
        {"words", "k", R"({"word":"x",,"lang_code":"de"})", "", ""},  // breaks after its word
        {"dewiktionary (fr-ru)", "k", R"({"word":"x","lang_code":"de"})", "fr", "ru"},
        {"words", "Wörter (de-en)", R"({"word":"x","lang_code":"fr"})", "de", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder(QByteArray(c.firstLine) + "\n", (std::string(c.name) + ".jsonl").c_str());
        KaikkiReader reader(folder.dir.path(), QString::fromUtf8(c.key), {});
        EXPECT_EQ(reader.Info().LangFrom.toStdString(), c.from);
        EXPECT_EQ(reader.Info().LangTo.toStdString(), c.to);
    }
}

TEST(KaikkiReaderTest, CacheIsReusedAndRebuilt) {
    QTemporaryDir empty;
    EXPECT_THROW(KaikkiReader(empty.path(), QStringLiteral("k"), {}), Lexiwand::Platform::FileNotFound);

    Folder folder(kLines, "de.jsonl");
    EXPECT_EQ(DictionaryEngine::Detect(folder.dir.path()), DictionaryFormat::Kaikki);
    // This first open finds no cache and writes the one that the rest of the test damages.
    const std::string expected = Lookup(KaikkiReader(folder.dir.path(), QStringLiteral("k"), {}), "Hund");
    const QString cachePath = KaikkiReader::CachePathFor(folder.source);
    const QByteArray cache = ReadFile(cachePath);
    std::vector<double> progress;
    // Clears the recorded progress first, so what it holds afterwards belongs to the latest open.
    // An empty list means that nothing had to be indexed.
    const auto open = [&] {
        progress.clear();
        return std::make_unique<KaikkiReader>(folder.dir.path(), QStringLiteral("k"), [&](double p) { progress.push_back(p); });
    };
    EXPECT_TRUE(open()->LoadedFromCache());
    EXPECT_TRUE(progress.empty());
    // Every proper prefix, from an empty file to one missing its last byte, must be refused as a
    // cache, and the answers must then come from the source.
    for (qsizetype length = 0; length < cache.size(); ++length) {
        SCOPED_TRACE(length);
        WriteFile(cachePath, cache.left(length));
        const auto reader = open();
        ASSERT_FALSE(reader->LoadedFromCache());
        ASSERT_EQ(Lookup(*reader, "Hund"), expected);
    }
    // Changes one byte at a time; XOR with a nonzero value makes sure that it differs. Whether the
    // cache is accepted is left open here: opening and looking up must merely end without an
    // exception.
    for (qsizetype at = 0; at < cache.size(); ++at) {
        QByteArray damaged = cache;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x21);
        WriteFile(cachePath, damaged);
        const auto reader = open();
        for (const char* word : {"Hund", "Katze", "halb", "leer"}) Lookup(*reader, word);
    }
    // An added blank line changes no entry but makes the source differ from what the cache was
    // built for, so the next open has to index again and the one after that may use the new cache.
    WriteFile(folder.source, QByteArray(kLines) + "\n");
    EXPECT_FALSE(open()->LoadedFromCache());
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(open()->LoadedFromCache());
}

}  // namespace
