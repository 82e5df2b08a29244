/*
 * Drives the native article view through its public calls and compares what its text blocks hold
 * with a one-line dump of their documents. The fixture fills a temporary folder with pictures and
 * tones, hands the view a fake entry and counts Ready events; a test then shows a built article
 * and reads the sections, the player or the dump. Pictures, sounds and the zoom's redraw can come
 * later than the call that asks for them, so those tests poll before they compare.
 */
#include "Lookups/Rendering/ArticleNativeView.h"
#include "Lookups/Rendering/ArticleTextBlock.h"

#include "ArticleBuilders.h"
#include "ArticleFakes.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QMediaPlayer>
#include <QTemporaryDir>

namespace Lexiwand::Lookups::Rendering {
namespace {

using namespace Testing::Articles;

// Debian's default media backend decodes nothing; the program picks FFmpeg the same way.
const bool kMediaBackend = [] {
    // Runs while globals are initialised, before a test can create a player. A backend already
    // chosen in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
}();

class ArticleNativeViewTest : public ::testing::Test {
protected:
    ArticleNativeViewTest() {
        for (const char* picture : {"aosaba_mono.png", "character3.gif"})
            QFile::copy(Testing::SharedTestDataPath(QString("yomitan/valid-dictionary1/") + picture),
                        folder.filePath(picture));
        // The lengths differ so that a test can tell the two sounds apart, by file size and by
        // duration.
        for (const auto& [name, ms] : {std::pair{"a.wav", 400}, std::pair{"b.wav", 700}}) {
            QFile file(folder.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(ToneWav(ms, 440));
        }
        // The view needs an entry before Show: without one it draws nothing, as the "lonely" view
        // below checks.
        view.SetEntry(&entry);
        view.resize(400, 300);
        readySubscription = view.Ready().Subscribe([this] { ++readyCount; });
    }

    // One string for the whole view. Sections are parted by " || ", so a view with a single
    // section has no separator in its dump.
    QString ViewDump() const {
        QStringList sections;
        for (const ArticleTextBlock* block : view.Sections()) sections << Dump(*block->document(), view.Palette());
        return sections.join(" || ");
    }
    // Clicks the anchor whose text (or, for an icon, href order) is given.
    void Click(const QString& text) {
        // Walks sections, paragraphs and fragments and takes the first anchor whose whole text
        // matches. The href goes straight to Activate, with no mouse event, so the view needs no
        // layout or window.
        for (ArticleTextBlock* block : view.Sections())
            for (QTextBlock b = block->document()->begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it)
                    if (it.fragment().charFormat().isAnchor() && it.fragment().text() == text) {
                        block->Activate(it.fragment().charFormat().anchorHref());
                        // Leaves at once, since the activated link can change the documents these
                        // iterators point into.
                        return;
                    }
        ADD_FAILURE() << "no link " << text.toStdString();
    }

    // Declared first so that it goes last: the settings file and the source's files lie in it.
    QTemporaryDir folder;
    Platform::SettingsContainer container{folder.filePath("settings.json")};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    FakeEntry entry;
    ArticleNativeView view{std::make_shared<FolderSource>(folder.path()), settings};
    // Declared after the view, so the callback is unsubscribed before the view is destroyed.
    Platform::Event<>::Subscription readySubscription;
    int readyCount = 0;
};

TEST_F(ArticleNativeViewTest, PicturesArriveAtTheirZoomedSizeAndMissingOnesStayEmpty) {
    settings.SetLookupContentZoomFactor(1.5);
    view.Show({MakeArticle(Section(Bs_(
                   B(BlockRole::Flow, L(Img("aosaba_mono.png"), T(" "), Img("nope.png"), T(" "), Img("character3.gif")))))),
               {}});
    // Ready has fired once by the time Show returns, without waiting for pictures, which still
    // measure 0x0 in the next check.
    EXPECT_EQ(readyCount, 1);
    EXPECT_EQ(ViewDump(), "¶ [pic aosaba_mono.png 0x0] \" \" [pic nope.png 0x0] \" \" [pic character3.gif 0x0]");
    // Sizes are zoomed: divided by 1.5, 96x96 is 64x64 and 36x13.5 is 24x9. The fraction is kept,
    // not rounded.
    ASSERT_TRUE(Testing::WaitUntil([&] { return ViewDump().contains("96x96") && ViewDump().contains("36x13.5"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ViewDump(), "¶ [pic aosaba_mono.png 96x96] \" \" [pic nope.png 0x0] \" \" [pic character3.gif 36x13.5]");
    const QTextBlock paragraph = view.Sections().front()->document()->begin();
    // A minimum height lets a line grow to hold a picture taller than its text.
    EXPECT_EQ(paragraph.blockFormat().lineHeightType(), QTextBlockFormat::MinimumHeight);
}

TEST_F(ArticleNativeViewTest, ASecondSoundReplacesTheFirst) {
    // The first link has no text, so Click cannot find it by name; that sound is started through
    // Play instead.
    view.Show({MakeArticle(Section(Bs_(B(BlockRole::Flow, L(Link(LinkKind::Audio, "a.wav", L()),
                                                            Link(LinkKind::Audio, "b.wav", L(T("b")))))))),
               {}});
    view.Play("a.wav");
    // The sound is fetched after Play returns, so both the player and its device may still be
    // missing here.
    ASSERT_TRUE(Testing::WaitUntil([&] { return view.Player() && view.Player()->sourceDevice(); }));
    const QIODevice* first = view.Player()->sourceDevice();
    EXPECT_EQ(first->size(), ToneWav(400, 440).size());
    Click("b");
    // The old device is only compared by address, never read again, because it may be gone once
    // the second sound has replaced it.
    ASSERT_TRUE(Testing::WaitUntil([&] { return view.Player()->sourceDevice() != first; }));
    EXPECT_EQ(view.Player()->sourceDevice()->size(), ToneWav(700, 440).size());
    // The duration is known only after the backend has read the sound, hence the longer wait and
    // the 50 ms of slack.
    EXPECT_TRUE(Testing::WaitUntil([&] { return std::abs(view.Player()->duration() - 700) < 50; }, 10'000))
        << "duration " << view.Player()->duration();
    // A sound that cannot be found leaves the current one in place.
    view.Play("missing.wav");
    QCoreApplication::processEvents();
    EXPECT_EQ(view.Player()->sourceDevice()->size(), ToneWav(700, 440).size());
}

TEST_F(ArticleNativeViewTest, CrossReferencesShowPresentWordsInPlace) {
    entry.data = ArticleAnswer{MakeArticle(Section(Bs_(B(
                                   BlockRole::Flow, L(Link(LinkKind::Lookup, "absent", L(T("absent"))), T(" "),
                                                      Link(LinkKind::Lookup, "present", L(T("present")))))))),
                               {}};
    // Only "present" has an answer, so the other link is looked up without result.
    entry.words["present"] = {MakeArticle(Section(Bs_(B(BlockRole::Headword, L(T("present")))))), {}};
    view.Show(*entry.data);
    const QString first = ViewDump();
    Click("absent");
    QCoreApplication::processEvents();
    EXPECT_EQ(ViewDump(), first);
    Click("present");
    ASSERT_TRUE(Testing::WaitUntil([&] { return ViewDump() != first; }));
    EXPECT_EQ(ViewDump(), "¶T3.2B8 \"present\"{w600}");
    // Both words were asked for, in click order: the absent one did reach the entry and the view
    // stayed as it was for lack of an answer.
    EXPECT_EQ(entry.lookedUp, QStringList({"absent", "present"}));
    EXPECT_EQ(entry.data->Article->Sections.size(), 1u);  // the entry's own answer stays
}

TEST_F(ArticleNativeViewTest, HiddenPartsToggleAndStartCollapsed) {
    const ArticleAnswer answer{MakeArticle(Section(Bs_(B(BlockRole::Flow, L(T("a"), Hidden(L(T(" h"))), Exp()))))), {}};
    view.Show(answer);
    const QString collapsed = ViewDump();
    Click("Show more");
    EXPECT_TRUE(view.ShowHidden());
    // The opened text joins its neighbour, "a" and " h" giving one run "a h", and the link at the
    // end changes its label, which is why the next click names "Show less".
    EXPECT_EQ(ViewDump(), "¶ \"a h\" ¶B8 [icon chevron-up]{link} \"Show less\"{px14,link}");
    Click("Show less");
    EXPECT_EQ(ViewDump(), collapsed);
    Click("Show more");
    // Showing an answer again closes the parts, even when it is the same answer.
    view.Show(answer);
    EXPECT_FALSE(view.ShowHidden());
    EXPECT_EQ(ViewDump(), collapsed);
    // Each redraw reports Ready: two calls of Show and three clicks make five.
    EXPECT_EQ(readyCount, 5);
}

TEST_F(ArticleNativeViewTest, ALineSeparatesSectionsThatStartWithAHeadword) {
    view.Show({MakeArticle(Section(Bs_(B(BlockRole::Headword, L(T("one"))))), Section(Bs_(B(BlockRole::Line, L(T("x"))))),
                           Section(Bs_(B(BlockRole::Headword, L(T("two")))))),
               {}});
    QCoreApplication::processEvents();
    int lines = 0;
    // A separator is recognised by its shape: a frame one pixel high that is not a text block.
    // Unlike isVisible, isHidden does not depend on the parent being on screen.
    for (const QFrame* frame : view.findChildren<QFrame*>())
        if (!qobject_cast<const ArticleTextBlock*>(frame) && !frame->isHidden() && frame->height() == 1) ++lines;
    // The one line belongs above "two". The first section has nothing above it to part from, and
    // the second does not start with a headword.
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(view.Sections().size(), 3u);
}

TEST_F(ArticleNativeViewTest, RedrawsForZoomAndTheme) {
    view.Show({MakeArticle(Section(Bs_(B(BlockRole::Flow, L(T("z")))))), {}});
    auto size = [&] {
        return view.Sections().front()->document()->begin().charFormat().property(QTextFormat::FontPixelSize).toInt();
    };
    EXPECT_EQ(size(), 16);
    settings.SetLookupContentZoomFactor(2.0);
    // The pixel size follows the factor, 16 times 2.0 being 32.
    ASSERT_TRUE(Testing::WaitUntil([&] { return size() == 32; }));
    EXPECT_FALSE(view.Palette().Dark);
    QPalette dark = view.palette();
    // The view judges the theme by its window colour, and the new palette is in force as soon as
    // setPalette returns, so no wait follows.
    dark.setColor(QPalette::Window, QColor(32, 32, 32));
    view.setPalette(dark);
    EXPECT_TRUE(view.Palette().Dark);
    EXPECT_EQ(view.Sections().front()->document()->begin().charFormat().foreground().color(),
              ArticlePalette::DarkTheme().Text);
}

TEST_F(ArticleNativeViewTest, ShowIgnoresWhatItCannotDraw) {
    ArticleSection html;
    html.Html = "<b>x</b>";
    view.Show({MakeArticle(std::move(html)), {}});
    view.Show({nullptr, QString("text only")});
    ArticleNativeView lonely(std::make_shared<FolderSource>(folder.path()), settings);
    lonely.Show({MakeArticle(Section(Bs_(B(BlockRole::Flow, L(T("z")))))), {}});
    EXPECT_TRUE(view.Sections().empty());
    EXPECT_TRUE(lonely.Sections().empty());
    // Counts the fixture's view only, which was given an HTML section and then a null article with
    // plain text; neither reports Ready.
    EXPECT_EQ(readyCount, 0);
}

TEST(ArticlePaletteTest, ThemesAndTextForm) {
    EXPECT_EQ(ArticlePalette::Light().ToString(),
              "ArticlePalette { Text = #1b1b1b, Secondary = #5f6368, Accent = #1a56c4, Dark = False }");
    EXPECT_EQ(ArticlePalette::DarkTheme().ToString(),
              "ArticlePalette { Text = #f5f5f5, Secondary = #a8acb0, Accent = #7fa8f5, Dark = True }");
    EXPECT_EQ(ArticlePalette::ForTheme(true), ArticlePalette::DarkTheme());
    EXPECT_NE(ArticlePalette::Light(), ArticlePalette::DarkTheme());
}

}  // namespace
}  // namespace Lexiwand::Lookups::Rendering
