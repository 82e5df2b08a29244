// One lookup through the whole program: the real lexiwand on a desktop, real dictionaries and
// models in its private data folder, a hotkey pressed over text another window shows, and the card
// read back from the screen with tesseract. The overlay covers the monitor, so the card is found by
// reading the whole screen: the text window shows Chinese or Japanese only, so English on the
// screen can come only from a card.
#include "App/LookupEndToEnd.h"

using namespace Lexiwand::Testing::EndToEnd;
using Lexiwand::Testing::WaitUntil;

namespace {

TEST_F(LookupEndToEndTest, ChineseWordUnderThePointerOpensItsCard) {
    TextWindow window(QStringLiteral("我们在图书馆学习中文"));
    ASSERT_TRUE(window.ShowOnScreen());
    StartProgram(QStringLiteral("zh-CN"));
    // 图书 ("books") and 学习 ("learn") are the neighbours the card must not have picked.
    ASSERT_TRUE(LookUp(window, QStringLiteral("图书馆"), QStringLiteral("library")));
    EXPECT_TRUE(OverlayShown());

    EXPECT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(WaitUntil([&] { return !ReadScreen(kScreen).contains(QStringLiteral("library"), Qt::CaseInsensitive); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return !OverlayShown(); }, 5000));
    EXPECT_EQ(window.keys, 0) << "the hotkey and Esc belong to the program";
}

// The only recognition model reads kanji but hardly any kana, and it knows Chinese forms better than
// Japanese ones (図 is not among its characters; 聞 and 語 come back as 闻 and 语): the line holds
// words whose characters it reads as they are, so the card depends on the Japanese word split alone.
TEST_F(LookupEndToEndTest, JapaneseKanjiWordOpensItsCard) {
    TextWindow window(QStringLiteral("会社員 電車 東京 時間"));
    ASSERT_TRUE(window.ShowOnScreen());
    StartProgram(QStringLiteral("ja-JP"));
    // Split into single kanji, 電 and 車 would open "electricity" and "car"; 電車 is jpn-eng's
    // "train" (CC-CEDICT has only 电车, "trolleybus").
    EXPECT_TRUE(LookUp(window, QStringLiteral("電車"), QStringLiteral("train")));
    EXPECT_EQ(window.keys, 0);
}

}  // namespace
