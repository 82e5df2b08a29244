/*
 * Most tests here build an article by hand as sections holding blocks, which hold inline nodes and
 * child blocks, then compare the whole rendered string. Exact comparison means that any change in
 * attribute order, escaping or grouping shows up. The tree owns its nodes through unique pointers,
 * so the small helpers move parts into place and a part is used up once passed on. The remaining
 * tests give strings directly to the functions that escape text, rewrite links, decode entities
 * and look up languages and MIME types.
 */
#include "Core/Dictionaries/Engine/ArticleHtml.h"
#include "Core/Dictionaries/Engine/ArticleHtmlRenderer.h"
#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"
#include "Core/Dictionaries/Engine/ArticleLimits.h"
#include "Core/Dictionaries/Engine/ArticlePlainText.h"
#include "Core/Dictionaries/Engine/HtmlEntities.h"
#include "Core/Dictionaries/Engine/Languages.h"
#include "Core/Dictionaries/Engine/MimeTypes.h"

#include <gtest/gtest.h>

namespace {
using namespace Lexiwand::Core::Dictionaries::Engine;

// The section only borrows the styles, so they must outlive it; the tests pass the shared static
// sets. Null is allowed and means that blocks produce no output.
ArticleSection Section(const ArticleHtmlStyles* styles, std::vector<ArticleBlock> blocks, std::optional<QString> cssClass = {}) {
    ArticleSection section;
    section.Styles = styles;
    section.Blocks = std::move(blocks);
    section.Class = std::move(cssClass);
    return section;
}

// An initializer list would copy its elements, and blocks cannot be copied because they own their
// inline nodes. The longer overloads build on this one.
std::vector<ArticleBlock> Of(ArticleBlock a) {
    std::vector<ArticleBlock> v;
    v.push_back(std::move(a));
    return v;
}
std::vector<ArticleBlock> Of(ArticleBlock a, ArticleBlock b) {
    auto v = Of(std::move(a));
    v.push_back(std::move(b));
    return v;
}
std::vector<ArticleBlock> Of(ArticleBlock a, ArticleBlock b, ArticleBlock c) {
    auto v = Of(std::move(a), std::move(b));
    v.push_back(std::move(c));
    return v;
}

std::string Render(Article& article, const QString& key = QStringLiteral("dict")) {
    return ArticleHtmlRenderer::Render(article, key).toStdString();
}

std::string RenderOne(ArticleSection section) {
    Article article;
    article.Sections.push_back(std::move(section));
    return Render(article);
}

TEST(ArticleHtmlRendererTest, SectionsWrapAndPassHtmlThrough) {
    Article article;
    ArticleSection html;
    // Ready HTML takes precedence over blocks, so the "ignored" headword below must not appear in
    // the result.
    html.Html = QStringLiteral("<b>raw</b>");
    html.Blocks = Of(ArticleBlock::Text(BlockRole::Headword, QStringLiteral("ignored")));
    html.Styles = &ArticleHtmlStyles::StarDict();
    article.Sections.push_back(std::move(html));
    ArticleSection empty;
    empty.Class = QStringLiteral("e");
    empty.Html = QString();
    article.Sections.push_back(std::move(empty));
    // Without styles the headword is dropped but the wrapper for the class remains. The next
    // section has neither styles nor class and adds nothing at all.
    article.Sections.push_back(Section(nullptr, Of(ArticleBlock::Text(BlockRole::Headword, QStringLiteral("x"))), QStringLiteral("nostyle")));
    article.Sections.push_back(Section(nullptr, Of(ArticleBlock::Text(BlockRole::Headword, QStringLiteral("x")))));
    // An empty block still produces its element, which is the closing h3 pair in the expected
    // text.
    article.Sections.push_back(Section(&ArticleHtmlStyles::StarDict(), Of(ArticleBlock(BlockRole::Headword))));
    EXPECT_EQ(Render(article), "<b>raw</b><div class=\"e\"></div><div class=\"nostyle\"></div><h3 class=\"sdct_headwords\"></h3>");
}

TEST(ArticleHtmlRendererTest, GroupsIndentsAndRoles) {
    ArticleBlock line = ArticleBlock::Text(BlockRole::Line, QStringLiteral("a<b"));
    // In the DSL set the indent selects the class, so 1 gives dsl_m1. In the plain line set it
    // becomes that many non-breaking spaces, three for the block below.
    line.Indent = 1;
    ArticleBlock indented = ArticleBlock::Text(BlockRole::Line, QStringLiteral("x"));
    indented.Indent = 3;
    const auto sense = [](const char* text) { return ArticleBlock::Text(BlockRole::Sense, QString::fromUtf8(text)); };

    struct Case {
        const char* name;
        ArticleSection section;
        std::string expected;
    };
    std::vector<Case> cases;
    // Neighbouring blocks that belong to the same group share one wrapper, and a flow block adds
    // no element of its own inside it.
    cases.push_back({"DSL line and flow share one group", Section(&ArticleHtmlStyles::Dsl(), Of(std::move(line), ArticleBlock::Text(BlockRole::Flow, QStringLiteral("f")))),
                     "<div class=\"dsl_definition\"><div class=\"dsl_m1\">a&lt;b</div>f</div>"});
    // A group closes as soon as a block of another group follows, so the second sense opens a new
    // list instead of joining the first.
    cases.push_back({"WordNet senses, examples, senses",
                     Section(&ArticleHtmlStyles::WordNet(), Of(sense("s1"), ArticleBlock::Text(BlockRole::Example, QStringLiteral("e1")), sense("s2"))),
                     "<ol class=\"wordnet_senses\"><li>s1</li></ol><ul class=\"wordnet_examples\"><li>e1</li></ul>"
                     "<ol class=\"wordnet_senses\"><li>s2</li></ol>"});
    cases.push_back({"text lines indent with spaces", Section(&ArticleHtmlStyles::TextLines(), Of(std::move(indented))),
                     "<div>&nbsp;&nbsp;&nbsp;x</div>"});
    // The children's list must close before the h3 does, so the sense that follows the headword
    // cannot continue it and starts its own.
    ArticleBlock parent = ArticleBlock::Text(BlockRole::Headword, QStringLiteral("h"));
    parent.Children = Of(sense("c1"), sense("c2"));
    cases.push_back({"children render inside their block with their own groups",
                     Section(&ArticleHtmlStyles::Jmdict(), Of(std::move(parent), sense("s"))),
                     "<h3 class=\"jmdict_headword\">h<ol class=\"jmdict_senses\"><li>c1</li><li>c2</li></ol></h3>"
                     "<ol class=\"jmdict_senses\"><li>s</li></ol>"});
    // Sections are moved out of the cases, so the loop needs mutable references and can use each
    // case once.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenderOne(std::move(c.section)), c.expected);
    }
}

TEST(ArticleHtmlRendererTest, InlineNodes) {
    ArticleBlock block(BlockRole::Flow);
    // A role without a style falls back to a bare span, and the null title below adds no
    // attribute.
    auto& plain = AddInline<ArticleSpan>(block.Inlines, InlineRole::Sound);  // absent from the Gcide set
    plain.Title = QString();
    AddInline<ArticleText>(plain.Inlines, QStringLiteral("p"));
    // Nodes are held by pointer, so this reference stays valid while more nodes are appended to
    // the block.
    auto& styled = AddInline<ArticleSpan>(block.Inlines, InlineRole::Headword);
    // Attributes are written as given, quotes included, while the title is escaped and turns t"q
    // into t&quot;q.
    styled.Attributes = QStringLiteral("data-x=\"1\"");
    styled.Title = QStringLiteral("t\"q");
    styled.Color = QStringLiteral("red");
    AddInline<ArticleLineBreak>(block.Inlines);
    AddInline<ArticleParagraphBreak>(block.Inlines);
    // An audio link has no text of its own and shows the play icon.
    AddInline<ArticleLink>(block.Inlines, LinkKind::Audio, QStringLiteral("snd/a.wav"));
    AddInline<ArticleText>(AddInline<ArticleLink>(block.Inlines, LinkKind::Video, QStringLiteral("v.mp4")).Inlines, QStringLiteral("v"));
    // Lookup words are percent-encoded as UTF-8: é becomes %C3%A9 and the space %20.
    AddInline<ArticleText>(AddInline<ArticleLink>(block.Inlines, LinkKind::Lookup, QStringLiteral("café au")).Inlines, QStringLiteral("l"));
    AddInline<ArticleText>(AddInline<ArticleLink>(block.Inlines, LinkKind::Url, QStringLiteral("https://e.org/?a=1&b")).Inlines, QStringLiteral("u"));
    // An address with this scheme gets no anchor, so just its text "js" is left in the output.
    AddInline<ArticleText>(AddInline<ArticleLink>(block.Inlines, LinkKind::Url, QStringLiteral("javascript:alert(1)")).Inlines, QStringLiteral("js"));
    // The path is not percent-encoded, so the space in it stays, and it serves as the alternative
    // text as well.
    AddInline<ArticleImage>(block.Inlines, QStringLiteral("img/a b.png"));
    // Before and After are written unescaped around the children, which are rendered in the usual
    // way.
    auto& raw = AddInline<ArticleRaw>(block.Inlines);
    raw.Before = QStringLiteral("<x>");
    raw.After = QStringLiteral("</x>");
    AddInline<ArticleText>(raw.Inlines, QStringLiteral("r"));
    EXPECT_EQ(RenderOne(Section(&ArticleHtmlStyles::Gcide(), Of(std::move(block)))),
              "<span>p</span><span data-x=\"1\" title=\"t&quot;q\" style=\"color:red\" class=\"gcide_hw\"></span><br/><p></p>"
              "<script type=\"text/javascript\"></script><a href=\"lexiwand://audio/dict/snd/a.wav\"><img src=\"lexiwand://asset/"
              "Images/ArticleIcons/playsound.svg\" border=\"0\" align=\"absmiddle\" alt=\"Play\"/></a>"
              "<a href=\"lexiwand://video/dict/v.mp4\">v</a>"
              "<a href=\"lexiwand://lookup/caf%C3%A9%20au\" class=\"gcide_ref\">l</a>"
              "<a href=\"https://e.org/?a=1&amp;b\">u</a>js"
              "<img src=\"lexiwand://file/dict/img/a b.png\" alt=\"img/a b.png\"/><x>r</x>");
}

TEST(ArticleHtmlRendererTest, HiddenPartsAreNumberedPerSectionAndIdsAreEscaped) {
    Article article;
    // The second prefix holds both kinds of quote, because ids end up in HTML attributes and also
    // in a script string inside onclick.
    for (const QString& prefix : {QStringLiteral("s1"), QStringLiteral("a'b\"c")}) {
        ArticleBlock block(BlockRole::Line);
        // Two hidden parts get the numbers 0 and 1, and the count starts again at 0 in the next
        // section. The expander finds them through the common start of their ids, such as s1_opt_.
        AddInline<ArticleText>(AddInline<ArticleHidden>(block.Inlines).Inlines, QStringLiteral("h"));
        AddInline<ArticleHidden>(block.Inlines);
        AddInline<ArticleExpander>(block.Inlines);
        ArticleSection section = Section(&ArticleHtmlStyles::Dsl(), Of(std::move(block)));
        section.IdPrefix = prefix;
        article.Sections.push_back(std::move(section));
    }
    const std::string html = Render(article);
    // In an id the apostrophe can stay, as the attribute uses double quotes. Inside onclick it
    // also gets a backslash, since there it would end the script string: a'b"c is written as
    // a\'b&quot;c.
    EXPECT_EQ(html,
              "<div class=\"dsl_definition\"><div class=\"dsl_m0\"><span class=\"dsl_opt\" id=\"s1_opt_0\">h</span>"
              "<span class=\"dsl_opt\" id=\"s1_opt_1\"></span> <button class=\"hidden_expand_opt\" "
              "data-expand-id=\"s1_expand\" data-optional-prefix=\"s1_opt_\" "
              "onclick=\"expandOptionalPart('s1_expand','s1_opt_')\"><img src=\"lexiwand://asset/Images/ArticleIcons/"
              "expand_opt.svg\" id=\"s1_expand\" alt=\"[+]\"/></button></div></div>"
              "<div class=\"dsl_definition\"><div class=\"dsl_m0\"><span class=\"dsl_opt\" id=\"a'b&quot;c_opt_0\">h</span>"
              "<span class=\"dsl_opt\" id=\"a'b&quot;c_opt_1\"></span> <button class=\"hidden_expand_opt\" "
              "data-expand-id=\"a'b&quot;c_expand\" data-optional-prefix=\"a'b&quot;c_opt_\" "
              "onclick=\"expandOptionalPart('a\\'b&quot;c_expand','a\\'b&quot;c_opt_')\"><img src=\"lexiwand://asset/"
              "Images/ArticleIcons/expand_opt.svg\" id=\"a'b&quot;c_expand\" alt=\"[+]\"/></button></div></div>");
}

TEST(ArticleHtmlRendererTest, DeepTreesRenderAsTextBeyondTheLimitAndDieWithoutRecursion) {
    constexpr int kDepth = 30'000;
    Article article;
    {
        ArticleBlock root(BlockRole::Flow);
        // Always points at the innermost list, so each pass adds a span one level deeper without
        // recursion.
        InlineList* list = &root.Inlines;
        for (int i = 0; i < kDepth; ++i) list = &AddInline<ArticleSpan>(*list, InlineRole::Bold).Inlines;
        AddInline<ArticleText>(*list, QStringLiteral("a<b"));
        ArticleBlock* block = &root;
        for (int i = 0; i < kDepth; ++i) {
            block->Children.emplace_back(BlockRole::Line);
            // Stays valid because the parent's vector gets no further children. Moving the root
            // into the section afterwards is fine, as the pointer is no longer used.
            block = &block->Children.back();
        }
        AddInline<ArticleText>(block->Inlines, QStringLiteral("bottom"));
        article.Sections.push_back(Section(&ArticleHtmlStyles::Dsl(), Of(std::move(root))));
    }
    const std::string html = Render(article);
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        // Moves on by one character after a match, which also ends the loop once nothing more is
        // found.
        for (size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
        return n;
    };
    // Of 30,000 nested spans and 30,000 nested blocks, exactly the permitted number open an
    // element. The text at the bottom of each chain must still appear, and still be escaped.
    EXPECT_EQ(count("<b class=\"dsl_b\">"), static_cast<size_t>(ArticleLimits::kMaxNesting));
    EXPECT_EQ(count("<div class=\"dsl_m0\">"), static_cast<size_t>(ArticleLimits::kMaxNesting));
    EXPECT_NE(html.find("a&lt;b"), std::string::npos);
    EXPECT_NE(html.find("bottom"), std::string::npos);
    // The thousands of empty line blocks in between add no blank lines.
    EXPECT_EQ(ArticlePlainText::Render(article), QStringLiteral("a<b\nbottom"));
    // Nodes that simply destroyed their children would use stack for each of the 30,000 levels, so
    // this line relies on the trees being taken apart iteratively.
    article.Sections.clear();  // destroys both deep trees
}

TEST(ArticlePlainTextTest, ReadsAsTheRenderedArticle) {
    Article article;
    ArticleBlock headword = ArticleBlock::Text(BlockRole::Headword, QStringLiteral("maison"));
    ArticleBlock line(BlockRole::Line);
    // The two spaces are repeated after the line break within the block, while the child has an
    // indent of 0 and does not inherit them.
    line.Indent = 2;
    AddInline<ArticleSpan>(line.Inlines, InlineRole::Bold).Inlines.push_back(std::make_unique<ArticleText>(QStringLiteral("1°")));
    AddInline<ArticleText>(line.Inlines, QStringLiteral(" Bâtiment"));
    AddInline<ArticleLineBreak>(line.Inlines);
    // Sounds and pictures have no text, so they read as the markers [sound] and [picture: p.png].
    AddInline<ArticleLink>(line.Inlines, LinkKind::Audio, QStringLiteral("a.wav"));
    AddInline<ArticleImage>(line.Inlines, QStringLiteral("p.png"));
    line.Children.push_back(ArticleBlock::Text(BlockRole::Line, QStringLiteral("child")));
    article.Sections.push_back(Section(&ArticleHtmlStyles::TextLines(), Of(std::move(headword), std::move(line))));
    ArticleSection html;
    // Entities are decoded, the line break with its spaces shrinks to one space, script content is
    // left out, and the list item starts on a new line.
    html.Html = QStringLiteral("<p>One &amp;\n  <b>two</b></p><script>x()</script><ul><li>three</li></ul>");
    article.Sections.push_back(std::move(html));
    // A section without styles is skipped here too, matching the HTML renderer, and leaves no
    // trailing line break.
    article.Sections.push_back(Section(nullptr, Of(ArticleBlock::Text(BlockRole::Line, QStringLiteral("unstyled")))));
    EXPECT_EQ(ArticlePlainText::Render(article).toStdString(),
              "maison\n  1° Bâtiment\n  [sound][picture: p.png]\nchild\nOne & two\nthree");
}

TEST(ArticleHtmlTest, EscapeAndLookupReference) {
    // The apostrophe is left alone, so escaped text fits in double-quoted attributes but not in
    // single-quoted ones.
    EXPECT_EQ(ArticleHtml::Escape(u"it's <a & \"b\">"), QStringLiteral("it's &lt;a &amp; &quot;b&quot;&gt;"));
    // The slash is encoded as well, so a word containing one stays a single path segment. The
    // letter ü takes two UTF-8 bytes, giving %C3%BC.
    EXPECT_EQ(ArticleHtml::LookupReference(u"a-b._~ /ü"), QStringLiteral("lexiwand://lookup/a-b._~%20%2F%C3%BC"));
}

TEST(ArticleHtmlTest, LinkResourcesRewritesOnlyRelativeReferences) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // Rewritten attributes come out with double quotes and without spaces around the equals sign,
    // while the attribute name keeps its case. Anything with a scheme, a leading // or #, or no
    // value stays exactly as it was. This also leaves bword: and entry: links for the
    // cross-reference step.
    const Case cases[] = {
        {"<img src='img/a b.png'>", "<img src=\"lexiwand://file/dict/img/a b.png\">"},
        {"<a HREF = \"x.wav\">", "<a HREF=\"lexiwand://file/dict/x.wav\">"},
        {"<img src=\"http://e.org/a.png\">", "<img src=\"http://e.org/a.png\">"},
        {"<a href=\"bword://cat\">", "<a href=\"bword://cat\">"},
        {"<a href=\"entry:cat\">", "<a href=\"entry:cat\">"},
        {"<a href=\"//cdn/x\"><a href=\"#top\">", "<a href=\"//cdn/x\"><a href=\"#top\">"},
        {"<img src=\"\">", "<img src=\"\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(ArticleHtml::LinkResources(QString::fromUtf8(c.input), QStringLiteral("dict")).toStdString(), c.expected);
    }
}

TEST(ArticleHtmlTest, LinkCrossReferencesMakesLookupLinks) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // In the first case the entity is decoded before the word is encoded, and the fragment is
    // dropped. A fragment without a word stays as a link within the page, and a reference with
    // neither is unchanged. The scheme matches in any case, but the word keeps its own, as in Dog.
    const Case cases[] = {
        {"<a href=\"bword://caf&eacute;#sense2\">x</a>", "<a href=\"lexiwand://lookup/caf%C3%A9\">x</a>"},
        {"<a class=k href='entry:#frag'>x</a>", "<a class=k href=\"#frag\">x</a>"},
        {"<a href=\"entry://\">x</a>", "<a href=\"entry://\">x</a>"},
        {"<A HREF=\"BWORD:Dog\">", "<A HREF=\"lexiwand://lookup/Dog\">"},
        {"<a href=\"http://e.org\">", "<a href=\"http://e.org\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(ArticleHtml::LinkCrossReferences(QString::fromUtf8(c.input)).toStdString(), c.expected);
    }
}

TEST(HtmlEntitiesTest, DecodesKnownReferencesOnly) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // The closing semicolon is required, so "&amp" stays as typed. 0xD800 is half of a surrogate
    // pair and 1114112 is 0x110000, one above the last Unicode code point, so neither is decoded.
    // In "&&lt;" the first ampersand stays as text and the second one starts the reference.
    const Case cases[] = {
        {"a &amp; b", "a & b"}, {"caf&eacute;", "café"},       {"&#233;&#xE9;&#XE9;", "ééé"}, {"&#x1F600;", "😀"},
        {"&nosuch; &amp", "&nosuch; &amp"}, {"&#xD800; &#1114112;", "&#xD800; &#1114112;"}, {"&#-5; &#x;", "&#-5; &#x;"},
        {"&&lt;", "&<"}, {"&apos;&thetasym;", "'ϑ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(HtmlEntities::Decode(QString::fromUtf8(c.input)).toStdString(), c.expected);
    }
}

TEST(LanguagesAndMimeTypesTest, Tables) {
    // Names are matched after trimming and without regard to case; an unknown name gives an empty
    // string.
    EXPECT_EQ(Languages::FromName(u"  English "), QStringLiteral("en"));
    EXPECT_EQ(Languages::FromName(u"germannewspelling"), QStringLiteral("de"));
    EXPECT_EQ(Languages::FromName(u"Klingon"), QString());
    using Pair = std::pair<QString, QString>;
    // The first name with a usable pair decides, so de-fr is not reached. Spaces around the dash
    // and capitals are tolerated: "(En - RU)" gives en and ru.
    EXPECT_EQ(Languages::FromNames({QStringLiteral("English-Russian Dictionary (En - RU)"), QStringLiteral("x (de-fr)")}),
              Pair(QStringLiteral("en"), QStringLiteral("ru")));
    // Missing names are skipped, and "e" is too short for a language code. Three-letter codes in
    // the next check are returned unchanged, not shortened to two.
    EXPECT_EQ(Languages::FromNames({std::nullopt, QStringLiteral("(e-ru)")}), Pair());
    EXPECT_EQ(Languages::FromNames({QStringLiteral("(eng-rus)")}), Pair(QStringLiteral("eng"), QStringLiteral("rus")));

    EXPECT_EQ(MimeTypes::ForPath(u"snd/A.MP3"), QStringLiteral("audio/mpeg"));
    // Just the last extension counts, so this looks up "gz", which falls to the general binary
    // type. In the next path the dot belongs to a folder, so there is no extension.
    EXPECT_EQ(MimeTypes::ForPath(u"x.tar.gz"), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(MimeTypes::ForPath(u"dir.d/noext"), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(MimeTypes::ForPath(u"a.woff2"), QStringLiteral("font/woff2"));
}
}  // namespace
