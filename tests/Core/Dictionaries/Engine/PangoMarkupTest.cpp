/*
 * Pins down how Pango markup turns into article content. Most cases pass a markup string through
 * StarDictReader::AppendFieldSections and ArticleHtmlRenderer and compare the exact HTML, while
 * the nesting test calls PangoMarkup::Convert itself and walks the resulting tree of inlines. The
 * inputs are all literals, so these tests run without downloaded dictionaries.
 */
#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/ArticlePlainText.h"
#include "Core/Dictionaries/Engine/PangoMarkup.h"
#include "Core/Dictionaries/Engine/StarDictReader.h"

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;

// The HTML of a 'g' field holding `markup`, without the section wrapper.
std::string RenderField(const QString& markup) {
    Article article;
    StarDictReader::AppendFieldSections(markup.toUtf8(), QStringLiteral("g"), QStringLiteral("k"), article.Sections);
    const QString html = ArticleHtmlRenderer::Render(article, QStringLiteral("k"));
    const QString open = QStringLiteral("<div class=\"sdct_g\">");
    EXPECT_TRUE(html.startsWith(open) && html.endsWith(QLatin1String("</div>"))) << html.toStdString();
    // The 6 is the length of the closing "</div>". A field "x" renders to 38 characters, of which
    // the opening tag takes 20, so mid(20, 12) leaves "<div>x</div>". The check above does not
    // stop the helper, so with a wrong wrapper the cut still happens and the comparison fails as
    // well.
    return html.mid(open.size(), html.size() - open.size() - 6).toStdString();
}

TEST(PangoMarkupTest, MarkupBecomesFormattedLines) {
    // Accepted markup becomes one div per source line, and an element still open at a line end is
    // closed and reopened on the next line. Input with an unknown element, a bad attribute or
    // unbalanced tags is shown as escaped text instead, tags included. A numeric size counts
    // 1024ths of a point, so 12288 gives 12pt; weight 700 means bold and 400 adds nothing.
    const struct {
        const char* name;
        const char* markup;
        const char* html;
    } cases[] = {
        {"bold, as in the czech dictionary", "<b>manilské konopí</b>, vlákno", "<div><b>manilské konopí</b>, vlákno</div>"},
        {"coloured spans, as in XMLittre", "<span foreground=\"#0000CD\">Il n'est</span>, <span foreground=\"#B22222\">PASC.</span>",
         "<div><span style=\"color:#0000CD\">Il n'est</span>, <span style=\"color:#B22222\">PASC.</span></div>"},
        {"nested elements", "<i><small>(a) prép.</small></i>",
         "<div><i><span style=\"font-size:smaller\">(a) prép.</span></i></div>"},
        {"simple elements", "<u>u</u><sub>2</sub><sup>3</sup><s>s</s><big>B</big><tt>t</tt>",
         "<div><u>u</u><sub>2</sub><sup>3</sup><span style=\"text-decoration:line-through\">s</span>"
         "<span style=\"font-size:larger\">B</span><span style=\"font-family:monospace\">t</span></div>"},
        {"span attributes", "<span weight='bold' style=\"italic\" foreground=\"red\" background=\"#fff\" size=\"x-large\" "
                            "underline=\"single\" strikethrough=\"true\" font_family=\"Serif\">x</span>",
         "<div><span style=\"color:red\"><span style=\"background-color:#fff;font-size:x-large;text-decoration:line-through\">"
         "<b><i><u>x</u></i></b></span></span></div>"},
        {"numeric weight and size", "<span weight=\"700\" size=\"12288\">x</span><span weight=\"400\">y</span>",
         "<div><span style=\"font-size:12pt\"><b>x</b></span>y</div>"},
        {"unsafe colour dropped", "<span foreground=\"red;background:url(x)\">x</span>", "<div>x</div>"},
        {"entities", "a &amp; b &lt;c&gt; &#233;&#x263A;", "<div>a &amp; b &lt;c&gt; é☺</div>"},
        {"unknown elements shown as text", "<foo a=\"1\">x</foo> <br/>", "<div>&lt;foo a=&quot;1&quot;&gt;x&lt;/foo&gt; &lt;br/&gt;</div>"},
        {"markup root and comments", "<markup><!-- note -->x</markup>", "<div>x</div>"},
        {"elements continue over line ends, indents kept", "<i>a\n  b</i>\n\n<b>c</b>",
         "<div><i>a</i></div><div>&nbsp;&nbsp;<i>b</i></div><div></div><div><b>c</b></div>"},
        {"crossed elements", "<b>x</i>", "<div>&lt;b&gt;x&lt;/i&gt;</div>"},
        {"element left open", "<b>x", "<div>&lt;b&gt;x</div>"},
        {"lone less-than sign", "a < b", "<div>a &lt; b</div>"},
        {"bad attribute", "<span foreground=red>x</span>", "<div>&lt;span foreground=red&gt;x&lt;/span&gt;</div>"},
        {"attributes on a simple element", "<b x=\"1\">x</b>", "<div>&lt;b x=&quot;1&quot;&gt;x&lt;/b&gt;</div>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenderField(QString::fromUtf8(c.markup)), c.html);
    }
}

TEST(PangoMarkupTest, DeepNestingIsFlattened) {
    // The depth must stay far above ArticleLimits::kMaxNesting, or the flattening is not
    // exercised.
    const int depth = 30'000;
    QString markup = QStringLiteral("<b>").repeated(depth) + QStringLiteral("deep") + QStringLiteral("</b>").repeated(depth);
    const auto blocks = PangoMarkup::Convert(markup);
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 1u);
    int levels = 0;
    const InlineList* list = &blocks->front().Inlines;
    // Follows the first child down until a text node or an empty list ends the chain. The NodeKind
    // check is what makes the cast to ArticleSpan valid.
    while (!list->empty() && list->front()->NodeKind() == InlineKind::Span) {
        list = &static_cast<const ArticleSpan&>(*list->front()).Inlines;
        ++levels;
    }
    EXPECT_EQ(levels, ArticleLimits::kMaxNesting);
    // The levels beyond the limit lose their spans but not their content, and the surplus closing
    // tags leave no trace in the text.
    EXPECT_EQ(ArticlePlainText::OfBlocks(*blocks), QStringLiteral("deep\n"));
}
}  // namespace
