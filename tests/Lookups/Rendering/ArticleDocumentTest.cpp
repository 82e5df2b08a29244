// The article page around dictionary HTML: its lock-down, labels and zoom.
#include "Lookups/Rendering/ArticleDocument.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace Lexiwand::Lookups::Rendering {
namespace {

// In the second case the three characters `"\"` become eight: two enclosing quotes, and a
// backslash added before each of the three.
TEST(ArticleDocumentTest, CssStringsEscapeQuotesAndBackslashes) {
    struct Case {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"plain", "Show more", "\"Show more\""},
        {"quote backslash quote", "\"\\\"", "\"\\\"\\\\\\\"\""},
        {"empty", "", "\"\""},
        {"non-latin", "展开", "\"展开\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArticleDocument::ToCssString(c.text), c.expected);
    }
}

TEST(ArticleDocumentTest, ZoomIsWrittenTheSameInEveryLocale) {
    // A default-constructed QLocale copies the current default. That default is shared by the
    // whole process, so it is put back at the end; the checks between are EXPECTs, which do not
    // leave the test early.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QLocale().toString(1.25), "1,25");  // the locale really writes a comma
    // Style sheets need a point as decimal separator, and whole numbers come without a fraction: 1
    // gives "1", not "1.0".
    EXPECT_EQ(ArticleDocument::FormatZoom(1.25), "1.25");
    EXPECT_EQ(ArticleDocument::FormatZoom(1), "1");
    EXPECT_EQ(ArticleDocument::FormatZoom(0.5), "0.5");
    EXPECT_TRUE(ArticleDocument::ZoomScript(1.25).contains("el.style.zoom = '1.25'"));
    EXPECT_TRUE(ArticleDocument::Build("x", false, 1.25, "a", "b").contains("<div id=\"rootwrapper\" style=\"zoom: 1.25\">x</div>"));
    QLocale::setDefault(previous);
}

TEST(ArticleDocumentTest, PolicyComesBeforeAnythingThePageLoads) {
    const QString article = "<img src=\"http://example.org/a.png\"><script>alert(1)</script>";
    const QString light = ArticleDocument::Build(article, false, 1, "Show more", "Show less");
    const QString dark = ArticleDocument::Build(article, true, 1, "Show more", "Show less");
    for (const QString& page : {light, dark}) {
        // A policy in a meta element governs only what follows it, so its position matters as much
        // as its text.
        const qsizetype policy = page.indexOf("http-equiv=\"Content-Security-Policy\"");
        // Has to stop the test: a missing policy gives -1, which would pass the "comes before"
        // checks below.
        ASSERT_GE(policy, 0);
        EXPECT_LT(page.indexOf("<meta charset=\"utf-8\">"), policy);
        // Also proves that a link element exists, since -1 for a missing one would fail.
        EXPECT_LT(policy, page.indexOf("<link"));
        EXPECT_LT(policy, page.indexOf("<body>"));
        EXPECT_TRUE(page.contains("script-src 'none'"));
        EXPECT_TRUE(page.contains("default-src 'none'"));
        // The article itself goes in unchanged; the page adds no script of its own.
        EXPECT_TRUE(page.contains(article));
        // The one script is the article's own.
        EXPECT_EQ(page.count("<script"), 1);
        EXPECT_TRUE(page.contains("--expand-label: \"Show more\"; --collapse-label: \"Show less\""));
    }
    EXPECT_TRUE(light.contains("<!-- White Reader -->"));
    EXPECT_TRUE(light.contains("content=\"light\""));
    EXPECT_FALSE(dark.contains("White Reader"));
    EXPECT_TRUE(dark.contains("<meta name=\"lexiwand-theme\" content=\"dark\">"));
}

}  // namespace
}  // namespace Lexiwand::Lookups::Rendering
