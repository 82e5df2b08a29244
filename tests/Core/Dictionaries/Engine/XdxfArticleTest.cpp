/*
 * Checks how XDXF text becomes an article tree, mainly by rendering the tree to HTML and comparing
 * the whole string, so a lost, added or misplaced node shows up. One table covers markup that is
 * well formed, broken or unknown. Two further tests work below the HTML: one walks the tree itself
 * to measure its depth, the other calls the attribute parser directly.
 */
#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/XdxfArticle.h"

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;

// The converted text rendered with the XDXF style set: a compact, complete picture of the tree.
std::string Html(const char* xdxf) {
    Article article;
    ArticleSection section;
    // The style set supplies the class names seen in the expected strings, such as xdxf_k, so
    // these strings depend on it as much as on the conversion.
    section.Styles = &ArticleHtmlStyles::Xdxf();
    section.Blocks = XdxfArticle::Convert(QString::fromUtf8(xdxf));
    article.Sections.push_back(std::move(section));
    return ArticleHtmlRenderer::Render(article, QStringLiteral("d")).toStdString();
}

TEST(XdxfArticleTest, ConvertsMarkupForgivingly) {
    struct Case {
        const char* name;
        const char* input;
        const char* expected;
    };
    // Broken nesting is repaired as the text is read: in the case that closes co while gr is open,
    // both spans end there and the y lands outside them, while a closing tag with no open partner
    // vanishes.
    const Case cases[] = {
        {"plain lines", "one\r\ntwo", "one<br/>two"},
        {"leading spaces survive", "a\n   b c", "a<br/>\xC2\xA0\xC2\xA0\xC2\xA0" "b c"},
        {"entities decode, then escape", "fish &amp; chips &lt;", "fish &amp; chips &lt;"},
        {"nested roles", "<k>cat <tr>k\xC3\xA6t</tr></k>",
         "<span class=\"xdxf_k\">cat <span class=\"xdxf_tr_old\">k\xC3\xA6t</span></span>"},
        {"stray closing tag ignored", "a</dtrn>b", "ab"},
        {"missing closing supplied", "<dtrn>open", "<span class=\"xdxf_dtrn\">open</span>"},
        {"closing the outer closes the inner", "<co><gr>x</co>y",
         "<span class=\"xdxf_co_old\"><span class=\"xdxf_gr_old\">x</span></span>y"},
        {"colour default", "<c>g</c><c c=\"red\">r</c>",
         "<span style=\"color:green\">g</span><span style=\"color:red\">r</span>"},
        {"example credit", "<ex author=\"Hugo\" source='Les Mis'>quote</ex>",
         "<span author=\"Hugo\" source='Les Mis' class=\"xdxf_ex_old\">quote<span class=\"xdxf_ex_source\">Hugo, Les Mis</span></span>"},
        {"kref links to the lookup", "see <kref> caf&eacute; </kref>.",
         "see <a href=\"lexiwand://lookup/caf%C3%A9\" class=\"xdxf_kref\">café</a>."},
        {"rref is an image", "<rref>pic.png</rref>", "<img src=\"lexiwand://file/d/pic.png\" alt=\"pic.png\" class=\"xdxf_rref\"/>"},
        {"unknown tag stays raw", "<b>bold</b><br/>", "<b>bold</b><br></br>"},
        {"iref keeps web addresses only", "<iref href=\"https://e.org\">w</iref><iref href=\"javascript:x()\">j</iref>",
         "<a href=\"https://e.org\">w</a>j"},
        {"lone less-than is text", "1 < 2 <3>", "1 &lt; 2 <3></3>"},
        {"quoted greater-than inside a tag", "<abbr title=\"a>b\">n.</abbr>", "<span title=\"a>b\" class=\"xdxf_abbr\">n.</span>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Html(c.input), c.expected);
    }
}

TEST(XdxfArticleTest, DeepNestingIsBounded) {
    std::string deep;
    // None of these tags is closed, so without a limit the tree would be 100,000 spans deep, and
    // recursive code that renders or frees it could exhaust the stack.
    for (int i = 0; i < 100'000; ++i) deep += "<co>";
    deep += "x";
    const auto blocks = XdxfArticle::Convert(QString::fromStdString(deep));
    int depth = 0;
    const InlineList* list = &blocks.front().Inlines;
    // Follows the first child only, which is enough because every span here has a single line of
    // descent. Checking the kind first is what makes the cast valid.
    while (!list->empty() && list->front()->NodeKind() == InlineKind::Span) {
        list = &static_cast<const ArticleSpan&>(*list->front()).Inlines;
        ++depth;
    }
    // Equality shows both that the limit holds and that nesting is kept right up to it.
    EXPECT_EQ(depth, ArticleLimits::kMaxNesting);
}

TEST(XdxfArticleTest, AttributeValues) {
    EXPECT_EQ(XdxfArticle::AttributeValue(u"c=\"red\"", u"c"), QStringLiteral("red"));
    // An unquoted value in front does not stop the search for a later attribute.
    EXPECT_EQ(XdxfArticle::AttributeValue(u"x=1 c='blue'", u"c"), QStringLiteral("blue"));
    // The name has to match as a whole: the c at the end of cc does not count.
    EXPECT_EQ(XdxfArticle::AttributeValue(u"cc=\"red\"", u"c"), std::nullopt);
    EXPECT_EQ(XdxfArticle::AttributeValue(u"c=red", u"c"), std::nullopt);
    // A value needs its closing quote. Without one the result is nullopt rather than the rest of
    // the text.
    EXPECT_EQ(XdxfArticle::AttributeValue(u"c=\"red", u"c"), std::nullopt);
}
}  // namespace
