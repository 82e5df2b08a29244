// Yomitan rows as articles: Yomitan's own test dictionary against reviewed HTML, the drawn entries,
// kanji and meta lines, structured content as golden strings, and random structured content that
// must never yield script, event handlers, foreign links or styles outside the allow-list.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DictionaryEngine.h"
#include "Core/Dictionaries/Engine/YomitanReader.h"

#include "EngineTestFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using Lexiwand::Testing::DictionaryFiles::ReadFile;
using Lexiwand::Testing::DictionaryFiles::WriteFile;

// Writes a small dictionary to a temporary folder and opens a reader on it. The folder is declared
// before the reader, so it is destroyed after it and the files outlive their user.
struct Dictionary {
    QTemporaryDir dir;
    std::unique_ptr<YomitanReader> reader;
    // The files must all be on disk before the reader is made, as it gets nothing but the folder.
    // The key ends up in the image addresses, so a test can pass an awkward one to see how it is
    // escaped.
    Dictionary(const QByteArray& index, std::initializer_list<std::pair<const char*, QByteArray>> files, const QString& key = QStringLiteral("k")) {
        WriteFile(dir.filePath(QStringLiteral("index.json")), index);
        for (const auto& [name, bytes] : files) WriteFile(dir.filePath(QString::fromUtf8(name)), bytes);
        reader = std::make_unique<YomitanReader>(dir.path(), key, nullptr);
    }
    // Renders with the fixed key k, which equals the constructor's default. A dictionary made with
    // another key should be read through the ready markup instead.
    std::string Html(const QString& word) const {
        const auto article = reader->GetArticle(word);
        return article ? ArticleHtmlRenderer::Render(*article, QStringLiteral("k")).toStdString() : "(nothing)";
    }
    // The ready HTML of the word's only section.
    std::string Markup(const QString& word) const {
        // Returns a message instead of failing by itself, so the caller's string comparison
        // reports that the word has no article, several sections or no ready HTML.
        const auto article = reader->GetArticle(word);
        if (!article || article->Sections.size() != 1 || !article->Sections[0].Html) return "(no single HTML section)";
        return article->Sections[0].Html->toStdString();
    }
};

// The last row has a name and nothing else, so x counts as a tag without a note and is drawn
// without a title. The fourth column is the note that becomes the title of the others, and for vs
// it is empty.
const QByteArray kTags = R"([["n","partOfSpeech",0,"noun",0],["P","popular",0,"popular term",0],["vs","partOfSpeech",0,"",0],["x"]])";

TEST(YomitanArticleTest, ValidDictionaryMatchesReviewedHtml) {
    const QString shared = QDir(Lexiwand::Testing::TestDataDir()).filePath(QStringLiteral("shared/yomitan/valid-dictionary1"));
    if (!QFileInfo::exists(shared)) GTEST_SKIP() << "run scripts/setup first";
    QTemporaryDir root;
    // The folder's name is the name the dictionary is opened by, and the same text is passed as
    // the key when rendering, so it appears in the file addresses of the expected HTML.
    const QString folder = root.filePath(QStringLiteral("valid-dictionary1"));
    QDir().mkpath(folder);
    // The dictionary is copied because the reader may write its cache next to the sources. A cache
    // already lying in the shared folder is left out, so the index has to be built from the JSON
    // files.
    for (const QString& name : QDir(shared).entryList(QDir::Files))
        if (name != QLatin1String(YomitanReader::kCacheName)) WriteFile(folder + u'/' + name, ReadFile(shared + u'/' + name));
    DictionaryEngine engine(root.path());
    const auto reader = engine.Open(QStringLiteral("valid-dictionary1"));
    EXPECT_EQ(reader->Info().Name, QStringLiteral("Test Dictionary"));
    EXPECT_EQ(reader->Info().Format, QStringLiteral("yomitan"));
    EXPECT_EQ(reader->Info().WordCount, 40);  // 38 term rows and 2 kanji rows
    // All articles go into one text, each after a comment with its word. A word without an article
    // leaves its comment standing alone, so a missing article shows up as a difference too.
    QString html;
    for (const char* word : {"打", "込", "画像", "テキスト", "のたもうた", "oppido", "好き", "番号", "構造", "内容", "発条"}) {
        html += QStringLiteral("<!-- word: %1 -->\n").arg(QString::fromUtf8(word));
        if (const auto article = reader->GetArticle(QString::fromUtf8(word)))
            html += ArticleHtmlRenderer::Render(*article, QStringLiteral("valid-dictionary1")) + u'\n';
    }
    const QString expected =
        QString::fromUtf8(ReadFile(Lexiwand::Testing::SourcePath(QStringLiteral("tests/data/Core/Dictionaries/yomitan/valid-dictionary1.html"))));
    EXPECT_EQ(html.toStdString(), expected.toStdString());
    // Looked up after the real words to show that an unknown one gives no article rather than an
    // empty one.
    EXPECT_FALSE(reader->GetArticle(QStringLiteral("missing")));
    const auto css = reader->GetResource(QStringLiteral("styles.css"));
    ASSERT_TRUE(css);
    EXPECT_EQ(css->MimeType, QStringLiteral("text/css"));
}

TEST(YomitanArticleTest, DrawsTermKanjiAndMetaRows) {
    // Rows of uneven quality are mixed on purpose. The row with four columns yields no article,
    // and the one with plain strings from its sixth column on keeps first and second but not the
    // number, null or list. Meta rows whose data is not an object, or whose type is unknown, add
    // no line.
    const Dictionary dictionary(
        R"({"title":"t"})",
        {{"tag_bank_1.json", kTags},
         // Read after tag_bank_1 (name order): its notes win, and the rows before its break count.
         {"tag_bank_2.json", R"([["vs","x",0,"verbal noun",0],["n","x",0,"later noun",0],["P","x",0,)"},
         {"term_bank_1.json", R"([
            ["食べる","たべる","n vs","",0,["to eat",{"type":"text","text":"to consume"},{"type":"image","path":"img/a&b.png"},["食べる",["polite","past",3]]],0,"P"],
            ["同じ","同じ","","",0,"first","second",7,null,[]],
            ["短い","みじかい","",""],
            ["空","","","",0,[{"type":"text"},["",[]],[]]]
         ])"},
         {"term_meta_bank_1.json", R"([
            ["メタ","freq",{"value":1200,"displayValue":"1.2k"}],
            ["メタ","freq",{"reading":"めた","frequency":350}],
            ["メタ","pitch",{"reading":"めた","pitches":[{"position":0},{"position":2},{"nasal":1}]}],
            ["メタ","ipa",{"reading":"めた","transcriptions":[{"ipa":"me̞ta"},{"ipa":""}]}],
            ["メタ","pitch","not an object"],
            ["メタ","pitch",{"pitches":["not an object"]}],
            ["メタ","other",1],
            ["メタ","freq",0.25]
         ])"},
         {"kanji_bank_1.json", R"([
            ["字","ジ","あざ あざな","",["character","letter",5],{"strokes":"6","grade":"1","jlpt":" +4 ","freq":"1024"}],
            ["九","キュウ ク","","",[],{"strokes":9,"grade":"7"}],
            ["一","イチ","ひと","",["one"],{"strokes":"1","grade":"8"}]
         ])"}});
    // A null expectation stands for the HTML of the case before it, so the order matters: the
    // lookup by reading has to follow directly after the lookup by term. For the kanji, number
    // strings are parsed leniently (" +4 " becomes 4), the meaning 5 is dropped for not being a
    // string, grade 8 is written jōyō, and grade 7 gives no facts line even though that row has a
    // stroke count.
    const std::pair<const char*, const char*> cases[] = {
        {"食べる",
         R"(<div class="yomitan_entry"><h3 class="yomitan_headword">食べる <span class="yomitan_reading">たべる</span> <span title="later noun" class="yomitan_tag">n</span> )"
         R"(<span title="verbal noun" class="yomitan_tag">vs</span> <span title="popular term" class="yomitan_tag">P</span></h3><ol class="yomitan_senses"><li>to eat</li>)"
         R"(<li>to consume</li></ol><div class="yomitan_line"><img src="lexiwand://file/k/img/a&amp;b.png" alt="img/a&amp;b.png" class="yomitan_image"/></div>)"
         R"(<div class="yomitan_line">→ <a href="lexiwand://lookup/%E9%A3%9F%E3%81%B9%E3%82%8B" class="yomitan_ref">食べる</a> )"
         R"(<span class="yomitan_grammar">polite, past</span></div></div>)"},
        {"たべる", nullptr},  // the same row through its reading
        {"同じ", R"(<div class="yomitan_entry"><h3 class="yomitan_headword">同じ</h3><ol class="yomitan_senses"><li>first</li><li>second</li></ol></div>)"},
        {"短い", "(nothing)"},
        {"空", R"(<div class="yomitan_entry"><h3 class="yomitan_headword">空</h3><div class="yomitan_line">→ <a href="lexiwand://lookup/" class="yomitan_ref"></a></div></div>)"},
        {"メタ",
         R"(<div class="yomitan_meta"><h3 class="yomitan_headword">メタ</h3><div class="yomitan_line"><span class="yomitan_tag">Frequency</span> 1.2k</div>)"
         R"(<div class="yomitan_line"><span class="yomitan_tag">Frequency</span> <span class="yomitan_reading">めた</span> 350</div>)"
         R"(<div class="yomitan_line"><span class="yomitan_tag">Pitch accent</span> <span class="yomitan_reading">めた</span> [0] [2]</div>)"
         R"(<div class="yomitan_line"><span class="yomitan_reading">めた</span> /me̞ta/</div>)"
         R"(<div class="yomitan_line"><span class="yomitan_tag">Frequency</span> 0.25</div></div>)"},
        {"字",
         R"(<div class="yomitan_kanji"><h3 class="yomitan_headword">字</h3><div class="yomitan_meanings">character; letter</div>)"
         R"(<div class="yomitan_readings"><span class="yomitan_tag">音</span> ジ</div><div class="yomitan_readings"><span class="yomitan_tag">訓</span> あざ、あざな</div>)"
         R"(<div class="yomitan_line"><span class="yomitan_facts">6 strokes · grade 1 · former JLPT 4 · frequency 1024</span></div></div>)"},
        {"九", R"(<div class="yomitan_kanji"><h3 class="yomitan_headword">九</h3><div class="yomitan_readings"><span class="yomitan_tag">音</span> キュウ、ク</div></div>)"},
        {"一",
         R"(<div class="yomitan_kanji"><h3 class="yomitan_headword">一</h3><div class="yomitan_meanings">one</div><div class="yomitan_readings"><span class="yomitan_tag">音</span> イチ</div>)"
         R"(<div class="yomitan_readings"><span class="yomitan_tag">訓</span> ひと</div><div class="yomitan_line"><span class="yomitan_facts">1 stroke · jōyō</span></div></div>)"},
    };
    // Holds the HTML of the last case for the null expectation. It takes the actual output, not
    // the expected text, so the comparison is between two real lookups.
    std::string previous;
    for (const auto& [word, expected] : cases) {
        SCOPED_TRACE(word);
        const std::string html = dictionary.Html(QString::fromUtf8(word));
        EXPECT_EQ(html, expected ? std::string(expected) : previous);
        previous = html;
    }

    // Ranks in rank-based dictionaries; the stylesheet only leads articles with HTML.
    const Dictionary ranked(R"({"frequencyMode":"rank-based"})",
                            {{"styles.css", "b{}"},
                             {"term_bank_1.json", R"([["語","ご","","",0,["word"]]])"},
                             {"term_meta_bank_1.json", R"([["語","freq",{"reading":"ご","frequency":350}],["語","freq","~5"],["語","freq",{"value":7.5}]])"}});
    // Only the whole number 350 gets the rank sign, while the string ~5 and the fraction 7.5 stay
    // as written. The meta block has no headline of its own because the term entry above already
    // shows the word. The dictionary has a stylesheet, yet nothing of it appears, since this
    // article is drawn from blocks.
    EXPECT_EQ(ranked.Html(QStringLiteral("語")),
              R"(<div class="yomitan_entry"><h3 class="yomitan_headword">語 <span class="yomitan_reading">ご</span></h3><ol class="yomitan_senses"><li>word</li></ol></div>)"
              R"(<div class="yomitan_meta"><div class="yomitan_line"><span class="yomitan_tag">Frequency</span> <span class="yomitan_reading">ご</span> #350</div>)"
              R"(<div class="yomitan_line"><span class="yomitan_tag">Frequency</span> ~5</div><div class="yomitan_line"><span class="yomitan_tag">Frequency</span> 7.5</div></div>)");
}

TEST(YomitanArticleTest, StructuredContentAsHtml) {
    // Each content is JSON for one structured gloss and html is what must stand inside its
    // glossary div. In the case with broken escapes, %FF is not valid UTF-8 and %4 is cut short,
    // so both stay as text and their percent signs are encoded again as %25, while %E9%A3%9F
    // decodes to 食 and is encoded back to the same bytes.
    const struct {
        const char* name;
        const char* content;
        const char* html;
    } cases[] = {
        {"unknown and missing tags", R"([{"tag":"script","content":"x"},{"tag":"IFRAME"},{"content":["a",1,null,true,{"tag":"style"}]}])",
         R"(<span class="gloss-sc-span">x</span><span class="gloss-sc-span"></span><span class="gloss-sc-span">a<span class="gloss-sc-span"></span></span>)"},
        {"br drops content", R"({"tag":"br","content":"gone"})", "<br>"},
        {"lookup link", R"({"tag":"a","href":"?query=%E9%A3%9F&wildcards=off","content":"食"})",
         R"(<a class="gloss-sc-a yomitan_ref" href="lexiwand://lookup/%E9%A3%9F">食</a>)"},
        {"plus is a space", R"({"tag":"a","href":"?x=1&&query=a+b"})", R"(<a class="gloss-sc-a yomitan_ref" href="lexiwand://lookup/a%20b"></a>)"},
        {"broken escapes stay", R"({"tag":"a","href":"?query=%FF%E9%A3%9F%4"})",
         R"(<a class="gloss-sc-a yomitan_ref" href="lexiwand://lookup/%25FF%E9%A3%9F%254"></a>)"},
        {"query without a word", R"({"tag":"a","href":"?wildcards=off"})", R"(<a class="gloss-sc-a yomitan_ref"></a>)"},
        {"web link", R"({"tag":"a","href":"HTTPS://Example.com/?a=1&b=\"2\""})",
         R"(<a class="gloss-sc-a" href="HTTPS://Example.com/?a=1&amp;b=&quot;2&quot;"></a>)"},
        {"other schemes", R"~([{"tag":"a","href":"javascript:alert(1)"},{"tag":"a","href":"page.html"},{"tag":"a","href":"//evil"}])~",
         R"(<a class="gloss-sc-a"></a><a class="gloss-sc-a"></a><a class="gloss-sc-a"></a>)"},
        {"styles", R"({"tag":"span","style":{"fontSize":1.2,"position":"absolute","color":"red","fontWeight":700,"marginTop":"12px"}})",
         R"(<span class="gloss-sc-span" style="font-size:1.2em;color:red;font-weight:700em;margin-top:12px;"></span>)"},
        {"unsafe style values", R"~({"tag":"div","style":{"background":"URL(x)","color":"red; position: fixed","margin":"0 /* x","padding":"a\\62","fontStyle":"x{}","textShadow":"\"q\""}})~",
         R"(<div class="gloss-sc-div" style="text-shadow:&quot;q&quot;;"></div>)"},
        {"attributes and data", R"({"tag":"td","lang":"ja","title":"<t>","colSpan":2,"rowSpan":"3","onclick":"x","data":{"contentType":"x","n":1,"SCClass":""}})",
         R"(<td class="gloss-sc-td" lang="ja" title="&lt;t&gt;" colspan="2" rowspan="3" data-sc-content-type="x" data-sc--s-c-class=""></td>)"},
        {"image", R"({"tag":"img","path":"img/a&b.png","width":2,"height":1.5,"sizeUnits":"px","alt":"A","pixelated":true,"content":"gone"})",
         R"(<img class="yomitan_image" src="lexiwand://file/k%22q/img/a&amp;b.png" alt="A" style="width:2px;height:1.5px;image-rendering:pixelated;">)"},
        {"image in em, sizes as strings ignored", R"({"tag":"img","path":"a.png","width":"2","height":3})",
         R"(<img class="yomitan_image" src="lexiwand://file/k%22q/a.png" style="height:3em;">)"},
        {"image without path", R"({"tag":"img","alt":"a","title":"t"})", ""},
        {"details", R"([{"tag":"details","open":true,"content":{"tag":"summary","content":"s"}},{"tag":"details","open":"true"}])",
         R"(<details class="gloss-sc-details" open><summary class="gloss-sc-summary">s</summary></details><details class="gloss-sc-details"></details>)"},
        {"escaped text", R"("<b>&\"")", "&lt;b&gt;&amp;&quot;"},
    };
    // All cases share one bank, with the terms c0, c1 and so on, so one reader serves them all and
    // the index of a case is also its headword.
    QByteArray bank = "[";
    for (size_t i = 0; i < std::size(cases); ++i)
        bank += QByteArray(i ? "," : "") + "[\"c" + QByteArray::number(qsizetype(i)) + "\",\"\",\"\",\"\",0,[{\"type\":\"structured-content\",\"content\":" +
                cases[i].content + "}]]";
    // The quote in the key would end a src attribute early if it were written as it is, so the
    // image cases expect it as %22.
    const Dictionary dictionary("{}", {{"term_bank_1.json", bank + "]"}}, QStringLiteral("k\"q"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The wrapper around each case is fixed: a headword without a reading, then one glossary
        // div. The div remains even where the content yields nothing, as for the image without a
        // path.
        EXPECT_EQ(dictionary.Markup(QStringLiteral("c%1").arg(i)),
                  R"(<div class="yomitan_headword"><span class="yomitan_term">c)" + std::to_string(i) +
                      R"(</span></div><div class="yomitan_glossary">)" + cases[i].html + "</div>");
    }

    // A whole entry: every glossary item becomes a div; inflections lose their rule names here.
    const Dictionary mixed("{}", {{"tag_bank_1.json", kTags},
                                  {"term_bank_1.json", R"([["<語>","ご","n x","",0,["a & b",{"type":"structured-content","content":"sc"},["base",["past"]],)"
                                                       R"({"type":"image","path":"i.png"},{"type":"text","text":"t"},{"type":"structured-content"},7,[3]],0,"P"]])"}});
    // One structured gloss turns the whole entry into ready HTML, plain glosses included. The
    // eight items give eight divs, and the last three are empty: structured content without
    // content, a bare number and a list without a word. The headword is escaped, as its angle
    // brackets are data.
    EXPECT_EQ(mixed.Markup(QStringLiteral("<語>")),
              R"(<div class="yomitan_headword"><span class="yomitan_term">&lt;語&gt;</span><span class="yomitan_reading">ご</span>)"
              R"(<span class="yomitan_tag" title="noun">n</span><span class="yomitan_tag">x</span><span class="yomitan_tag" title="popular term">P</span></div>)"
              R"(<div class="yomitan_glossary">a &amp; b</div><div class="yomitan_glossary">sc</div>)"
              R"(<div class="yomitan_glossary">→ <a class="yomitan_ref" href="lexiwand://lookup/base">base</a></div>)"
              R"(<div class="yomitan_glossary"><img class="yomitan_image" src="lexiwand://file/k/i.png"></div><div class="yomitan_glossary">t</div>)"
              R"(<div class="yomitan_glossary"></div><div class="yomitan_glossary"></div><div class="yomitan_glossary"></div>)");
}

// Random structured content built from hostile pieces: whatever the tree, the HTML holds only
// allowed elements and attributes, links to lookups or web addresses, files of the dictionary and
// allowed style properties without url(.
class HostileContent {
public:
    // The generator gives the same numbers for the same seed, so a failing tree can be produced
    // again.
    explicit HostileContent(unsigned seed) : m_random(seed) {}

    // Builds one JSON value: text, a pair, a bare number or null, or an element. Elements take
    // three of the six picks, so they make up about half of the nodes.
    std::string Node(int depth) {
        // Below depth 6 only text is produced. Pairs and elements both pass on depth + 1, so this
        // is the one place where the recursion is certain to end.
        switch (depth > 6 ? 0 : Pick(6)) {
            case 0: return Quoted(Text());
            case 1: return "[" + Node(depth + 1) + "," + Node(depth + 1) + "]";
            case 2: return Pick(2) ? "12.5" : "null";
            default: return Element(depth);
        }
    }

private:
    // Gives a number from 0 to n - 1, so n must not be 0. The slight unevenness of the remainder
    // does not matter for choosing samples.
    size_t Pick(size_t n) { return m_random() % n; }
    template <size_t N>
    const char* Of(const char* const (&list)[N]) {
        // The array size is deduced from the argument, so a list can grow without a count to keep
        // in step.
        return list[Pick(N)];
    }
    // Makes a JSON string by escaping quotes and backslashes only. That is enough for the lists
    // here, which hold no control characters, and the bytes of 食 pass through unchanged. New
    // samples with line breaks would need more.
    static std::string Quoted(const std::string& text) {
        std::string out = "\"";
        for (const char c : text) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        return out + "\"";
    }
    // The quote in \" onclick=\"x and the bare angle brackets are there to break out of an
    // attribute or a text if they reach the HTML unescaped, and &amp; shows whether ready entities
    // are taken as plain text.
    std::string Text() {
        static const char* const kTexts[] = {"a", "<script>alert(1)</script>", "\" onclick=\"x", "x onload=y", "&amp;", "'", "<", "食"};
        return Of(kTexts);
    }
    // Writes an object with a tag and a random choice of members. The tag always comes first, so
    // each later member can begin with a comma without checking whether anything precedes it.
    std::string Element(int depth) {
        // Elements that may appear are mixed with ones that may not, along with an upper-case
        // spelling and an empty name, so both keeping and replacing a tag are exercised.
        static const char* const kTags[] = {"script", "iframe", "style", "a", "img", "span", "div", "details", "br", "td", "object", "SCRIPT", "link", "meta", ""};
        static const char* const kHrefs[] = {"javascript:alert(1)", "JAVASCRIPT:x", " javascript:x", "data:text/html,<script>", "vbscript:x",
                                             "http://a/\"onmouseover=\"x", "https://a/b", "?query=%3Cscript%3E", "?query=javascript%3Ax",
                                             "//evil/x", "file:///etc/passwd", "?query=\" onclick=\"", "#top", "lexiwand://file/x"};
        static const char* const kStyles[] = {"color", "position", "background", "behavior", "fontSize", "MozBinding", "backgroundImage",
                                              "listStyleType", "onclick", "content", "textShadow"};
        // Several values hide something behind a valid start or an escape: a second declaration
        // after a semicolon, url spelled with a backslash code, a closing brace, a comment and
        // image-set in mixed case.
        static const char* const kValues[] = {"red", "url(javascript:x)", "URL(x)", "u\\72l(x)", "red; position:fixed", "\"q\"", "expression(alert(1))",
                                              "x}body{color:red", "</style><script>", "1em /* */", "12",
                                              "image-set(\"x.png\" 1x)", "-WEBKIT-IMAGE-SET('x.png' 1x)"};
        static const char* const kProperties[] = {"onclick", "onload", "href", "src", "style", "title", "lang", "path", "open", "alt"};
        std::string out = "{\"tag\":" + Quoted(Of(kTags));
        if (Pick(2)) out += ",\"href\":" + Quoted(Of(kHrefs));
        // Written for any tag, not just img, so a path also turns up where it has no meaning.
        if (Pick(2)) out += ",\"path\":" + Quoted(Pick(2) ? "../../etc/passwd\" onerror=\"x" : "javascript:x");
        // The name may repeat a member written before or after it, such as href, path or style,
        // and then the object has the same key twice. A style given here is a string where an
        // object is usual.
        if (Pick(2)) out += std::string(",\"") + Of(kProperties) + "\":" + Quoted(Text());
        if (Pick(2)) {
            out += ",\"style\":{";
            // Writes one to three declarations. The count is drawn once when the loop starts, not
            // on each pass, and a value is the bare number 3 in one case out of four.
            for (size_t i = 0, n = 1 + Pick(3); i < n; ++i)
                out += std::string(i ? "," : "") + "\"" + Of(kStyles) + "\":" + (Pick(4) ? Quoted(Of(kValues)) : std::string("3"));
            out += "}";
        }
        // Data keys become part of attribute names, so one key looks like an event handler and the
        // other contains a quote, which must not end up in a name.
        if (Pick(3) == 0) out += ",\"data\":{\"onclick\":" + Quoted(Text()) + ",\"x\\\"y\":\"1\"}";
        // Children go one level deeper than their element, which is what brings long chains to the
        // depth limit.
        if (Pick(2)) out += ",\"content\":" + Node(depth + 1);
        return out + "}";
    }
    // Advanced by every choice, so adding or removing a single Pick changes all trees after it.
    std::mt19937 m_random;
};

// The problem with `html`, or "" when it keeps to the allow-lists.
std::string Violation(const QString& html) {
    // The lookup is case-sensitive and the names are in lower case, so an element written in
    // capitals is reported even if its lower-case form is allowed.
    static const QStringList elements{"div", "span", "br", "img", "a", "details", "ruby", "rt", "rp", "table", "thead", "tbody",
                                      "tfoot", "tr", "td", "th", "ol", "ul", "li", "summary"};
    static const QStringList css{"font-style", "font-weight", "font-size", "color", "background", "background-color",
                                 "text-decoration-line", "text-decoration-style", "text-decoration-color", "border-color", "border-style",
                                 "border-radius", "border-width", "clip-path", "vertical-align", "cursor", "text-align", "text-emphasis",
                                 "text-shadow", "margin", "margin-top", "margin-left", "margin-right", "margin-bottom", "padding",
                                 "padding-top", "padding-left", "padding-right", "padding-bottom", "word-break", "white-space",
                                 "list-style-type", "width", "height", "image-rendering"};
    // Matches only tags whose attribute values are quoted and free of quotes and angle brackets.
    // Whatever does not fit stays in the text and is caught by the last check. A name may contain
    // a less-than sign, so <span title="x" <b> matches as one tag and is reported for its
    // attribute <b.
    static const QRegularExpression tag(QStringLiteral(R"(<(/?)([a-zA-Z0-9]+)((?:\s[^\s=>"]+(?:="[^"<>]*")?)*)>)"));
    static const QRegularExpression attribute(QStringLiteral(R"re(\s([^\s=>"]+)(?:="([^"]*)")?)re"));
    if (html.contains(QLatin1String("<script"), Qt::CaseInsensitive)) return "script element";
    // Starts as a copy of the HTML and loses each tag that passes, so in the end only text should
    // be left.
    QString rest = html;
    for (auto tags = tag.globalMatch(html); tags.hasNext();) {
        const auto m = tags.next();
        if (!elements.contains(m.captured(2))) return "element " + m.captured(2).toStdString();
        for (auto attributes = attribute.globalMatch(m.captured(3)); attributes.hasNext();) {
            const auto a = attributes.next();
            const QString name = a.captured(1);
            QString value = a.captured(2);
            // Undoes the escaping so that the checks see the value as a browser would. The
            // ampersand comes last: otherwise &amp;lt; would first become &lt; and then a
            // less-than sign, although it stands for the text &lt;.
            value.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&lt;"), QLatin1String("<"))
                .replace(QLatin1String("&gt;"), QLatin1String(">")).replace(QLatin1String("&amp;"), QLatin1String("&"));
            // Tested ahead of the lists and without regard to case, so every name starting with on
            // is refused whatever follows.
            if (name.startsWith(QLatin1String("on"), Qt::CaseInsensitive)) return "handler " + name.toStdString();
            if (name == QLatin1String("href")) {
                // Relative addresses, fragments and other schemes all fail here, because a link
                // must begin with one of these three prefixes. A link without an href never
                // reaches this line, which is how a refused address may be drawn.
                if (!value.startsWith(QLatin1String("lexiwand://lookup/")) && !value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
                    !value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
                    return "href " + value.toStdString();
            } else if (name == QLatin1String("src")) {
                // The k is the default key of the test dictionary, so an image is accepted only
                // with an address inside this one dictionary.
                if (!value.startsWith(QLatin1String("lexiwand://file/k/"))) return "src " + value.toStdString();
            } else if (name == QLatin1String("style")) {
                // These two are searched for in the whole value, since an allowed property such as
                // background could carry them.
                if (value.contains(QLatin1String("url("), Qt::CaseInsensitive)) return "url( in style";
                if (value.contains(QLatin1String("image-set("), Qt::CaseInsensitive)) return "image-set( in style";
                // Splitting at semicolons exposes a declaration smuggled in through a value:
                // color:red; position:fixed would give a second part whose name is not in the
                // list.
                for (const QString& declaration : value.split(u';', Qt::SkipEmptyParts))
                    if (!css.contains(declaration.section(u':', 0, 0))) return "style " + declaration.toStdString();
            } else if (!QStringList{"class", "lang", "title", "colspan", "rowspan", "open", "alt"}.contains(name) &&
                       !name.startsWith(QLatin1String("data-sc-"))) {
                return "attribute " + name.toStdString();
            }
        }
        // Removes every copy of this exact tag at once. That loses nothing, because an identical
        // tag would pass the same checks.
        rest.replace(m.captured(0), QString());
    }
    // Text has its angle brackets written as entities, so a bare one left over means either
    // unescaped text or a tag the pattern could not read.
    if (rest.contains(u'<') || rest.contains(u'>')) return "markup outside the allowed tags";
    return {};
}

TEST(YomitanArticleTest, HostileStructuredContentStaysInsideTheAllowLists) {
    // The check itself sees each kind of escape.
    for (const char* bad : {"<SCRIPT>", "<span onclick=\"x\">", "<a href=\"javascript:x\">", "<img src=\"file:///x\">",
                            "<span style=\"position:fixed;\">", "<div style=\"color:url(x);\">", "<iframe>", "<span title=\"x\" <b>"})
        EXPECT_NE(Violation(QString::fromUtf8(bad)), "") << bad;

    constexpr int kTrees = 10000;
    // The fixed seed makes the run repeatable, and the one generator is used for all trees in
    // turn.
    HostileContent random(34);
    // The trees become rows r0 to r9999 of a single bank, so the dictionary is written and indexed
    // once rather than 10,000 times.
    QByteArray bank = "[";
    for (int i = 0; i < kTrees; ++i)
        bank += QByteArray(i ? "," : "") + "[\"r" + QByteArray::number(i) + "\",\"\",\"\",\"\",0,[{\"type\":\"structured-content\",\"content\":" +
                QByteArray::fromStdString(random.Node(0)) + "}]]";
    const Dictionary dictionary("{}", {{"term_bank_1.json", bank + "]"}});
    int html = 0;
    for (int i = 0; i < kTrees; ++i) {
        const auto article = dictionary.reader->GetArticle(QStringLiteral("r%1").arg(i));
        // Even a tree that is only null or text must give an article, because the headword is
        // drawn in any case. The index in the message names the row to look at.
        ASSERT_TRUE(article) << i;
        const QString rendered = ArticleHtmlRenderer::Render(*article, QStringLiteral("k"));
        const std::string problem = Violation(rendered);
        // Stops at the first offending tree and prints its HTML, instead of repeating the same
        // failure thousands of times.
        ASSERT_EQ(problem, "") << rendered.toStdString();
        // Counts trees that left at least one element with this class. Those that draw only br or
        // img are not counted, as neither carries it.
        html += rendered.contains(QLatin1String("gloss-sc-")) ? 1 : 0;
    }
    // Guards against a hollow pass: if the content were dropped altogether, no check above would
    // find a problem, so more than 5,000 of the articles must show real elements.
    EXPECT_GT(html, kTrees / 2) << "most trees hold elements";
}

}  // namespace
