/*
 * Checks the reader for KANJIDIC2 data in JSON form, from finding the source file to the rendered
 * character entry. One generated document holds characters with missing, odd or out-of-range
 * values, and only its list of languages varies between the cases. Each case writes it to a fresh
 * folder, opens a Kanjidic2Reader on it and compares the HTML for one character. Unlike a
 * line-based source, the document is a single JSON value, so one syntax error makes the opening
 * fail as a whole.
 */
#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/Kanjidic2Reader.h"

#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using Lexiwand::Testing::DictionaryFiles::WriteFile;

// Renders with the fixed key "k" and returns "(nothing)" for a character that has no article, so a
// case can expect that as plain text.
std::string Lookup(const IDictionaryReader& reader, const char* word) {
    const auto article = reader.GetArticle(QString::fromUtf8(word));
    return article ? ArticleHtmlRenderer::Render(*article, QStringLiteral("k")).toStdString() : "(nothing)";
}

QByteArray Kanjidic(const char* languages) {
    // The argument is inserted as raw JSON and must be a complete array, such as ["en"]. Two of
    // the eight characters have no literal or an empty one; the other six can be looked up, some
    // with next to nothing to show.
    return QByteArray(R"j({"version":"3.6.1","languages":)j") + languages + R"j(,"dictDate":"2024-01-01","dictRevisions":[],
"characters":[
{"literal":"何","codepoints":[{"type":"ucs","value":"4f55"}],"radicals":[{"type":"classical","value":9}],
 "misc":{"grade":2,"strokeCounts":[0,7],"variants":[],"frequency":165,"radicalNames":[],"jlptLevel":4},
 "dictionaryReferences":[],"queryCodes":[],
 "readingMeaning":{"groups":[{"readings":[{"type":"pinyin","value":"he2"},{"type":"ja_on","value":"カ"},{"type":"ja_on","value":"ガ"},
   {"type":"ja_kun","value":"なに","onType":null},{"type":"ja_kun","value":""}],
   "meanings":[{"lang":"en","value":"what"},{"lang":"en","value":"how many"},{"lang":"fr","value":"quoi"},{"lang":"pt","value":"o que"}]}],
  "nanori":[]}},
{"literal":"一","misc":{"grade":1,"strokeCounts":[1],"frequency":2,"jlptLevel":null},
 "readingMeaning":{"groups":[{"readings":[{"type":"ja_on","value":"イチ"}],"meanings":[{"value":"one"},{"lang":"fr","value":"un"}]}],
  "nanori":["かず",["ひと"],""]}},
{"literal":"丞","misc":{"grade":9,"strokeCounts":[6],"frequency":4294967296}},
{"literal":"乂","misc":{"grade":10,"strokeCounts":[2]}},
{"literal":"丫","misc":{"grade":7,"strokeCounts":[]}},
{"codepoints":[],"misc":{"grade":1}},
{"literal":"","misc":{"grade":1}},
{"literal":"亅","misc":{"grade":0.5}}
]}
)j";
}

TEST(Kanjidic2ReaderTest, RendersCharacters) {
    struct Case {
        const char* languages;
        const char* literal;
        const char* html;
    };
    // The language list decides which meanings appear: with en, fr and pt only the Portuguese one
    // is left, and with "all" alone none is shown. The stroke count 0 is passed over for 7, a
    // frequency of 2^32 is dropped, and grades 9 and 10 both read as jinmeiyō. Empty readings
    // disappear, nested name readings are flattened, and a grade of 0.5 or an empty stroke list
    // leaves no facts line.
    const Case cases[] = {
        {R"(["en"])", "何", R"(<div class="kanjidic_entry"><h3 class="kanjidic_headword">何</h3><div class="kanjidic_meanings">what; how many</div><div class="kanjidic_readings"><span class="kanjidic_label">音</span> カ、ガ</div><div class="kanjidic_readings"><span class="kanjidic_label">訓</span> なに</div><div><span class="kanjidic_facts">7 strokes · grade 2 · former JLPT 4 · frequency 165</span></div></div>)"},
        {R"(["en","fr","pt"])", "何", R"(<div class="kanjidic_entry"><h3 class="kanjidic_headword">何</h3><div class="kanjidic_meanings">o que</div><div class="kanjidic_readings"><span class="kanjidic_label">音</span> カ、ガ</div><div class="kanjidic_readings"><span class="kanjidic_label">訓</span> なに</div><div><span class="kanjidic_facts">7 strokes · grade 2 · former JLPT 4 · frequency 165</span></div></div>)"},
        {R"(["all"])", "一", R"(<div class="kanjidic_entry"><h3 class="kanjidic_headword">一</h3><div class="kanjidic_readings"><span class="kanjidic_label">音</span> イチ</div><div class="kanjidic_readings"><span class="kanjidic_label">名乗り</span> かず、ひと</div><div><span class="kanjidic_facts">1 stroke · grade 1 · frequency 2</span></div></div>)"},
        {R"(["en"])", "丞", R"(<div class="kanjidic_entry"><h3 class="kanjidic_headword">丞</h3><div><span class="kanjidic_facts">6 strokes · jinmeiyō</span></div></div>)"},
        {R"(["en"])", "乂", R"(<div class="kanjidic_entry"><h3 class="kanjidic_headword">乂</h3><div><span class="kanjidic_facts">2 strokes · jinmeiyō</span></div></div>)"},
        {R"(["en"])", "丫", R"(<div class="kanjidic_entry"><h3 class="kanjidic_headword">丫</h3></div>)"},
        {R"(["en"])", "亅", R"(<div class="kanjidic_entry"><h3 class="kanjidic_headword">亅</h3></div>)"},
        {R"(["en"])", "二", "(nothing)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.languages) + " " + c.literal);
        // A new folder for each case keeps the count of its files below meaningful.
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("kanjidic2-en-3.6.1.json")), Kanjidic(c.languages));
        ASSERT_EQ(DictionaryEngine::Detect(dir.path()), DictionaryFormat::Kanjidic2);
        Kanjidic2Reader reader(dir.path(), QStringLiteral("k"), {});
        EXPECT_EQ(Lookup(reader, c.literal), c.html);
        // The count covers entries with a usable literal, including those that render as a bare
        // headword.
        EXPECT_EQ(reader.Info().WordCount, 6);
        // QDir counts "." and ".." as well, so 3 means the source file alone. An index or cache
        // file left by the reader would raise it.
        EXPECT_EQ(QDir(dir.path()).count(), 3u);  // nothing written beside the source
    }
}

TEST(Kanjidic2ReaderTest, InfoAndErrors) {
    QTemporaryDir dir;
    // The folder is still empty at this point, so the order matters: the source is written only
    // after this check.
    EXPECT_THROW(Kanjidic2Reader(dir.path(), QStringLiteral("k"), {}), Lexiwand::Platform::FileNotFound);
    WriteFile(dir.filePath(QStringLiteral("kanjidic2-all.json")), Kanjidic(R"(["en","fr","pt","all"])"));
    // Collects the reported fractions. The last must be 1.0, so a caller can take that value as
    // the end of loading.
    std::vector<double> progress;
    Kanjidic2Reader reader(dir.path(), QStringLiteral("k"), [&](double p) { progress.push_back(p); });
    // The name is the file name without its extension, not something read from the document.
    EXPECT_EQ(reader.Info().Name, QStringLiteral("kanjidic2-all"));
    EXPECT_EQ(reader.Info().LangFrom, QStringLiteral("ja"));
    // "all" stands last in the list but is no language, so the target is still Portuguese.
    EXPECT_EQ(reader.Info().LangTo, QStringLiteral("pt"));
    EXPECT_EQ(reader.Info().Format, QStringLiteral("kanjidic2-json"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    // Taking the quotes off one literal leaves a bare character where JSON needs a value. The
    // characters before it are intact, yet the constructor must throw instead of keeping them.
    WriteFile(dir.filePath(QStringLiteral("kanjidic2-all.json")), Kanjidic("[\"en\"]").replace("\"literal\":\"一\"", "\"literal\":一"));
    EXPECT_THROW(Kanjidic2Reader(dir.path(), QStringLiteral("k"), {}), Lexiwand::Platform::InvalidData);
}

}  // namespace
