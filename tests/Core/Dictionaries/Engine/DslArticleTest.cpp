/*
 * Checks how DSL markup becomes article HTML, and that the forward token search finds what a plain
 * search finds. Each markup body goes through one helper that converts it to a section, renders
 * the article and peels off the wrapper divs, so the expected strings hold little beyond what the
 * markup itself gives. A table covers the single rules, while separate tests cover an optional
 * part that spans lines, very deep nesting and backslash escapes. The last test runs the search
 * object beside indexOf over the same texts.
 */
#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/DslArticle.h"
#include "Core/Dictionaries/Engine/ForwardSearch.h"

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;

// The body converted and rendered with the DSL style set, without the section's wrapper divs.
std::string Html(const char* body, QStringList headwords = {}, int32_t number = 1) {
    // The only abbreviation known here is "n.", so "[p]n.[/p]" gets a title and "[p]v.[/p]" gets
    // none. The key "dictionary" reaches the element ids cut to its first seven letters, as in
    // "Odiction_7_expand".
    DslArticle converter(QStringLiteral("dictionary"), {{QStringLiteral("n."), QStringLiteral("noun")}});
    Article article;
    article.Sections.push_back(converter.Render(headwords, QString::fromUtf8(body), number));
    std::string html = ArticleHtmlRenderer::Render(article, QStringLiteral("d")).toStdString();
    const std::string open = "<div class=\"dsl_article\">", close = "</div>";
    // The outer div has to go first, because the inner one is looked for only at the very start of
    // what is left. The length of one closing tag is cut from the end for each opening removed.
    if (html.rfind(open, 0) == 0) html = html.substr(open.size(), html.size() - open.size() - close.size());
    const std::string body1 = "<div class=\"dsl_definition\">";
    // With headwords the remaining text starts with the headword div, so nothing is cut here and
    // the definition div stays in the result.
    if (html.rfind(body1, 0) == 0) html = html.substr(body1.size(), html.size() - body1.size() - close.size());
    return html;
}

TEST(DslArticleTest, ConvertsMarkupForgivingly) {
    struct Case {
        const char* name;
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {"plain lines", "one\r\ntwo\n", "one<p></p>two<p></p>"},
        {"numbered line", "[m1]text[/m]", "<div class=\"dsl_m1\">text</div>"},
        {"bare m line", "[m]text[/m]", "<div class=\"dsl_m\">text</div>"},
        {"closing the outer closes the inner", "[b]a[i]b[/b]c",
         "<b class=\"dsl_b\">a<i class=\"dsl_i\">b</i></b>c"},
        {"stray closings ignored", "a[/i]b[/m1]c", "abc"},
        {"unknown tag: empty vanishes, with text shown", "[zz][/zz]x[q 1]y[/q]",
         "x<span class=\"dsl_unknown\">[q 1]y</span>"},
        {"colour default and given", "[c]g[/c][c red]r[/c]",
         "<span style=\"color:green\">g</span><span style=\"color:red\">r</span>"},
        {"abbreviation gets its title", "[p]n.[/p] [p]v.[/p]",
         "<span title=\"noun\" class=\"dsl_p\">n.</span> <span class=\"dsl_p\">v.</span>"},
        {"sound, picture, video", "[s]a.wav[/s][s]p.png[/s][video]v.mp4[/video]",
         "<span class=\"dsl_s_wav\"><script type=\"text/javascript\"></script><a href=\"lexiwand://audio/d/a.wav\">"
         "<img src=\"lexiwand://asset/Images/ArticleIcons/playsound.svg\" border=\"0\" align=\"absmiddle\" alt=\"Play\"/></a></span>"
         "<img src=\"lexiwand://file/d/p.png\" alt=\"p.png\"/>"
         "<span class=\"dsl_video\"><a href=\"lexiwand://video/d/v.mp4\">v.mp4</a></span>"},
        {"unterminated media is text", "[s]a.wav", "a.wav"},
        {"angle reference equals ref", "<<cat>>|[ref]cat[/ref]",
         "<a href=\"lexiwand://lookup/cat\" class=\"dsl_ref\">cat</a>|<a href=\"lexiwand://lookup/cat\" class=\"dsl_ref\">cat</a>"},
        {"url link", "[url]https://example.org[/url]", "<a href=\"https://example.org\">https://example.org</a>"},
        {"escapes", "\\[b\\] \\\\ \\{{x", "[b] \\ {{x"},
        {"comment joins text", "a{{note}}b", "ab"},
        {"unterminated comment drops the rest", "a{{note b", "a"},
        {"lone brackets are text", "a [b <c < d", "a [b &lt;c &lt; d"},
        {"css skipped", "a[css]x{}[/css]b", "ab"},
        {"structure-only tags", "[trs]a[/trs][lang id=1]b[/lang]", "ab"},
        {"stress, transcription, sub, sup", "[']a[/'][t]b[/t][sub]c[/sub][sup]d[/sup]",
         "<span class=\"dsl_stress_with_accent\">a</span><span class=\"dsl_t\">b</span><sub>c</sub><sup>d</sup>"},
        {"line break", "a[br]b", "a<br/>b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Html(c.body), c.expected);
    }
}

TEST(DslArticleTest, OptionalPartContinuesOnEachLineWithOneExpander) {
    // The optional part opens on the first line and closes on the third, so each line's div gets a
    // span of its own, numbered 0, 1 and 2. The "a " before it and the " e" after it stay outside
    // the spans.
    const std::string html = Html("[m1]a [*]b\n[m1]c\n[m2]d[/*] e", {QStringLiteral("one"), QStringLiteral("two")}, 7);
    // The button appears once, in the last headword's paragraph, and reaches all three spans
    // through the id prefix they share.
    const std::string expander = "<button class=\"hidden_expand_opt\" "
                                 "data-expand-id=\"Odiction_7_expand\" data-optional-prefix=\"Odiction_7_opt_\" onclick=\"expandOptionalPart('Odiction_7_expand','Odiction_7_opt_')\">"
                                 "<img src=\"lexiwand://asset/Images/ArticleIcons/expand_opt.svg\" id=\"Odiction_7_expand\" alt=\"[+]\"/></button>";
    EXPECT_EQ(html, "<div class=\"dsl_headwords\"><p>one</p><p>two " + expander + "</p></div><div class=\"dsl_definition\">"
                    "<div class=\"dsl_m1\">a <span class=\"dsl_opt\" id=\"Odiction_7_opt_0\">b<p></p></span></div>"
                    "<div class=\"dsl_m1\"><span class=\"dsl_opt\" id=\"Odiction_7_opt_1\">c<p></p></span></div>"
                    "<div class=\"dsl_m2\"><span class=\"dsl_opt\" id=\"Odiction_7_opt_2\">d</span> e</div></div>");
}

TEST(DslArticleTest, DeepNestingAndHugeInputStayBounded) {
    std::string deep;
    // This makes 200,000 nested openings, so a converter or renderer that called itself once per
    // level would risk running out of stack. The closings added below name a tag that was never
    // opened.
    for (int i = 0; i < 100'000; ++i) deep += "[b][trs]";
    deep += "x";
    for (int i = 0; i < 1'000; ++i) deep += "[/zz]";
    const std::string html = Html(deep.c_str());
    EXPECT_NE(html.find('x'), std::string::npos);
    // A doubled backslash gives one, an escaped bracket gives the bracket, and a backslash with
    // nothing after it stays.
    EXPECT_EQ(DslArticle::Unescape(u"a\\\\b\\]c\\"), QStringLiteral("a\\b]c\\"));
}
}  // namespace

namespace {
// The markup scans' search answers as indexOf does, for every start a forward parser may use,
// whatever it searched for before.
TEST(ForwardSearchTest, AnswersAsIndexOfForEveryForwardStart) {
    using Lexiwand::Core::Dictionaries::Engine::ForwardSearch;
    const struct {
        const char* name;
        const char16_t* text;
    } texts[] = {
        {"none", u"plain text"},
        {"several", u"a]b[/p]c]]d[/p]"},
        {"at the ends", u"]x]"},
        {"empty", u""},
    };
    const QStringView tokens[] = {u"]", u"[/p]", u">>"};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        const QStringView text(t.text);
        for (qsizetype step = 1; step <= 3; ++step) {
            // One object serves all three tokens while the start moves forward, so an answer it
            // keeps for one token must not disturb another. With step 3 on the second text, "]" is
            // found at 1 from start 0 and must then be found at 6 from start 3.
            ForwardSearch search(text);
            for (qsizetype from = 0; from <= text.size(); from += step)
                for (const QStringView token : tokens) EXPECT_EQ(search.Find(token, from), text.indexOf(token, from)) << from;
        }
    }
}
}  // namespace
