// Ctrl+C over the overlay on a real X server: the selected text of native card text and of real
// article pages (Qt WebEngine) reaches the clipboard, chosen by focus; nothing selected leaves the
// clipboard alone.
#include "Lookups/Views/OverlaySelectionCopier.h"

#include "Lookups/Rendering/ArticleFakes.h"
#include "Lookups/Rendering/ArticleWebSupport.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace Lexiwand::Lookups::Views {
namespace {

using namespace Testing::Articles;
using Testing::WaitUntil;

// Initialised at namespace scope, so PrepareApplication has run during static initialisation,
// ahead of any test and of whatever main builds.
const bool kPrepared = [] {
    Rendering::WebViewEnvironment::PrepareApplication();
    return true;
}();

// Selects the first occurrence of `text` in the page, in the program's script world.
QString SelectInPage(const QString& text) {
    // The text goes between single quotes as it stands, so pass plain words without quotes,
    // backslashes or percent signs. It must also lie within one text node, since each node is
    // searched alone. For "banana" in "apple banana cherry", indexOf gives 6 and the range runs
    // from 6 to 12. The script returns true once something is selected and false when no node
    // holds the text, which is why callers assert on the result.
    return QStringLiteral(
               "(() => { const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT); let node;"
               " while ((node = walker.nextNode())) { const at = node.data.indexOf('%1'); if (at < 0) continue;"
               " const range = document.createRange(); range.setStart(node, at); range.setEnd(node, at + %2);"
               " const selection = window.getSelection(); selection.removeAllRanges(); selection.addRange(range);"
               " return true; } return false; })()")
        .arg(text)
        .arg(text.size());
}

// Stacks every kind of text source in one column: a label, a text block, two loaded pages and a
// page without an article. The label is added before the block and page 0 before page 1, and the
// tests rely on that order when they expect the "first" selection.
class SelectionCopierTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kPrepared);
        ASSERT_TRUE(Rendering::WebViewEnvironment::IsRuntimeAvailable()) << "Qt WebEngine's helper process is missing";
    }
    void SetUp() override {
        // The skip returns from SetUp at once and the test body does not run, so nothing touches
        // the pointers that are still null.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        auto* column = new QVBoxLayout(&root);
        label = new QLabel(QStringLiteral("label words"));
        // A QLabel ignores setSelection unless its text is selectable.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
        block = new QTextBrowser;
        block->setPlainText(QStringLiteral("native article text"));
        column->addWidget(block);
        pages[0] = std::make_unique<ShownView>(source, settings, entries[0]);
        pages[1] = std::make_unique<ShownView>(source, settings, entries[1]);
        column->addWidget(&pages[0]->view);
        column->addWidget(&pages[1]->view);
        // Gets no article at all, so a search over the pages has to pass over it without failing
        // or waiting for it.
        notYetShown = new Rendering::ArticleWebView(source, settings);
        column->addWidget(notYetShown);
        root.resize(600, 700);
        root.show();
        ASSERT_TRUE(WaitUntil([&] { return root.isVisible(); }));
        // Both pages must have their text before a test goes on, because SelectInPage would find
        // nothing in an empty document.
        ASSERT_TRUE(pages[0]->ShowAndWait({nullptr, QStringLiteral("apple banana cherry")}));
        ASSERT_TRUE(pages[1]->ShowAndWait({nullptr, QStringLiteral("damson elder fig")}));
    }
    // Blocks until the asynchronous query has its answer. An empty optional compares unequal to
    // any text, so a missing selection fails an EXPECT_EQ cleanly.
    std::optional<QString> Selected() { return Platform::RunSync(OverlaySelectionCopier::SelectedTextAsync(&root)); }
    void ClearSelections() {
        label->setSelection(0, 0);
        // textCursor() returns a copy, so the cleared cursor has to be set back to take effect.
        QTextCursor cursor = block->textCursor();
        cursor.clearSelection();
        block->setTextCursor(cursor);
        for (auto& page : pages) Evaluate(page->view, QStringLiteral("window.getSelection().removeAllRanges(); true"));
    }
    // The first setPosition places the anchor and the second drags the end away from it. In
    // "native article text", (7, 7) selects "article" and (0, 6) selects "native".
    void SelectBlock(int from, int length) {
        QTextCursor cursor(block->document());
        cursor.setPosition(from);
        cursor.setPosition(from + length, QTextCursor::KeepAnchor);
        block->setTextCursor(cursor);
    }

    // Members are built in this order: the folder gives the container its path, and the container
    // feeds the settings that the views receive.
    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath("settings.json")};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    std::shared_ptr<FolderSource> source = std::make_shared<FolderSource>(folder.path());
    FakeEntry entries[2];
    QWidget root;
    QLabel* label = nullptr;
    QTextBrowser* block = nullptr;
    // Declared after root and so destroyed before it. The views are members of these objects, not
    // heap children, so they must leave root before it deletes its remaining children.
    std::unique_ptr<ShownView> pages[2];
    Rendering::ArticleWebView* notYetShown = nullptr;
};

TEST_F(SelectionCopierTest, TheFocusedSelectionWinsThenTheFirstNativeOneThenAPages) {
    // All four sources hold a different selection at once, so the text that comes back tells which
    // one was chosen.
    ASSERT_EQ(Evaluate(pages[0]->view, SelectInPage(QStringLiteral("banana"))), QVariant(true));
    ASSERT_EQ(Evaluate(pages[1]->view, SelectInPage(QStringLiteral("elder"))), QVariant(true));
    label->setSelection(0, 5);  // "label"
    SelectBlock(7, 7);          // "article"

    // No focus anywhere in the tree: the first native selection.
    EXPECT_EQ(Selected(), QStringLiteral("label"));
    // The focused text block, though the label comes first.
    block->setFocus();
    EXPECT_EQ(Selected(), QStringLiteral("article"));
    // A focused page: a page's selection comes before any native one.
    pages[0]->view.Browser()->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return root.focusWidget() && pages[0]->view.isAncestorOf(root.focusWidget()); }));
    EXPECT_EQ(Selected(), QStringLiteral("banana"));

    // Without native selections: a page's (the page not yet shown is skipped).
    root.setFocus();
    // Clears the native selections by hand, because ClearSelections would empty the pages too.
    // "banana" and "elder" both remain, and the earlier page wins.
    label->setSelection(0, 0);
    QTextCursor cursor = block->textCursor();
    cursor.clearSelection();
    block->setTextCursor(cursor);
    EXPECT_EQ(Selected(), QStringLiteral("banana"));
    // With the first page emptied, the search has to go on to the second.
    Evaluate(pages[0]->view, QStringLiteral("window.getSelection().removeAllRanges(); true"));
    EXPECT_EQ(Selected(), QStringLiteral("elder"));
}

TEST_F(SelectionCopierTest, CopyPutsTheSelectionOnTheClipboardAndNothingLeavesItAlone) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"), QClipboard::Clipboard);
    ClearSelections();
    OverlaySelectionCopier::CopySelection(&root);
    // The copy is asynchronous and its absence gives no signal, so this waits out 500 ms on a
    // condition that is never true before looking at the clipboard.
    WaitUntil([] { return false; }, 500);
    EXPECT_EQ(clipboard->text(QClipboard::Clipboard), QStringLiteral("before"));

    ASSERT_EQ(Evaluate(pages[1]->view, SelectInPage(QStringLiteral("damson elder"))), QVariant(true));
    OverlaySelectionCopier::CopySelection(&root);
    EXPECT_TRUE(WaitUntil([&] { return clipboard->text(QClipboard::Clipboard) == QStringLiteral("damson elder"); }, 10000))
        << clipboard->text(QClipboard::Clipboard).toStdString();

    // The page still has "damson elder" selected, so this also shows the native selection being
    // preferred.
    SelectBlock(0, 6);
    OverlaySelectionCopier::CopySelection(&root);
    EXPECT_TRUE(WaitUntil([&] { return clipboard->text(QClipboard::Clipboard) == QStringLiteral("native"); }, 10000));
}

TEST(SelectionCopierAnswer, OnlyABooleanAndAStringAreAnAnswer) {
    EXPECT_EQ(OverlaySelectionCopier::ParseAnswer(QVariantList{true, QStringLiteral("x")}),
              std::make_pair(true, QStringLiteral("x")));
    // In turn: an invalid variant, a bare string, a list that is too short, and the right two
    // types in the wrong order. QVariant would convert the string "x" to true, so the last case
    // fails only if types are checked rather than converted.
    for (const QVariant& bad : {QVariant(), QVariant(QStringLiteral("x")), QVariant(QVariantList{true}),
                                QVariant(QVariantList{QStringLiteral("x"), true})}) {
        SCOPED_TRACE(bad.typeName() ? bad.typeName() : "invalid");
        EXPECT_THROW(OverlaySelectionCopier::ParseAnswer(bad), Platform::InvalidData);
    }
}

}  // namespace
}  // namespace Lexiwand::Lookups::Views
