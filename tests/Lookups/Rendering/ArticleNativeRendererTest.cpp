/*
 * Checks how article blocks are drawn as a text document, mostly by comparing a compact dump with
 * an expected string. Trees come from the builders, pass through Render and are read back by Dump
 * or from the paragraph formats. Further tests cover which articles can be drawn this way, how
 * dictionary colours are read, which links act, and what happens to extremely deep trees. Palette,
 * zoom, hidden state and callbacks belong to the renderer and are set before it draws.
 */
#include "Lookups/Rendering/ArticleNativeRenderer.h"
#include "Lookups/Rendering/ArticleTextDocument.h"

#include "ArticleBuilders.h"

#include <gtest/gtest.h>

#include <functional>

namespace Lexiwand::Lookups::Rendering {
namespace {

using namespace Testing::Articles;

// Dumps with the renderer's own palette, so that the names sec and acc refer to the colours it
// actually used.
QString Draw(std::vector<ArticleBlock> blocks, ArticleNativeRenderer& renderer) {
    const auto document = renderer.Render(blocks);
    return Dump(*document, renderer.Palette);
}

// Every anchor href of a drawn section, in order.
QStringList Anchors(const ArticleTextDocument& document) {
    QStringList hrefs;
    // Collects one href per run, so a link drawn in several formats would be listed several times.
    // The links tested below hold one plain letter each and give one entry.
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) hrefs << it.fragment().charFormat().anchorHref();
    return hrefs;
}

TEST(ArticleNativeRendererTest, DrawsSectionsAsGoldenDumps) {
    struct Case {
        const char* name;
        // A function rather than a finished tree: blocks hold single-owner nodes, which could not
        // be moved out of a const table. Each call builds a fresh tree.
        std::function<std::vector<ArticleBlock>()> blocks;
        QString expected;
        bool dark = false;
        bool showHidden = false;
    };
    // The margins assume 16 px text at zoom 1. One level is 1.1 * 16 = 17.6, so a block with
    // indent 2 starts at 35.2.
    const Case cases[] = {
        {"white space collapses into one run", [] { return Bs_(B(BlockRole::Flow, L(T("a  \n b")))); }, "¶ \"a b\""},
        {"a break swallows the spaces around it",
         [] { return Bs_(B(BlockRole::Flow, L(T("a "), Br(), T(" b")))); }, "¶ \"a⏎b\""},
        {"two breaks in a row", [] { return Bs_(B(BlockRole::Flow, L(T("a"), Br(), Pbr(), T("b")))); },
         "¶ \"a⏎⏎b\""},
        {"leading breaks and spaces vanish, trailing ones are never written",
         [] { return Bs_(B(BlockRole::Flow, L(Br(), T("  "), T(" a "), Br()))); }, "¶ \"a\""},
        {"a break inside a link is a space",
         [] {
             // Only the break between a and b turns into a space; none is added between "see" and
             // the link, as the text has none there.
             return Bs_(B(BlockRole::Flow, L(T("see"), Link(LinkKind::Lookup, "x", L(T("a"), Br(), T("b"))))));
         },
         "¶ \"see\" \"a b\"{acc,link}"},
        {"a pending space is written before a link",
         [] { return Bs_(B(BlockRole::Flow, L(T("see "), Link(LinkKind::Lookup, "x", L(T("y")))))); },
         "¶ \"see \" \"y\"{acc,link}"},
        {"a blank block without children draws nothing",
         [] { return Bs_(B(BlockRole::Line, L(T(" "), Br(), Hidden(L(T("h"))))), B(BlockRole::Flow, L(T("z")))); },
         "¶ \"z\""},
        {"a blank block with a child draws an empty paragraph, the child one level in",
         [] { return Bs_(B(BlockRole::Flow, L(T(" ")), Bs_(B(BlockRole::Flow, L(T("c")))))); },
         "¶ ¶L17.6 \"c\""},
        {"indent and depth add up", [] { return Bs_(B(BlockRole::Line, L(T("x")), {}, 2)); }, "¶L35.2T3.2 \"x\""},
        {"senses are numbered through nesting",
         [] {
             // One counter runs in reading order across all levels: the nested sense is 2 and the
             // next outer one 3, not 2 again.
             return Bs_(B(BlockRole::Sense, L(T("a")), Bs_(B(BlockRole::Sense, L(T("b"))))),
                        B(BlockRole::Sense, L(T("c"))));
         },
         "¶T7.2 \"1. \"{sec} \"a\" ¶L17.6T7.2 \"2. \"{sec} \"b\" ¶T7.2 \"3. \"{sec} \"c\""},
        {"headword, grammar and example blocks",
         [] {
             return Bs_(B(BlockRole::Headword, L(T("word"))), B(BlockRole::Grammar, L(T("n."))),
                        B(BlockRole::Example, L(T("ex"))));
         },
         "¶T3.2B8 \"word\"{w600} ¶T3.2 \"n.\"{sec} ¶T7.2 \"ex\"{i,sec}"},
        {"bold spans are medium, stress too",
         [] {
             // Both roles give weight 500, so the two spans end up as a single run.
             return Bs_(B(BlockRole::Flow, L(Span(InlineRole::Bold, L(T("b"))), Span(InlineRole::Stress, L(T("s"))))));
         },
         "¶ \"bs\"{w500}"},
        {"an article colour is lightened on a dark card",
         [] { return Bs_(B(BlockRole::Flow, L(Span(InlineRole::Plain, L(T("c")), "#ABC")))); }, "¶ \"c\"{#d0d9e2}",
         true},
        {"black, windowtext and a five-digit colour keep the palette",
         [] {
             // Rejected colours fall back to the role's own: the comment stays secondary, while b
             // and c both take the text colour and merge into one run.
             return Bs_(B(BlockRole::Flow, L(Span(InlineRole::Comment, L(T("a")), "Black"),
                                            Span(InlineRole::Plain, L(T("b")), "windowtext"),
                                            Span(InlineRole::Plain, L(T("c")), "#12345"))));
         },
         "¶ \"a\"{sec} \"bc\""},
        {"a title becomes a tooltip",
         [] {
             // The nullopt fills the colour's place so that the last argument lands in the title.
             // The secondary colour comes from the role.
             return Bs_(B(BlockRole::Flow, L(Span(InlineRole::Abbreviation, L(T("adj.")), std::nullopt, "adjective"))));
         },
         "¶ \"adj.\"{sec,tip=adjective}"},
        {"an empty sound link is a sound button, an empty lookup link nothing",
         [] {
             // A sound link without text can still be played, so it gets an icon to click; a
             // lookup link without text leaves nothing to show.
             return Bs_(B(BlockRole::Flow, L(T("say"), Link(LinkKind::Audio, "a.wav", L()),
                                            Link(LinkKind::Lookup, "w", L()))));
         },
         "¶ \"say\" [icon volume]{link}"},
        {"a span inside a link keeps its own colour",
         [] { return Bs_(B(BlockRole::Flow, L(Link(LinkKind::Lookup, "w", L(Span(InlineRole::Comment, L(T("c")))))))); },
         "¶ \"c\"{sec,link}"},
        {"pictures are left out of links",
         [] {
             // The picture inside the link disappears while its text stays. The one outside is
             // drawn, with size 0x0 because Img sets only a source.
             return Bs_(B(BlockRole::Flow, L(Link(LinkKind::Lookup, "w", L(Img("in.png"), T("x"))), Img("out.png"))));
         },
         "¶ \"x\"{acc,link} [pic out.png 0x0]"},
        {"an expander adds the fold control after its paragraph",
         [] { return Bs_(B(BlockRole::Flow, L(T("a"), Hidden(L(T(" h"))), Exp()))); },
         "¶ \"a\" ¶B8 [icon chevron-down]{link} \"Show more\"{px14,link}"},
        {"shown hidden parts and the fold control to collapse them",
         [] { return Bs_(B(BlockRole::Flow, L(T("a"), Hidden(L(T(" h"))), Exp()))); },
         "¶ \"a h\" ¶B8 [icon chevron-up]{link} \"Show less\"{px14,link}", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArticleNativeRenderer renderer;
        renderer.Palette = ArticlePalette::ForTheme(c.dark);
        renderer.ShowHidden = c.showHidden;
        // The expected dumps contain clickable runs, so the callbacks are in place before drawing,
        // though nothing here activates them.
        renderer.OnLookup = [](const QString&) {};
        renderer.OnAudio = [](const QString&) {};
        renderer.OnToggleHidden = [] {};
        EXPECT_EQ(Draw(c.blocks(), renderer), c.expected);
    }
}

// Draws twice with the same renderer: numbering that carried over would make the second section
// start at 3.
TEST(ArticleNativeRendererTest, SenseNumbersRestartInEverySectionAndSizesFollowTheZoom) {
    ArticleNativeRenderer renderer;
    renderer.Zoom = 1.5;
    const auto senses = [] { return Bs_(B(BlockRole::Sense, L(T("a"))), B(BlockRole::Sense, L(T("b")))); };
    const QString expected = "¶T10.8 \"1. \"{sec} \"a\" ¶T10.8 \"2. \"{sec} \"b\"";
    EXPECT_EQ(Draw(senses(), renderer), expected);
    // The document is kept in a variable because the QTextBlock read below refers into it.
    const auto second = renderer.Render(senses());
    EXPECT_EQ(Dump(*second, renderer.Palette), expected);
    const QTextBlock first = second->begin();
    // 16 px at zoom 1.5 is 24 px. Margins scale alike, 7.2 to 10.8, and the line height comes to
    // 24 * 1.45 = 34.8 px.
    EXPECT_EQ(first.charFormat().property(QTextFormat::FontPixelSize).toInt(), 24);
    EXPECT_DOUBLE_EQ(first.blockFormat().lineHeight(), 16 * 1.5 * 1.45);
    EXPECT_EQ(first.blockFormat().lineHeightType(), QTextBlockFormat::FixedHeight);
}

// Drawing needs at least one section and no ready HTML in any of them; a single HTML section rules
// out the whole article.
TEST(ArticleNativeRendererTest, CanDrawOnlyArticlesMadeOfBlocks) {
    auto html = [] {
        ArticleSection section;
        section.Html = QStringLiteral("<b>x</b>");
        return section;
    };
    // Holds blocks and HTML at once. HTML wins, so having blocks is not enough for CanDraw.
    auto both = [] {
        ArticleSection section = Section(Bs_(B(BlockRole::Flow, L(T("x")))));
        section.Html = QStringLiteral("<b>x</b>");
        return section;
    };
    auto blocks = [] { return Section(Bs_(B(BlockRole::Flow, L(T("x"))))); };
    struct Case {
        const char* name;
        std::shared_ptr<const Article> article;
        bool expected;
    };
    const Case cases[] = {
        {"no sections", MakeArticle(), false},
        {"only ready HTML", MakeArticle(html()), false},
        {"blocks", MakeArticle(blocks(), blocks()), true},
        {"blocks and one HTML section", MakeArticle(blocks(), html()), false},
        {"a section with blocks and ready HTML is written as HTML", MakeArticle(both()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArticleNativeRenderer::CanDraw(*c.article), c.expected);
    }
}

// An empty optional means "keep the palette's colour". Black, white and windowtext give it on
// purpose of this table even though they name colours, as they could vanish against a light or
// dark card.
TEST(ArticleNativeRendererTest, ColoursFromDictionaries) {
    struct Case {
        std::optional<QString> text;
        bool dark;
        std::optional<QColor> expected;
    };
    // Short forms double their digits: #abc is 170, 187, 204. Both dark rows fit a mix of 45%
    // towards white, rounded down: 170 + 0.45 * 85 = 208, and red's 0 becomes 114. "#0x1234" and
    // "#-12345" have six characters after the sign, so length alone does not make a valid colour.
    // Chartreuse shows that a known CSS name can still be refused.
    const Case cases[] = {
        {"#ABC", true, QColor(208, 217, 226)}, {"#abc", false, QColor(0xAA, 0xBB, 0xCC)},
        {" #1A2b3C ", false, QColor(0x1A, 0x2B, 0x3C)}, {"SteelBlue", false, QColor(70, 130, 180)},
        {"grey", false, QColor(128, 128, 128)}, {"Red", true, QColor(255, 114, 114)},
        {"Black", false, std::nullopt}, {"WHITE", true, std::nullopt}, {"windowtext", false, std::nullopt},
        {"#12345", false, std::nullopt}, {"#0x1234", false, std::nullopt}, {"#-12345", false, std::nullopt},
        {"chartreuse", false, std::nullopt}, {"", false, std::nullopt}, {std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.text.value_or("(absent)") + (c.dark ? " dark" : " light")).toStdString());
        EXPECT_EQ(ArticleNativeRenderer::Colour(c.text, c.dark), c.expected);
    }
}

// Tests the rule for addresses twice: through a drawn document, by what its links call, and
// directly through IsOpenableUrl with the same table.
TEST(ArticleNativeRendererTest, LinksRunTheirCallbacksAndOnlyWebAddressesOpen) {
    struct Case {
        const char* target;
        bool opens;
    };
    const Case cases[] = {
        {"http://example.com/a?b=c", true}, {"HTTPS://EXAMPLE.COM/", true},  {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},     {"smb://host/share", false},     {"x-scheme-handler:evil", false},
        {"example.com/page", false},        {"http://", false},              {"", false},
    };
    InlineList inlines;
    for (const Case& c : cases) inlines.push_back(Link(LinkKind::Url, c.target, L(T("u"))));
    inlines.push_back(Link(LinkKind::Lookup, "word", L(T("w"))));
    inlines.push_back(Link(LinkKind::Audio, "snd/a.ogg", L(T("s"))));
    // No callback for video is set here, and the expected calls contain none for it.
    inlines.push_back(Link(LinkKind::Video, "v.mp4", L(T("v"))));

    QStringList calls;
    ArticleNativeRenderer renderer;
    renderer.OnUrl = [&](const QUrl& url) { calls << "url " + url.toString(); };
    renderer.OnLookup = [&](const QString& word) { calls << "lookup " + word; };
    renderer.OnAudio = [&](const QString& path) { calls << "audio " + path; };
    auto document = renderer.Render(Bs_(B(BlockRole::Flow, std::move(inlines))));
    // Each href the document hands out must be accepted by its own Activate.
    for (const QString& href : Anchors(*document)) EXPECT_TRUE(document->Activate(href));
    EXPECT_EQ(calls, QStringList({"url http://example.com/a?b=c", "url https://example.com/", "lookup word",
                                  "audio snd/a.ogg"}));
    // Activate must refuse an action the document did not give out, and also a raw address, so an
    // href cannot be used to open something directly.
    EXPECT_FALSE(document->Activate("action:99"));
    EXPECT_FALSE(document->Activate("file:///etc/passwd"));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(ArticleNativeRenderer::IsOpenableUrl(c.target), c.opens);
    }
}

TEST(ArticleNativeRendererTest, DeepNestingIsDrawnFlatWithoutExhaustingTheStack) {
    constexpr int kDepth = 10'000;
    // Built from the innermost block outwards, so that making the tree needs no recursion. Each
    // round moves the tree so far into a new parent, which then becomes the root.
    ArticleBlock root = B(BlockRole::Flow, L(T("x")));
    for (int i = 0; i < kDepth; ++i) {
        ArticleBlock parent = B(BlockRole::Flow, L(T("x")));
        parent.Children.push_back(std::move(root));
        root = std::move(parent);
    }
    Node span = T("deep");
    for (int i = 0; i < kDepth; ++i) {
        // Even rounds wrap in a hidden part and odd ones in bold, so both kinds of nesting are
        // 5,000 deep.
        Node link = i % 2 ? Span(InlineRole::Bold, L(std::move(span))) : Hidden(L(std::move(span)));
        span = std::move(link);
    }
    ArticleNativeRenderer renderer;
    // Without this the text would not be drawn, since it sits inside hidden parts.
    renderer.ShowHidden = true;
    auto drawn = renderer.Render(Bs_(std::move(root), B(BlockRole::Flow, L(std::move(span)))));
    const QTextDocument& document = *drawn;
    // The chain has one innermost block and 10,000 parents, and the paragraph with the nested
    // spans adds one more: 10,002.
    EXPECT_EQ(document.blockCount(), kDepth + 2);
    // The block before the last is the innermost of the chain. Its margin stops at kMaxDepth
    // levels; uncapped it would be 10,000 * 17.6 = 176,000 px.
    EXPECT_DOUBLE_EQ(document.lastBlock().previous().blockFormat().leftMargin(),
                     ArticleNativeRenderer::kMaxDepth * 1.1 * 16);
    EXPECT_EQ(document.lastBlock().text(), "deep");
}

}  // namespace
}  // namespace Lexiwand::Lookups::Rendering
