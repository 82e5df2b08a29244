// The overlay's session rules as a user meets them once a card is open, over the real program on a
// desktop with and without a compositor: a second hotkey over the card, a click on empty space,
// the blank-screen warning, and Ctrl+C.
#include "App/LookupEndToEnd.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Lexiwand::Testing::EndToEnd;
using Lexiwand::Testing::WaitUntil;

namespace {

// Runs each overlay test on a desktop with a compositor and on one without, the parameter choosing
// which through Compositor(). The tests share one pattern: show a Chinese sentence, start the
// program, look up 图书馆 and wait for "library" on its card, then act on the open overlay. Results
// are read from outside the program: from the screen, the clipboard, the saved words, and the key
// and press counts of the text window.
class OverlayEndToEndTest : public LookupEndToEndTest, public ::testing::WithParamInterface<bool> {
protected:
    bool Compositor() const override { return GetParam(); }
    const QString kSentence = QStringLiteral("我们在图书馆学习中文");
};

TEST_P(OverlayEndToEndTest, HotkeyOverTheOpenCardReadsTheScreenBeneathIt) {
    TextWindow window(kSentence);
    ASSERT_TRUE(window.ShowOnScreen());
    StartProgram(QStringLiteral("zh-CN"));
    ASSERT_TRUE(LookUp(window, QStringLiteral("图书馆"), QStringLiteral("library")));
    // The sentence beneath is Chinese, so the English word can only be found inside the card.
    const QRect inCard = FindOnScreen(QStringLiteral("library"));
    ASSERT_TRUE(inCard.isValid());

    // The hotkey over the card's own word: the new capture must not see the card.
    const int captures = Stamps(QStringLiteral("capture"));
    Hotkey(inCard.center());
    // The first lookup has already left capture stamps, so the count must rise above the earlier
    // value rather than just be nonzero.
    ASSERT_TRUE(WaitUntil([&] { return Stamps(QStringLiteral("capture")) > captures; }, 30000)) << Stderr().toStdString();
    WaitUntil([] { return false; }, 3000);  // recognition and, were it wrong, a card
    const QString screen = ReadScreen(kScreen);
    EXPECT_FALSE(screen.contains(QStringLiteral("library"), Qt::CaseInsensitive)) << screen.toStdString();

    // The program is stopped before its database is read, so it can no longer add a word after the
    // check.
    StopProgram();
    const QStringList saved = SavedWords(LocalFolder() + QStringLiteral("/words.db"));
    for (const QString& word : saved) EXPECT_FALSE(word.contains(QStringLiteral("library"), Qt::CaseInsensitive)) << word.toStdString();
}

TEST_P(OverlayEndToEndTest, APressOnEmptySpaceClosesTheHotkeysCardAndFreesTheDesktop) {
    TextWindow window(kSentence);
    ASSERT_TRUE(window.ShowOnScreen());
    StartProgram(QStringLiteral("zh-CN"));
    ASSERT_TRUE(LookUp(window, QStringLiteral("图书馆"), QStringLiteral("library")));
    Click(QPoint(1700, 150));
    EXPECT_TRUE(WaitUntil([&] { return !OverlayShown(); }, 5000)) << "an invisible overlay is left over the desktop";
    // The second click goes to the text window where the overlay had been. The count must be
    // exactly 1, so a press that reached the window from the closing click would fail the test
    // too.
    Click(window.PointAt(QStringLiteral("中文")));
    EXPECT_TRUE(WaitUntil([&] { return window.presses == 1; }, 5000)) << "the next click did not reach the window";
}

TEST_P(OverlayEndToEndTest, TheBlankScreenWarningEndsWithItsSession) {
    TextWindow window(kSentence);
    ASSERT_TRUE(window.ShowOnScreen());
    // Bypassing the window manager keeps it from framing, moving or shrinking the black window,
    // which has to fill the whole screen.
    QWidget black(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    black.setStyleSheet(QStringLiteral("background: black;"));
    black.setGeometry(kScreen);
    black.show();
    ASSERT_TRUE(WaitUntil([&] { return black.windowHandle() && black.windowHandle()->isExposed(); }, 10000));
    StartProgram(QStringLiteral("zh-CN"));
    Hotkey(QPoint(960, 540));
    QString screen;
    // The lambda stores each reading in screen, so a failure prints the last text that was read.
    ASSERT_TRUE(WaitUntil([&] { return (screen = ReadScreen(kScreen)).contains(QStringLiteral("see the game")); }, 60000))
        << screen.toStdString();
    EXPECT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(WaitUntil([&] { return !OverlayShown(); }, 5000));
    // The black window must be gone before the next lookup, or it would still hide the sentence.
    black.hide();
    WaitUntil([] { return false; }, 300);

    ASSERT_TRUE(LookUp(window, QStringLiteral("图书馆"), QStringLiteral("library")));
    // One reading is enough: LookUp has already waited for the card, so a leftover warning would
    // be showing beside it.
    screen = ReadScreen(kScreen);
    EXPECT_FALSE(screen.contains(QStringLiteral("see the game"))) << screen.toStdString();
}

TEST_P(OverlayEndToEndTest, CtrlCCopiesWhatIsSelectedInTheCard) {
    TextWindow window(kSentence);
    ASSERT_TRUE(window.ShowOnScreen());
    StartProgram(QStringLiteral("zh-CN"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text makes both outcomes visible: it must survive a copy with no selection and be
    // replaced by the later one.
    clipboard->setText(QStringLiteral("before"), QClipboard::Clipboard);
    ASSERT_TRUE(LookUp(window, QStringLiteral("图书馆"), QStringLiteral("library")));

    EXPECT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
    // Nothing signals that a copy did not happen, so the test gives a wrong one a second to
    // arrive.
    WaitUntil([] { return false; }, 1000);
    EXPECT_EQ(clipboard->text(QClipboard::Clipboard), QStringLiteral("before")) << "nothing selected, nothing copied";

    const QRect inCard = FindOnScreen(QStringLiteral("library"));
    ASSERT_TRUE(inCard.isValid());
    Click(inCard.center(), 2);  // a double click selects the word
    EXPECT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
    // Clipboard mode is read on purpose: on X11, selecting text can fill the separate primary
    // selection without any Ctrl+C.
    EXPECT_TRUE(WaitUntil([&] { return clipboard->text(QClipboard::Clipboard) == QStringLiteral("library"); }, 10000))
        << clipboard->text(QClipboard::Clipboard).toStdString();
    EXPECT_EQ(window.keys, 0) << "Ctrl+C belonged to the overlay";
}

INSTANTIATE_TEST_SUITE_P(Desktop, OverlayEndToEndTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // suffixes, and each must be unique.
                             return std::string(info.param ? "WithCompositor" : "WithoutCompositor");
                         });

}  // namespace
