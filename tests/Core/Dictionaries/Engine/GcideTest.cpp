// GCIDE: the format's entities and escapes, its entry markup as article blocks, and the reader over
// small letter files written here.

#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/GcideArticle.h"
#include "Core/Dictionaries/Engine/GcideReader.h"
#include "Core/Dictionaries/Engine/GcideText.h"
#include "EngineTestFiles.h"
#include "Platform/Exceptions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;
using Lexiwand::Testing::DictionaryFiles::WriteFile;

// Wraps the blocks of one GcideArticle in a single-section article and renders it, so markup can
// be checked without an index or letter files. The input is read as Latin-1, so accented letters
// in a case are written as entities such as eacute; the result is UTF-8 and compares directly with
// the expected literals.
std::string Html(const QStringList& headwords, const char* latin1) {
    Article article;
    ArticleSection section;
    // The section holds only a pointer to the styles, so they must outlive the rendering below.
    section.Styles = &ArticleHtmlStyles::Gcide();
    section.Blocks = GcideArticle(headwords, QString::fromLatin1(latin1)).Read();
    article.Sections.push_back(std::move(section));
    return ArticleHtmlRenderer::Render(article, QStringLiteral("g")).toStdString();
}

// Decode replaces what its tables know and leaves everything else exactly as it came, so unknown
// names stay visible in the output instead of disappearing. Entity names are case-sensitive: Uum
// becomes a capital U with umlaut, while EACUTE is kept as written.
TEST(GcideTextTest, EntitiesEscapesAndSpelling) {
    struct Case {
        const char* name;
        QString input, expected;
    };
    // Fractions show the order of choice: frac12 has its own character in the table, frac47 has
    // none and splits into 4/7, and frac3x16 splits at the x into 3/16. Without an x, frac123
    // could mean 1/23 or 12/3, so it stays unchanged. Escapes need two hex digits, so one cut
    // short by the end of the text also stays.
    const Case cases[] = {
        {"known entity", QStringLiteral("caf<eacute/"), QStringLiteral("café")},
        {"case matters", QStringLiteral("<EACUTE/ <Uum/"), QStringLiteral("<EACUTE/ Ü")},
        {"multi-code-point entity", QStringLiteral("<oemac/"), QString::fromUtf16(u"\u014d\u035ee")},
        {"fraction with x", QStringLiteral("<frac3x16/"), QStringLiteral("3/16")},
        {"two-digit fraction not in the table", QStringLiteral("<frac47/"), QStringLiteral("4/7")},
        {"longer fraction without x stays", QStringLiteral("<frac123/"), QStringLiteral("<frac123/")},
        {"table fraction", QStringLiteral("<frac12/"), QStringLiteral("½")},
        {"empty entity", QStringLiteral("a<sb/b"), QStringLiteral("ab")},
        {"question entity", QStringLiteral("<?/"), QStringLiteral("(?)")},
        {"escape of the format's own", QStringLiteral("\\'b0"), QStringLiteral("(?)")},
        {"escape without entry stays", QStringLiteral("\\'9b"), QStringLiteral("\\'9b")},
        {"code page 437 escape", QStringLiteral("\\'80"), QStringLiteral("Ç")},
        {"multi-code-point escape", QStringLiteral("\\'d7"), QString::fromUtf16(u"\u014d\u035ee")},
        {"tags pass through", QStringLiteral("<hw>x</hw>"), QStringLiteral("<hw>x</hw>")},
        {"short escape at the end", QStringLiteral("a\\'8"), QStringLiteral("a\\'8")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GcideText::Decode(c.input), c.expected);
    }
    // Spelling is a separate step for headword notation: the asterisk becomes a middle dot, the
    // double quote a double prime and the backquote a prime. Decode does not do this, since the
    // same characters are ordinary punctuation in running text.
    EXPECT_EQ(GcideText::Spelling(QStringLiteral("A*b\"c`d")), QString::fromUtf16(u"A\u00b7b\u2033c\u2032d"));
    EXPECT_FALSE(GcideText::Escape(u"zz"));
}

// The heading in each expected string comes from the headword list handed to Html, here just Q.
// The ent element in the first case therefore leaves no output, and hw is only a span in the
// grammar line.
TEST(GcideArticleTest, MarkupBecomesBlocks) {
    struct Case {
        const char* name;
        const char* input;
        const char* expected;
    };
    // Where a block starts depends on the context: a def after the grammar line opens a definition
    // block, but after an sn it stays inside that sense. In the last case the ampersand of a
    // literal HTML entity is escaped again, and the lt and gt entities around b come out as text,
    // so decoded angle brackets must not be taken for a tag.
    const Case cases[] = {
        {"headword, grammar line and definition",
         "<p><ent>Quack</ent><br/\n<hw>Quack</hw> <pr>(kw<acr/k)</pr>, <pos>v. i.</pos> <def>To cry like a duck.</def></p>",
         "<h3 class=\"gcide_headword\">Q</h3><p class=\"gcide_grammar\"><span class=\"gcide_hw\">Quack</span> "
         "<span class=\"gcide_pr\">(kwăk)</span>, <span class=\"gcide_pos\">v. i.</span></p>"
         "<p class=\"gcide_definition\"><span>To cry like a duck.</span></p>"},
        {"senses in a row",
         "<sn>1.</sn> <def>One.</def> <sn>2.</sn> <def>Two.</def>",
         "<h3 class=\"gcide_headword\">Q</h3><p class=\"gcide_sense\"><span class=\"gcide_sn\">1.</span> "
         "<span>One.</span></p><p class=\"gcide_sense\"><span class=\"gcide_sn\">2.</span> <span>Two.</span></p>"},
        {"a quotation at a block start is a block, in text a span",
         "<q>Alone</q><p>text <q>inside</q></p>",
         "<h3 class=\"gcide_headword\">Q</h3><p class=\"gcide_quote\"><span class=\"gcide_ex\">Alone</span></p>"
         "<p class=\"gcide_paragraph\">text <span class=\"gcide_ex\">inside</span></p>"},
        {"white space collapses; none after a line break or at a block start",
         "<p>   a \n\n b<br/\n   c</p>",
         "<h3 class=\"gcide_headword\">Q</h3><p class=\"gcide_grammar\">a b<br/>c</p>"},
        {"a line break at a block start, self-closing tags and comments vanish",
         "<p><br/ x<br/> y<-- note -->z<! also !></p>",
         "<h3 class=\"gcide_headword\">Q</h3><p class=\"gcide_grammar\">x yz</p>"},
        {"cross-references are lookup links with decoded, trimmed targets",
         "<p>See <er> caf<eacute/ </er>.</p>",
         "<h3 class=\"gcide_headword\">Q</h3><p class=\"gcide_grammar\">See "
         "<a href=\"lexiwand://lookup/caf%C3%A9\" class=\"gcide_ref\">café</a>.</p>"},
        {"headword notation marks", "<hw>Quack\"er*y</hw>",
         "<h3 class=\"gcide_headword\">Q</h3><p class=\"gcide_grammar\"><span class=\"gcide_hw\">Quack″er·y</span></p>"},
        {"malformed markup never fails",
         "<p>a </i> <unknown>c<def>d</def> 1 < 2",
         "<h3 class=\"gcide_headword\">Q</h3><p class=\"gcide_grammar\">a <span>c</span></p>"
         "<p class=\"gcide_definition\"><span>d</span> 1 &lt; 2</p>"},
        {"text is escaped", "<p>&lt;script&gt; <lt/b<gt/</p>",
         "<h3 class=\"gcide_headword\">Q</h3><p class=\"gcide_grammar\">&amp;lt;script&amp;gt; &lt;b&gt;</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Html({QStringLiteral("Q")}, c.input), c.expected);
    }
}

// Open tags nest at most as deep as the limit; deeper ones and the text inside them join the
// innermost span, and stray closing tags change nothing.
TEST(GcideArticleTest, NestingStopsAtTheLimit) {
    // 200 must stay above the nesting limit, or the depth check would no longer show any clamping.
    // The closing z tags match nothing that is open, so they must not close a b span.
    const QString text = QStringLiteral("<b>").repeated(200) + QStringLiteral("deep") + QStringLiteral("</z>").repeated(50);
    const std::vector<ArticleBlock> blocks = GcideArticle({QStringLiteral("w")}, text).Read();
    int depth = 0;
    // Follows the last inline of each level, starting from the last block because the heading
    // comes before the body. The walk stops at the first inline that is not a container, which is
    // the text.
    const InlineList* list = &blocks.back().Inlines;
    while (!list->empty()) {
        const auto* span = dynamic_cast<const ArticleContainer*>(list->back().get());
        if (!span) break;
        ++depth;
        list = &span->Inlines;
    }
    EXPECT_EQ(depth, ArticleLimits::kMaxNesting);
    // Nesting below the limit has to keep its text through rendering as well.
    EXPECT_TRUE(Html({QStringLiteral("w")}, "<b><b>deep</b></b>").find("deep") != std::string::npos);
}

// Gives each test its own temporary folder, deleted with the fixture. Readers are locals of the
// test body, so they are gone before the folder is.
class GcideReaderTest : public ::testing::Test {
protected:
    QString Folder() const { return m_folder.path(); }
    void Letter(const char* name, const QByteArray& text) { WriteFile(m_folder.filePath(QLatin1String(name)), text); }
    QTemporaryDir m_folder;
};

// One lower-case and one upper-case file name are used, and both must be recognised as letter
// files.
TEST_F(GcideReaderTest, IndexesEntriesAndAnswersWords) {
    Letter("CIDE.B",
           "<-- header -->\n<p><ent>Bar</ent><br/\n<ent>Barre</ent><br/\n<hw>Bar</hw> <def>A rod.</def></p>\n"
           "<p><ent>B<eacute/b<eacute/</ent><br/\n<hw>B<eacute/b<eacute/</hw> <def>A baby.</def></p>\n"
           "<p><ent>Bar</ent><br/\n<hw>Bar</hw>, <pos>v. t.</pos> <def>To fasten.</def></p>\n");
    Letter("cide.c", "<p><ent>Cat</ent><br/\n<def>A cat.</def></p>\n<p><ent>Cut no closing tag <def>Cut.</def>\n");
    GcideReader reader(Folder(), QStringLiteral("g"), {});
    // Counts headwords, not entries or distinct words: Bar, Barre, Bébé, the second Bar and Cat
    // make 5. The unclosed Cut adds nothing, but Cat before it in the same file is kept.
    EXPECT_EQ(reader.Info().WordCount, 5);
    EXPECT_EQ(reader.Info().Format, QStringLiteral("gcide"));

    // The second headword of a joined entry leads to the whole entry, whatever the case of the
    // query, and the heading lists all headwords of that entry.
    const auto barre = reader.GetArticle(u"barre");
    ASSERT_TRUE(barre);
    ASSERT_EQ(barre->Sections.size(), 1u);
    const auto html = ArticleHtmlRenderer::Render(*barre, QStringLiteral("g"));
    EXPECT_TRUE(html.contains(QStringLiteral("Bar, Barre</h3>"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("A baby"))) << "an entry ends where the next starts";

    // Each entry with a matching headword becomes one section, so the noun and the verb both
    // appear in the article.
    const auto bar = reader.GetArticle(u"Bar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Sections.size(), 2u) << "two entries, each once";
    // The file spells this word with entities, so headwords must be decoded before they are
    // indexed.
    EXPECT_TRUE(reader.GetArticle(QStringLiteral("bébé")));
    const auto cat = reader.GetArticle(u"cat");
    ASSERT_TRUE(cat);
    EXPECT_TRUE(ArticleHtmlRenderer::Render(*cat, QStringLiteral("g")).contains(QStringLiteral("A cat.")));
    EXPECT_FALSE(reader.GetArticle(u"cut")) << "a tag without its closing tag ends the indexing of its file";
    // An unknown word or resource gives an empty result, not an exception.
    EXPECT_FALSE(reader.GetArticle(u"dog"));
    EXPECT_FALSE(reader.GetResource(QStringLiteral("x.png")));
}

// INFO alone does not make a GCIDE folder, and the failure comes from the constructor, before any
// lookup.
TEST_F(GcideReaderTest, AFolderWithoutLetterFilesFails) {
    Letter("INFO", "about");
    EXPECT_THROW(GcideReader(Folder(), QStringLiteral("g"), {}), Lexiwand::Platform::FileNotFound);
}

}  // namespace
