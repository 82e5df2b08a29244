/*
 * Writes small JMdict JSON files into temporary folders, opens them with JmdictReader and compares
 * the rendered HTML with exact strings. The first open of a folder scans the JSON and writes a
 * cache; a later open loads that cache as long as it still fits the source, and both routes must
 * give the same articles. The tests therefore depend on the order of opens, and several change the
 * cache or the source between two of them. Other tests cover language detection, open errors,
 * choosing the file among several, and folders where no cache can be written.
 */
#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/JmdictReader.h"

#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using Lexiwand::Testing::DictionaryFiles::ReadFile;
using Lexiwand::Testing::DictionaryFiles::WriteFile;

// Renders the article for one word, or returns the marker "(nothing)" when the reader has none, so
// that a missing article can be compared like any other result.
std::string Lookup(const IDictionaryReader& reader, const char* word) {
    const auto article = reader.GetArticle(QString::fromUtf8(word));
    return article ? ArticleHtmlRenderer::Render(*article, QStringLiteral("k")).toStdString() : "(nothing)";
}

// The jmdict-simplified layout with the fields a real file has, bulky ones after the forms.
const char kJmdict[] = R"j({
"version":"3.6.1","languages":["eng"],"commonOnly":false,"dictDate":"2024-01-01","dictRevisions":["1.09"],
"tags":{"v5k":"Godan verb with 'ku' ending","v1":"Ichidan verb","ksb":"Kansai-ben","ksb":"Kansai dialect","":"no key","n":["not","text"]},
"words":[
{"id":"1358280","kanji":[{"common":true,"text":"食べる","tags":[]},{"common":false,"text":"喰べる","tags":["iK"]}],
 "kana":[{"common":true,"text":"たべる","tags":[],"appliesToKanji":["*"]}],
 "sense":[{"partOfSpeech":["v1","vt"],"appliesToKanji":["*"],"misc":[],"related":[["食う"]],
   "gloss":[{"lang":"eng","gender":null,"type":null,"text":"to eat"},{"lang":"eng","text":"to live on (e.g. a salary)"}]}]},
{"id":"2","kana":[{"text":"かく","tags":[]}],"sense":[{"partOfSpeech":["v5k","vt"],"gloss":[{"text":"to scratch"}]},{"gloss":[]}]},
{"id":"3","kanji":[{"text":"書く"}],"kana":[{"text":"かく"}],"sense":[]},
{"id":"4","kanji":[{"text":"橋"}],"kana":[{"text":""},{"text":"はし"}],"sense":[{"gloss":[{"text":"bridge"}]}]},
{"id":"5","kanji":[{"text":"箸"}],"kana":[{"text":"はし"}],
 "sense":[{"field":["food"],"dialect":[["ksb"]],"gloss":[{"text":"chopsticks"},{"text":""}],"info":["x"]}]},
"not a word",
{"id":"6","kana":[{"text":"\u3042\u3042"}],"sense":[{"gloss":[{"text":"ah \"oh\""}]}]}
]}
)j";

// In this edition a word has `translation` where the other has `sense`; its `type` supplies the
// labels and the inner `translation` list supplies the glosses.
const char kTranslation[] = R"({"dictDate":"2024-01-01","languages":["ita"],"words":[
{"kanji":[{"text":"東京"}],"kana":[{"text":"とうきょう"}],"translation":[{"type":["place"],"translation":[{"lang":"eng","text":"Tokyo"}]}]}]})";

// A temporary folder holding one dictionary, deleted with the object. `dir` must stay declared
// before `source`, because members are initialised in declaration order and the path of `source`
// is built from `dir`.
struct Folder {
    QTemporaryDir dir;
    QString source;
    // The file name matters to the tests: without its .json ending it becomes the dictionary's
    // name in Info().
    explicit Folder(const QByteArray& json, const char* name = "jmdict-eng-3.6.1.json")
        : source(dir.filePath(QString::fromUtf8(name))) {
        WriteFile(source, json);
    }
    QString Cache() const { return JmdictReader::CachePathFor(source); }
};

// Sets both access and modification time, in whole seconds since 1970. ASSERT_EQ returns from the
// function it stands in, so a failure here is recorded but does not stop the calling test.
void SetModified(const QString& path, time_t when) {
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// Checks each word twice, through a reader that scanned the JSON and one that loaded the cache.
// "SAME" stands for the HTML of the row before, so such a row can't come first and rows can't be
// reordered freely.
TEST(JmdictReaderTest, RendersWordsFromTheSourceAndFromTheCache) {
    struct Case {
        const char* word;
        const char* html;
    };
    // The rows pin down edge cases of the data. The second "ksb" tag wins, giving "Kansai
    // dialect", while codes without a tag text, such as "vt" and "food", are shown as they are. An
    // entry without senses is left out, so 書く gives nothing and かく shows only word 2, but a sense
    // with no glosses still gets an empty list item.
    const Case cases[] = {
        {"たべる", R"(<div class="jmdict_entry"><h3 class="jmdict_headword">食べる、喰べる <span class="jmdict_reading">たべる</span></h3><ol class="jmdict_senses"><li><span class="jmdict_labels">Ichidan verb, vt</span> to eat; to live on (e.g. a salary)</li></ol></div>)"},
        {"喰べる", "SAME"},
        {"かく", R"(<div class="jmdict_entry"><h3 class="jmdict_headword">かく</h3><ol class="jmdict_senses"><li><span class="jmdict_labels">Godan verb with 'ku' ending, vt</span> to scratch</li><li></li></ol></div>)"},
        {"書く", "(nothing)"},
        {"はし", R"(<div class="jmdict_entry"><h3 class="jmdict_headword">橋 <span class="jmdict_reading">はし</span></h3><ol class="jmdict_senses"><li>bridge</li></ol></div><div class="jmdict_entry"><h3 class="jmdict_headword">箸 <span class="jmdict_reading">はし</span></h3><ol class="jmdict_senses"><li><span class="jmdict_labels">food, Kansai dialect</span> chopsticks</li></ol></div>)"},
        {"ああ", R"(<div class="jmdict_entry"><h3 class="jmdict_headword">ああ</h3><ol class="jmdict_senses"><li>ah &quot;oh&quot;</li></ol></div>)"},
        {"", "(nothing)"},
        {"東京", "(nothing)"},
    };
    Folder folder{QByteArray(kJmdict)};
    std::vector<double> progress;
    // This first open finds no cache, so it scans the source and leaves a cache for the second
    // reader below.
    JmdictReader scanned(folder.dir.path(), QStringLiteral("k"), [&](double p) { progress.push_back(p); });
    EXPECT_FALSE(scanned.LoadedFromCache());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_EQ(scanned.Info().Name, QStringLiteral("jmdict-eng-3.6.1"));
    // Counted per word: 3 + 1 + 2 + 2 + 2 + 1 = 11. The empty kana of word 4 is not counted, but
    // both forms of word 3 are, although it has no senses to show.
    EXPECT_EQ(scanned.Info().WordCount, 11);  // forms, not words
    EXPECT_EQ(scanned.Info().LangFrom, QStringLiteral("ja"));
    EXPECT_EQ(scanned.Info().LangTo, QStringLiteral("en"));
    EXPECT_EQ(scanned.Info().Format, QStringLiteral("jmdict-simplified-json"));

    // Emptied so that the check below sees only calls from the second open; loading a cache
    // reports no progress.
    progress.clear();
    JmdictReader cached(folder.dir.path(), QStringLiteral("k"), [&](double p) { progress.push_back(p); });
    EXPECT_TRUE(cached.LoadedFromCache());
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(cached.Info(), scanned.Info());
    std::string previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string html = Lookup(scanned, c.word);
        EXPECT_EQ(Lookup(cached, c.word), html);
        if (std::string(c.html) == "SAME")
            EXPECT_EQ(html, previous);
        else
            EXPECT_EQ(html, c.html);
        previous = html;
    }
}

TEST(JmdictReaderTest, TranslationEditionAndGlossLanguages) {
    Folder translation{QByteArray(kTranslation)};
    JmdictReader reader(translation.dir.path(), QStringLiteral("k"), {});
    EXPECT_EQ(reader.Info().LangTo, QStringLiteral("ita"));
    EXPECT_EQ(Lookup(reader, "とうきょう"),
              R"(<div class="jmdict_entry"><h3 class="jmdict_headword">東京 <span class="jmdict_reading">とうきょう</span></h3>)"
              R"(<ol class="jmdict_senses"><li><span class="jmdict_labels">place</span> Tokyo</li></ol></div>)");

    // Codes are matched without regard to case and empty ones are passed over, so ["", "ger"]
    // gives "de". An empty or absent list gives an empty language and is not an error.
    const std::pair<const char*, const char*> languages[] = {
        {R"("languages":["eng"])", "en"}, {R"("languages":["ENG"])", "en"}, {R"("languages":["", "ger"])", "de"},
        {R"("languages":[])", ""},        {R"("other":1)", ""},
    };
    for (const auto& [field, expected] : languages) {
        SCOPED_TRACE(field);
        // The probe needs the key in the head; here it names a tag, which is not the language list.
        Folder folder{QByteArray(R"({"dictDate":"x","tags":{"languages":"fre"},)") + field + ",\"words\":[]}"};
        JmdictReader r(folder.dir.path(), QStringLiteral("k"), {});
        EXPECT_EQ(r.Info().LangTo.toStdString(), expected);
        EXPECT_EQ(r.Info().WordCount, 0);
    }
}

TEST(JmdictReaderTest, OpeningFailsClearly) {
    QTemporaryDir empty;
    EXPECT_THROW(JmdictReader(empty.path(), QStringLiteral("k"), {}), Lexiwand::Platform::FileNotFound);
    QByteArray broken(kJmdict);
    // The doubled comma sits in the second word, so parsing fails after one good word has been
    // read. The open must throw and must not leave a cache of the part already read.
    broken.replace("\"id\":\"2\",", "\"id\":\"2\",,");
    Folder folder{broken};
    EXPECT_THROW(JmdictReader(folder.dir.path(), QStringLiteral("k"), {}), Lexiwand::Platform::InvalidData);
    EXPECT_FALSE(QFile::exists(folder.Cache()));
}

TEST(JmdictReaderTest, TheEngineProbesTheFolder) {
    Folder folder{QByteArray(kJmdict)};
    // A second JSON file that is no dictionary: detection and the reader must both pick the right
    // one of the two.
    WriteFile(folder.dir.filePath(QStringLiteral("notes.json")), "{\"x\":1}");
    EXPECT_EQ(DictionaryEngine::Detect(folder.dir.path()), DictionaryFormat::Jmdict);
    const auto reader = DictionaryEngine::CreateReader(DictionaryFormat::Jmdict, FolderListing(folder.dir.path()), QStringLiteral("k"), {});
    EXPECT_NE(Lookup(*reader, "箸"), "(nothing)");
}

TEST(JmdictReaderTest, StaleOrDamagedCachesAreRebuilt) {
    Folder folder{QByteArray(kJmdict)};
    // The temporary reader is needed for its side effect too: it writes the cache that the next
    // line reads as the reference copy.
    const std::string expected = Lookup(JmdictReader(folder.dir.path(), QStringLiteral("k"), {}), "たべる");
    const QByteArray cache = ReadFile(folder.Cache());
    const auto open = [&] { return std::make_unique<JmdictReader>(folder.dir.path(), QStringLiteral("k"), ProgressCallback{}); };

    // Tries every possible truncation, from an empty file to one byte short. Each must be
    // rejected, and the rebuilt cache must equal the reference byte for byte, so writing it has to
    // be deterministic.
    for (qsizetype length = 0; length < cache.size(); ++length) {
        SCOPED_TRACE(length);
        WriteFile(folder.Cache(), cache.left(length));
        const auto reader = open();
        ASSERT_FALSE(reader->LoadedFromCache());
        ASSERT_EQ(Lookup(*reader, "たべる"), expected);
        ASSERT_EQ(ReadFile(folder.Cache()), cache);  // written again
    }
    // A flipped byte may go unnoticed (the layout has no checksum) but never crashes or fails the open.
    for (qsizetype at = 0; at < cache.size(); ++at) {
        QByteArray damaged = cache;
        // XOR with a non-zero value changes the byte whatever it held, so every round really tests
        // a damaged file.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        WriteFile(folder.Cache(), damaged);
        const auto reader = open();
        // The results are not compared, since a changed byte may alter a text; the lookups only
        // have to return.
        for (const char* word : {"たべる", "食べる", "はし", "かく"}) Lookup(*reader, word);
    }

    // Puts the intact cache back after the damage loop; the source has not changed since, so it
    // must be accepted again.
    WriteFile(folder.Cache(), cache);
    EXPECT_TRUE(open()->LoadedFromCache());
    // An appended byte changes the length; an edit of the same length leaves the source newer.
    WriteFile(folder.source, QByteArray(kJmdict) + ' ');
    // The first open rebuilds the cache for the longer source, and the second shows that the
    // rebuilt one is accepted.
    EXPECT_FALSE(open()->LoadedFromCache());
    EXPECT_TRUE(open()->LoadedFromCache());
    // Keeps the added space, so the length equals the one the current cache was built from and
    // only the modification time can reveal the edit.
    QByteArray edited = QByteArray(kJmdict) + ' ';
    edited.replace("to eat", "to EAT");
    WriteFile(folder.source, edited);
    // Moves the cache back to 2001. Without this, both files could carry nearly the same time, as
    // they are written moments apart.
    SetModified(folder.Cache(), 1'000'000'000);
    const auto reopened = open();
    EXPECT_FALSE(reopened->LoadedFromCache());
    EXPECT_NE(Lookup(*reopened, "たべる").find("to EAT"), std::string::npos);
}

TEST(JmdictReaderTest, OpensWhenTheCacheCannotBeWritten) {
    Folder folder{QByteArray(kJmdict)};
    ASSERT_TRUE(QDir().mkdir(folder.Cache()));  // the cache path is taken by a folder
    JmdictReader reader(folder.dir.path(), QStringLiteral("k"), {});
    EXPECT_NE(Lookup(reader, "はし"), "(nothing)");
    // Root may write despite the permission bits, so this part would prove nothing there.
    if (::geteuid() != 0) {
        Folder readOnly{QByteArray(kJmdict)};
        // Mode 0555 still allows listing and reading but no new files. Write permission is given
        // back at the end because the temporary folder could not delete its contents without it.
        ASSERT_EQ(::chmod(QFile::encodeName(readOnly.dir.path()).constData(), 0555), 0);
        JmdictReader r(readOnly.dir.path(), QStringLiteral("k"), {});
        EXPECT_NE(Lookup(r, "はし"), "(nothing)");
        ::chmod(QFile::encodeName(readOnly.dir.path()).constData(), 0755);
    }
}

}  // namespace
