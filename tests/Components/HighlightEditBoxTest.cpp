// The highlight editor: stored tagged HTML shows decoded and is stored escaped again, and the
// button adds or removes highlights as the selection asks.

#include "Components/HighlightEditBox.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using Lexiwand::Components::HighlightEditBox;

namespace {

// Each case loads `in`, then checks the visible text and the tagged form read back. The tagged
// form is written anew from the document, not echoed, so `out` can differ from `in`: a\r\nb comes
// back as a\nb, an empty run disappears, and &#233; comes back as the plain letter é. Only a
// complete u pair counts as markup.
TEST(HighlightEditBoxTest, TaggedTextRoundTrips) {
    struct Case {
        const char* name;
        const char* in;
        const char* shown;  // the editor's text
        const char* out;
    };
    for (const Case& c : {
             Case{"plain", "er rannte", "er rannte", "er rannte"},
             Case{"one run", "er <u>rannte</u> weg", "er rannte weg", "er <u>rannte</u> weg"},
             Case{"runs at both ends", "<u>a</u>b<u>c</u>", "abc", "<u>a</u>b<u>c</u>"},
             Case{"line break inside a run", "<u>a\nb</u> c", "a\nb c", "<u>a\nb</u> c"},
             Case{"windows line break", "a\r\nb", "a\nb", "a\nb"},
             Case{"empty run dropped", "a<u></u>b", "ab", "ab"},
             Case{"references show decoded", "&lt;tr&gt; &amp; <u>&quot;x&#233;&quot;</u>", "<tr> & \"xé\"",
                  "&lt;tr&gt; &amp; <u>&quot;xé&quot;</u>"},
             Case{"other markup is text", "x <b>y</b> 1<2", "x <b>y</b> 1<2", "x &lt;b&gt;y&lt;/b&gt; 1&lt;2"},
             Case{"unclosed tag is text", "a<u>b", "a<u>b", "a&lt;u&gt;b"},
             Case{"empty", "", "", ""},
         }) {
        SCOPED_TRACE(c.name);
        // A new box for each case, so no text or format is left over from the one before.
        HighlightEditBox box;
        // Attached before the load, so a signal sent from inside SetTaggedText would be caught.
        QSignalSpy changed(&box, &HighlightEditBox::TaggedTextChanged);
        box.SetTaggedText(QString::fromUtf8(c.in));
        EXPECT_EQ(box.Editor()->toPlainText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(box.TaggedText(), QString::fromUtf8(c.out));
        EXPECT_TRUE(changed.isEmpty());  // loading is not an edit
    }
}

// A selection that lies wholly in highlighted text offers removal, and one that includes plain
// text offers adding. A caret stands for the entire run around it, but only when it is strictly
// inside that run.
TEST(HighlightEditBoxTest, ButtonAddsAndRemovesHighlights) {
    struct Case {
        const char* name;
        const char* in;
        // Positions count the shown characters, not the tags. In "er rannte weg" 4 to 7 is "ann",
        // so removing it leaves "r" and "te" highlighted on either side.
        int from, to;  // the selection; equal for a caret
        bool shown;
        bool removeMode;
        const char* after;  // once the button is clicked
    };
    const std::vector<Case> cases = {
        {"plain selection adds", "er rannte weg", 3, 9, true, false, "er <u>rannte</u> weg"},
        {"partly highlighted selection adds", "er <u>ran</u>nte", 3, 9, true, false, "er <u>rannte</u>"},
        {"highlighted selection removes", "er <u>rannte</u> weg", 4, 7, true, true, "er <u>r</u>ann<u>te</u> weg"},
        {"caret inside a run removes the run", "er <u>rannte</u> weg", 5, 5, true, true, "er rannte weg"},
        {"caret at the run's edge shows nothing", "er <u>rannte</u> weg", 3, 3, false, false, "er <u>rannte</u> weg"},
        {"caret in plain text shows nothing", "er rannte", 1, 1, false, false, "er rannte"},
    };
    HighlightEditBox box;
    box.resize(300, 120);
    box.show();
    box.activateWindow();
    // The button's visibility is read from a window that is really on screen, so the test stops
    // here if it never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.SetTaggedText(QString::fromUtf8(c.in));
        box.Editor()->setFocus();
        // This cursor is separate from the editor's own, and the selection takes effect only with
        // setTextCursor below.
        QTextCursor cursor(box.Editor()->document());
        cursor.setPosition(c.from);
        // The first setPosition moved the anchor too. KeepAnchor now stretches the selection from
        // there, and equal positions leave a plain caret.
        cursor.setPosition(c.to, QTextCursor::KeepAnchor);
        box.Editor()->setTextCursor(cursor);
        EXPECT_EQ(box.ActionButton()->isVisible(), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(box.ActionButton()->isChecked(), c.removeMode);
        // Created after the load and the selection, so the single signal expected below can only
        // come from the click.
        QSignalSpy changed(&box, &HighlightEditBox::TaggedTextChanged);
        QTest::mouseClick(box.ActionButton(), Qt::LeftButton);
        EXPECT_EQ(box.TaggedText(), QString::fromUtf8(c.after));
        // An assertion rather than an expectation, because the next line reads the first entry and
        // the list must not be empty.
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed.first().first().toString(), QString::fromUtf8(c.after));
        EXPECT_FALSE(box.ActionButton()->isVisible());
    }

    // Typing is an edit: the tagged form follows, and a highlight stays on text typed inside it.
    box.SetTaggedText(QStringLiteral("<u>ab</u>"));
    box.Editor()->setFocus();
    QTextCursor caret(box.Editor()->document());
    caret.setPosition(1);
    box.Editor()->setTextCursor(caret);
    QTest::keyClicks(box.Editor(), QStringLiteral("x"));
    EXPECT_EQ(box.TaggedText(), QStringLiteral("<u>axb</u>"));
    // Typed markup characters stay text: stored escaped, so Anki shows them as typed.
    box.SetTaggedText(QString());
    box.Editor()->setFocus();
    QTest::keyClicks(box.Editor(), QStringLiteral("2<3 & 4>1"));
    EXPECT_EQ(box.TaggedText(), QStringLiteral("2&lt;3 &amp; 4&gt;1"));
    // The stored spelling coming back from the binding keeps the caret where it is.
    box.SetTaggedText(QStringLiteral("caf&#233; 1<2"));
    QTextCursor inside(box.Editor()->document());
    inside.setPosition(2);
    box.Editor()->setTextCursor(inside);
    // The caret sits after "ca". This string is not what TaggedText would write, which has é and
    // &lt;, so the load has to be recognised as the same content despite the different spelling.
    box.SetTaggedText(QStringLiteral("caf&#233; 1<2"));
    EXPECT_EQ(box.Editor()->textCursor().position(), 2);
    EXPECT_EQ(box.Editor()->toPlainText(), QStringLiteral("café 1<2"));
}

TEST(HighlightEditBoxTest, BothThemesColoursCountAsHighlight) {
    EXPECT_TRUE(HighlightEditBox::IsHighlightColor(QColor(255, 255, 153)));
    EXPECT_TRUE(HighlightEditBox::IsHighlightColor(QColor(128, 128, 26)));
    // Plain yellow is close to the light theme's colour but must not be taken for a highlight.
    EXPECT_FALSE(HighlightEditBox::IsHighlightColor(QColor(255, 255, 0)));
    // A theme switch re-colours the runs and keeps the text.
    HighlightEditBox box;
    box.SetTaggedText(QStringLiteral("a <u>b</u>"));
    QPalette dark = box.palette();
    // The Base role alone is darkened, and that is enough for the box to change its highlight
    // colour.
    dark.setColor(QPalette::Base, Qt::black);
    box.setPalette(dark);
    EXPECT_EQ(box.HighlightColor(), QColor(128, 128, 26));
    EXPECT_EQ(box.TaggedText(), QStringLiteral("a <u>b</u>"));
}

}  // namespace
