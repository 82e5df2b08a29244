// A lookup session from hotkey to card over fakes of the desktop, the capture and the OCR engine,
// with the real view model, view and window (offscreen): which hotkey closes and which captures,
// outlines and the card of the word under the pointer, closing, recapturing with a card open,
// the blank-screen warning, and Ctrl selection.
#include "Components/ThemeColors.h"
#include "Core/Settings/SettingsController.h"
#include "Lookups/Logic/WordRectangles.h"
#include "Lookups/Views/CursorRectangleControl.h"
#include "Lookups/Views/OverlayView.h"
#include "Lookups/Windows/LookupFactoryService.h"
#include "Core/Input/Gamepad/GamepadWatcher.h"
#include "Core/Input/Gamepad/SdlGamepadThread.h"
#include "Core/Input/VirtualPad.h"
#include "Lookups/Models/ForegroundProcess.h"
#include "Platform/X11/LinuxProcessSystem.h"
#include "Lookups/Windows/OverlayWindow.h"
#include "Lookups/Windows/X11OverlayDesktop.h"
#include "OCR/Capture/CaptureError.h"
#include "OCR/Logic/OcrEngineService.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"
#include "Platform/Tasks.h"
#include "Services/MediaPlayerService.h"
#include "support/TestSupport.h"

#include "OCR/OcrBuilders.h"
#include "OverlayTestSupport.h"
#include "Core/Input/InputTestSupport.h"
#include "Core/Input/HotkeyService.h"

#include <QApplication>
#include <QFile>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "Platform/X11/X11TestSupport.h"  // last: Xlib's macros clash with enum names

using namespace Lexiwand;
using namespace Lexiwand::Testing::Ocr;
using Core::Input::Hotkeys::HotkeyEventArgs;
using Lookups::ViewModels::OverlayViewModel;
using Lookups::Windows::LookupFactoryService;
using Testing::Overlay::FakeDesktop;
using Testing::Overlay::FixedEngine;
using Testing::Overlay::TextCard;

// Sounds play through the FFmpeg backend, as in the program.
const bool kFfmpeg = [] {
    // A backend already chosen in the environment is kept. This runs while the program's globals
    // are initialised, before any test can create a player.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
}();

// A hidden overlay starts a session whichever of the two hotkeys is pressed. Over content the
// keyboard hotkey looks up again while the gamepad one closes, and an overlay that is visible but
// empty closes.
TEST(LookupFactory, DecidesBetweenCloseAndSession) {
    using D = LookupFactoryService::Decision;
    struct Case {
        const char* name;
        const char* hotkey;
        bool visible, content;
        D expected;
    } cases[] = {
        {"gamepad over content", "LookupGamepadHotkey", true, true, D::Close},
        {"gamepad, hidden", "LookupGamepadHotkey", false, false, D::NewSession},
        {"gamepad, visible and empty", "LookupGamepadHotkey", true, false, D::Close},
        {"keyboard, hidden", "KeyboardHotkey", false, false, D::NewSession},
        {"keyboard over content", "KeyboardHotkey", true, true, D::NewSession},
        {"mouse, visible and empty", "LookupMouseHotkey", true, false, D::Close},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LookupFactoryService::Decide(QString::fromLatin1(c.hotkey), c.visible, c.content), c.expected);
    }
}

namespace {

// An opaque grey frame of 1920 x 1080. A non-zero grey gets one black pixel so that the frame is
// not uniform; value 0 stays uniform, which the session treats as a blank screen and answers with
// a warning instead of recognition.
cv::Mat Screen(int value) {
    cv::Mat image(1080, 1920, CV_8UC4, cv::Scalar(value, value, value, 255));
    if (value != 0) image.at<cv::Vec4b>(5, 5) = cv::Vec4b(0, 0, 0, 255);
    return image;
}

// 我们 在 图书馆 on one line, 学习 on the next; each glyph 40 px wide at y 100..140.
OcrResultPtr TextResult() {
    // Builds a word whose width follows its text: 图书馆 at x 220 is 3 x 40 = 120 wide and ends at
    // 340, the right end of its line. The positions must agree with the line boxes below, since
    // the tests aim the pointer by them.
    auto word = [](const QString& text, float x, float y, int line, int index) {
        OcrWord::Fields f = Word(text, Box(x, y, 40.0f * text.size(), 40), line, index).Stored();
        std::vector<OcrCharacter> characters;
        // Each glyph gets its own box, for instance 书 at x 260 to 300. Holding Ctrl splits words
        // into characters, and these are the pieces it splits them into.
        for (int i = 0; i < text.size(); ++i) {
            characters.push_back(OcrCharacter{text.mid(i, 1), Box(x + 40.0f * i, y, 40, 40)});
        }
        f.Characters = std::make_shared<const std::vector<OcrCharacter>>(std::move(characters));
        return OcrWord(std::move(f));
    };
    return std::make_shared<const OcrResult>(Result({Paragraph({
        LineOf({word(QStringLiteral("我们"), 100, 100, 0, 0), word(QStringLiteral("在"), 180, 100, 0, 1),
                word(QStringLiteral("图书馆"), 220, 100, 0, 2)},
               Box(100, 100, 240, 40), 0),
        LineOf({word(QStringLiteral("学习"), 100, 150, 1, 0)}, Box(100, 150, 80, 40), 1),
    })}));
}

// Runs the real session objects over replaceable services. The members below steer a test: the
// grey level or failure of the next frame, and the optional hotkey service and process factory. A
// test that uses the optional ones sets them before its first hotkey, because the services are put
// together from the members as they are when the factory asks for them.
class OverlaySessionTest : public Testing::Overlay::SessionFixture {
protected:
    OverlaySessionTest() {
        result = TextResult();
        // The services are built by a callback, not in this constructor, so what a test puts into
        // the members after construction is still picked up.
        factory = std::make_unique<LookupFactoryService>([this] {
            OverlayViewModel::Services services = BaseServices();
            services.Hotkeys = hotkeys.get();
            services.Clock = &clock;
            // Without a factory from the test, the one from BaseServices stays in place.
            if (processFactory) services.ProcessFactory = processFactory;
            // Every card the session opens is also kept in `cards`, in the order of opening. The
            // shared ownership keeps a closed card alive, so a test can still ask how often it was
            // closed.
            services.CardFactory = [this](const Lookups::ViewModels::WordTeachingTipRequest& request) {
                auto card = std::make_shared<TextCard>(request, [](const QString& w) { return QStringLiteral("about ") + w; });
                cards.push_back(card);
                return card;
            };
            return services;
        });
    }
    // The factory goes first because its services hold raw pointers to this class's clock and
    // hotkey service. Members of the derived class die before those of the base, so leaving the
    // factory to the base would let it outlive both.
    ~OverlaySessionTest() override { factory.reset(); }
    // Supplies each captured frame from the current members, so changing them between two hotkeys
    // changes what the next session sees.
    cv::Mat Frame() override {
        if (failCapture) throw Platform::IoError(QStringLiteral("the screen cannot be read"));
        return Screen(screenValue);
    }
    bool failCapture = false;

    // The texts come in the order of the view model's rectangles, which the tests also use as
    // indexes.
    QStringList Outlines() {
        QStringList texts;
        for (const auto& r : VM().CursorRectangles()) texts << r->OcrWord().Text();
        return texts;
    }

    int screenValue = 200;
    std::vector<std::shared_ptr<TextCard>> cards;
    // Time stands still here until a test advances it, so limits in milliseconds can be checked
    // exactly.
    Platform::ManualClock clock;
    // The real hotkey service over fakes of the input thread and the pad, when a test makes one.
    std::unique_ptr<Core::Input::HotkeyService> hotkeys;
    // Does not own the watcher: the hotkey service does, and the pointer is set only when that
    // service has asked for one.
    Testing::FakeGamepadWatcher* pad = nullptr;
    // The window under the overlay and its process, when a test gives one.
    std::function<std::unique_ptr<Lookups::Models::ForegroundProcess>(Platform::X11::WindowId)> processFactory;
};

// One window whose process is the test's child.
class GameWindow : public Platform::X11::IWindowSystem {
public:
    uint32_t pid = 0;
    // The id is the same one the suspended-game test gives to its ForegroundProcess. The process
    // id is filled in later, once the child runs.
    std::vector<Platform::X11::WindowId> TopLevelWindows() override { return {7}; }
    QString WindowTitle(Platform::X11::WindowId) override { return QStringLiteral("Game"); }
    bool IsWindowVisible(Platform::X11::WindowId) override { return true; }
    uint32_t WindowProcessId(Platform::X11::WindowId) override { return pid; }
};

}  // namespace

// Goes through a whole life of the overlay: a first lookup, a second one over an open card, and
// the close. The counts of captures, finished lookups and pooled controls build on the earlier
// steps, so a step added in between shifts them.
TEST_F(OverlaySessionTest, OutlinesEveryWordAndOpensTheCardUnderThePointer) {
    int finished = 0;
    QObject::connect(factory.get(), &LookupFactoryService::LookupFinished, [&] { ++finished; });
    desktop.cursor = QPoint(260, 120);  // on 图书馆
    Hotkey();
    auto& window = *factory->Window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(Outlines(), QStringList({QStringLiteral("我们"), QStringLiteral("在"), QStringLiteral("图书馆"), QStringLiteral("学习")}));
    // Every outline has one control bound to it while it is shown.
    EXPECT_EQ(window.View().BoundControls().size(), 4u);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_TRUE(cards[0]->IsOpen());
    EXPECT_EQ(cards[0]->Request().Context.TrimmedWord, QStringLiteral("图书馆"));
    // Index 2 is 图书馆, the third word in reading order, and the one whose card has just opened.
    EXPECT_TRUE(VM().CursorRectangles()[2]->IsActive());
    EXPECT_FALSE(window.View().IsTintVisible()) << "the tint stays off while a card is open";
    // The card is a child of the view, so it shows and hides together with the overlay.
    EXPECT_EQ(cards[0]->Widget()->parentWidget(), &window.View());
    EXPECT_TRUE(VM().CaptureContext());
    EXPECT_EQ(VM().CaptureContext()->MonitorRect(), QRect(0, 0, 1920, 1080));

    // A hotkey with the card open captures again and drops the old card; a click elsewhere on
    // the outlines (without a card) reuses the capture.
    desktop.cursor = QPoint(120, 170);  // on 学习
    // The first session took one frame, and waiting for two equal ones takes at least two more,
    // hence the minimum of 3 below.
    Hotkey();
    // The overlay left the screen first; without a compositor frames were read until two agreed.
    EXPECT_GE(captures, 3);
    EXPECT_EQ(finished, 2);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[1]->Request().Context.TrimmedWord, QStringLiteral("学习"));
    // Two cards have been made so far, but the view model keeps only the new one.
    EXPECT_EQ(VM().WordTeachingTips().size(), 1u);

    // Esc (overlay key 0) closes everything, hides the window and stops the card's sound.
    QFile sound(folder.filePath(QStringLiteral("word.wav")));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    // These bytes are no playable sound. The test looks only at the source the player holds, so
    // the file merely has to exist.
    sound.write("RIFF");
    sound.close();
    auto& player = Services::MediaPlayerService::Instance();
    player.PlayMedia(sound.fileName());
    ASSERT_TRUE(player.Player());
    EXPECT_FALSE(player.Player()->source().isEmpty());
    VM().OnOverlayHotkey(0);
    // Closing runs through the event loop and is not finished when the key handler returns, so
    // everything that expects the closed state comes after this wait.
    ASSERT_TRUE(Testing::WaitUntil([&] { return !window.isVisible(); }));
    EXPECT_TRUE(player.Player()->source().isEmpty());
    EXPECT_FALSE(VM().HasContent());
    EXPECT_FALSE(VM().CaptureContext());
    EXPECT_EQ(window.View().BoundControls().size(), 0u);
    // The four controls are unbound but kept, so that the next lookup can use them again instead
    // of creating new ones.
    EXPECT_EQ(window.View().PooledControls(), 4u);
    // Exactly one close: the key and the end of the session must not both close the same card.
    EXPECT_EQ(cards[1]->closes, 1);
    EXPECT_EQ(finished, 2) << "a close raises nothing";
}

// (900, 900) is far from all four words, so recognition gives outlines but no card. That is the
// state in which the tint shows and a later hotkey may use the capture again.
TEST_F(OverlaySessionTest, PointerOverNoWordShowsTheTintAndAVisibleEmptyOverlayCloses) {
    desktop.cursor = QPoint(900, 900);
    Hotkey();
    EXPECT_TRUE(cards.empty());
    EXPECT_EQ(Outlines().size(), 4);
    EXPECT_TRUE(factory->Window()->View().IsTintVisible());
    // Holes are cut where the lines are: a point inside a line is not darkened.
    EXPECT_FALSE(factory->Window()->View().TintPath().contains(QPointF(150, 120)));
    EXPECT_TRUE(factory->Window()->View().TintPath().contains(QPointF(900, 900)));

    // Keyboard hotkey over the outlines: same capture, new recognition around the pointer.
    desktop.cursor = QPoint(190, 120);  // on 在
    Hotkey();
    // No card is open this time, so the screen is not captured again; only the recognition runs a
    // second time, for the new pointer position.
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(*recognitions, 2);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(Outlines().size(), 4) << "outlines at the same places are not added twice";

    // The gamepad hotkey over content closes.
    Hotkey("LookupGamepadHotkey");
    EXPECT_FALSE(factory->Window()->isVisible());
}

// Value 0 makes the frame uniform. The session stops before recognition, yet the overlay is shown,
// because the warning needs a window to stand in.
TEST_F(OverlaySessionTest, ABlankScreenGivesOneWarningPanelAndItsCloseClosesTheOverlay) {
    screenValue = 0;
    int finished = 0;
    QObject::connect(factory.get(), &LookupFactoryService::LookupFinished, [&] { ++finished; });
    Hotkey();
    auto& window = *factory->Window();
    QWidget* panel = window.View().FailurePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(*recognitions, 0);
    // Counts by object name over the whole window, so a second panel stacked on the first would be
    // found.
    EXPECT_EQ(window.findChildren<QFrame*>(QStringLiteral("OverlayFailurePanel")).size(), 1);
    auto* ok = panel->findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    ok->click();
    ASSERT_TRUE(Testing::WaitUntil([&] { return !window.isVisible(); }));
}

// The panel belongs to one session. Closing by key must remove it just as its own button does, and
// must leave no state that hides or suppresses a panel in later sessions.
TEST_F(OverlaySessionTest, AWarningPanelEndsWithItsSession) {
    screenValue = 0;
    Hotkey();
    auto& window = *factory->Window();
    ASSERT_NE(window.View().FailurePanel(), nullptr);
    // Normally the window refuses the focus; for a warning that flag is taken off, and the next
    // session has to put it back.
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) << "the warning takes the focus";
    VM().OnOverlayHotkey(0);  // Esc, not the panel's button
    ASSERT_TRUE(Testing::WaitUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(window.View().FailurePanel(), nullptr);

    // The next lookup shows its card and no panel; a later blank screen warns again.
    screenValue = 200;
    desktop.cursor = QPoint(260, 120);
    Hotkey();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.View().FailurePanel(), nullptr);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) << "a new session never takes the focus by itself";
    VM().OnOverlayHotkey(0);
    ASSERT_TRUE(Testing::WaitUntil([&] { return !window.isVisible(); }));
    screenValue = 0;
    Hotkey();
    EXPECT_NE(window.View().FailurePanel(), nullptr) << "the panel was not left marked as shown";
}

// Two operations overlap here: a close that waits for its card to fade, and a session started in
// the meantime. The late end of the close must not hide the window or clear the capture of the
// newer session.
TEST_F(OverlaySessionTest, AHotkeyDuringTheClosingAnimationKeepsItsSession) {
    desktop.cursor = QPoint(260, 120);
    Hotkey();
    ASSERT_EQ(cards.size(), 1u);
    // The delay keeps the close waiting inside the old card long enough for the second hotkey to
    // arrive.
    cards[0]->closeDelay = std::chrono::milliseconds(250);
    bool closed = false;
    // The coroutine uses this lambda's captures after it has been suspended, so `close`, `closed`
    // and the fixture must outlive it. Waiting for `closed` before the test ends ensures that.
    auto close = [&]() -> Platform::Task<void> {
        co_await VM().CancelAllAndClose(false);
        closed = true;
    };
    Platform::FireAndForget(close(), QStringLiteral("test"));
    // The hotkey again while the card fades: its session runs to its card and stays.
    desktop.cursor = QPoint(120, 170);  // on 学习
    Hotkey();
    ASSERT_TRUE(Testing::WaitUntil([&] { return closed; }));
    EXPECT_TRUE(factory->Window()->isVisible());
    // One card from each session; the view model holds only the second.
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_TRUE(cards[1]->IsOpen());
    EXPECT_EQ(VM().WordTeachingTips().size(), 1u);
    EXPECT_TRUE(VM().CaptureContext());
}

// With a card open the overlay is taken off the screen before the capture, so a failure strikes
// while it is hidden. It has to end fully closed, not hidden with its content still in place.
TEST_F(OverlaySessionTest, AFailedCaptureOverAShownOverlayClosesIt) {
    desktop.cursor = QPoint(260, 120);
    Hotkey();
    ASSERT_EQ(cards.size(), 1u);
    failCapture = true;
    Hotkey();  // with the card open: the overlay goes off the screen, then the capture fails
    ASSERT_TRUE(Testing::WaitUntil([&] { return !VM().HasContent(); }));
    EXPECT_FALSE(factory->Window()->isVisible());
    // Nothing is left half-closed: the next hotkey is an ordinary first lookup.
    failCapture = false;
    Hotkey();
    EXPECT_TRUE(factory->Window()->isVisible());
    // The failed hotkey made no card: one came from the first lookup and one from the last.
    EXPECT_EQ(cards.size(), 2u);
}

// The point (150, 120) lies inside the first line, which spans x 100 to 340 and y 100 to 140, so
// it is in a hole as long as there are outlines.
TEST_F(OverlaySessionTest, TheTintIsCutOnceForTheLinesOrTheBoxes) {
    desktop.cursor = QPoint(900, 900);
    Hotkey();
    auto& view = factory->Window()->View();
    const QPainterPath first = view.TintPath();
    EXPECT_FALSE(first.contains(QPointF(150, 120)));
    EXPECT_EQ(view.TintPath(), first) << "an unchanged overlay reuses its path";
    // Removing the outlines must also discard the remembered path, or the old holes would stay.
    VM().CleanupPreviousSession();
    EXPECT_TRUE(view.TintPath().contains(QPointF(150, 120))) << "no outlines, no holes";
}

// When a press closes the card, something must remain to be seen, or the overlay would go on
// covering the screen unnoticed. The table states when the overlay stays: with the tint shown and
// a card to close, after enough visited words, or when Ctrl or Alt is held.
TEST_F(OverlaySessionTest, APressOnEmptySpaceNeverLeavesAnInvisibleOverlay) {
    const QPoint empty(1500, 900);
    const auto press = [&](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The two positions are the local and the global one. They are equal because the view
        // covers a monitor that starts at (0, 0).
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(empty), QPointF(empty), Qt::LeftButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(&factory->Window()->View(), &event);
        QCoreApplication::processEvents();
    };
    // Runs the click to its end before returning, so the next click finds the card of this one
    // already open.
    const auto click = [&](const QString& word) {
        for (const auto& r : VM().CursorRectangles())
            if (r->OcrWord().Text() == word) Platform::RunSync(VM().RectangleClicked(r));
    };
    // The hotkey row opens 图书馆. One further click is not enough to keep the overlay after the
    // press, while two are: by then 图书馆 and 在 have been left for another word.
    struct Case {
        const char* name;
        QPoint pointer;            // where the hotkey is pressed
        QStringList clicks;        // outlines clicked after it
        Qt::KeyboardModifiers modifiers;
        bool overlayStays;
    } cases[] = {
        {"card from the hotkey", QPoint(260, 120), {}, Qt::NoModifier, false},
        {"one word visited after it", QPoint(260, 120), {QStringLiteral("在")}, Qt::NoModifier, false},
        {"two words visited", QPoint(260, 120), {QStringLiteral("在"), QStringLiteral("我们")}, Qt::NoModifier, true},
        {"tint shown, card clicked", QPoint(900, 900), {QStringLiteral("在")}, Qt::NoModifier, true},
        {"tint shown, no card", QPoint(900, 900), {}, Qt::NoModifier, false},
        {"Ctrl held", QPoint(260, 120), {}, Qt::ControlModifier, true},
        {"Alt held", QPoint(260, 120), {}, Qt::AltModifier, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.cursor = c.pointer;
        Hotkey();
        for (const QString& word : c.clicks) click(word);
        ASSERT_TRUE(factory->Window()->isVisible());
        const size_t before = cards.size();
        press(c.modifiers);
        EXPECT_TRUE(Testing::WaitUntil([&] { return factory->Window()->isVisible() == c.overlayStays; }, 2000));
        // Where the overlay stays after a plain press, the press has still closed the card, and no
        // outline may remain marked as active.
        if (c.overlayStays && c.modifiers == Qt::NoModifier) {
            EXPECT_TRUE(VM().OpenLookup() == nullptr) << "the card closed";
            for (const auto& r : VM().CursorRectangles()) EXPECT_FALSE(r->IsActive());
        }
        if (c.modifiers != Qt::NoModifier) {
            EXPECT_TRUE(cards.back()->IsOpen()) << "a press with Alt or Ctrl is not on empty space";
        }
        EXPECT_GE(cards.size(), before);
        // Each row starts from a closed overlay; otherwise its hotkey would act on the content of
        // the row before.
        Platform::RunSync(VM().CancelAllAndClose(false));
    }
}

class OverlaySessionWithoutModelsTest : public OverlaySessionTest {
protected:
    // The switch is static and set for the whole suite, so it is in force before the fixture of
    // the first test is built. The teardown resets it, since other suites share it.
    static void SetUpTestSuite() { s_modelsMissing = true; }
    static void TearDownTestSuite() { s_modelsMissing = false; }
};

TEST_F(OverlaySessionWithoutModelsTest, RecognitionThatCannotStartShowsTheFailurePanelWithTheReason) {
    // The second monitor spans x 1920 to 3199, so the pointer at (2000, 500) is on it and not on
    // the one at the origin.
    desktop.monitors.push_back(QRect(1920, 0, 1280, 1024));
    desktop.cursor = QPoint(2000, 500);
    Hotkey();
    EXPECT_EQ(*recognitions, 0);
    auto& window = *factory->Window();
    QWidget* panel = window.View().FailurePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(window.isVisible());
    // Nothing was captured, yet the window covers the pointer's monitor with the panel in sight.
    EXPECT_FALSE(factory->Window()->IsMonitorChanged(QRect(1920, 0, 1280, 1024)));
    EXPECT_TRUE(window.rect().contains(panel->geometry())) << "the panel is cut";
    // All label texts are gathered and joined, so the check does not depend on which label carries
    // the reason.
    QStringList texts;
    for (const QLabel* label : panel->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("The detection model is missing."))) << texts.join(u'|').toStdString();
    panel->findChild<QPushButton*>()->click();
    ASSERT_TRUE(Testing::WaitUntil([&] { return !window.isVisible(); }));
}

// The card's theme follows the captured screen: dark over a dark page, light over a light one.
TEST_F(OverlaySessionTest, TheCardFollowsTheDarknessOfTheScreen) {
    desktop.cursor = QPoint(260, 120);
    // Dark, light, dark again: the theme has to change in both directions, not merely be right for
    // the first session. The limit 150 below only tells 40 from 200.
    for (const int value : {40, 200, 40}) {
        SCOPED_TRACE(value);
        screenValue = value;
        Hotkey();
        ASSERT_FALSE(cards.empty());
        const QPalette palette = factory->Window()->View().palette();
        EXPECT_EQ(Components::ThemeColors::IsDark(palette), value < 150);
        EXPECT_GE(Components::ThemeColors::ContrastRatio(palette.color(QPalette::Window), palette.color(QPalette::WindowText)), 4.5);
        // The overlay is closed in every round, so the next one starts hidden and captures the new
        // grey level.
        VM().OnOverlayHotkey(0);
        ASSERT_TRUE(Testing::WaitUntil([&] { return !factory->Window()->isVisible(); }));
    }
}

// Ctrl down replaces the words by their characters; Ctrl up joins them again and acts on the
// selection. An unchanged selection keeps the card, a changed one opens a card for the phrase, and
// an empty one closes the cards.
TEST_F(OverlaySessionTest, CtrlSelectsCharactersForAPhraseCard) {
    desktop.cursor = QPoint(260, 120);
    Hotkey();
    ASSERT_EQ(cards.size(), 1u);
    OverlayViewModel& vm = VM();

    // Looks the rectangle up anew each time, because splitting and joining replace the rectangles.
    // A text that is not there gives a null pointer, which the negative checks use.
    auto byText = [&](const QString& text) {
        for (const auto& r : vm.CursorRectangles())
            if (r->OcrWord().Text() == text) return r;
        return Lookups::Models::CursorRectangle::Ptr();
    };
    // Ctrl down and up without a click: the card and its outline stay.
    vm.OnCtrlChanged(true);
    // The words have 2 + 1 + 3 + 2 = 8 characters.
    EXPECT_EQ(Outlines().size(), 8) << "every word split into its characters";
    vm.OnCtrlChanged(false);
    EXPECT_EQ(Outlines().size(), 4);
    EXPECT_TRUE(cards[0]->IsOpen());
    ASSERT_TRUE(byText(QStringLiteral("图书馆")));
    EXPECT_TRUE(byText(QStringLiteral("图书馆"))->IsActive()) << "the looked-up word came back active";

    // Ctrl down; the looked-up characters start selected; drop 馆, add 学.
    vm.OnCtrlChanged(true);
    ASSERT_TRUE(byText(QStringLiteral("馆")));
    EXPECT_TRUE(byText(QStringLiteral("馆"))->IsSelected());
    byText(QStringLiteral("馆"))->SetSelected(false);
    byText(QStringLiteral("学"))->SetSelected(true);
    vm.OnCtrlChanged(false);
    ASSERT_EQ(cards.size(), 2u);
    // 图书馆 started with three selected characters; without 馆 and with 学 the phrase is 图, 书, 学.
    EXPECT_EQ(cards[1]->Words().size(), 3u);
    EXPECT_TRUE(cards[1]->IsOpen());
    EXPECT_FALSE(cards[0]->IsOpen()) << "the old card closes";
    // Words with selected characters keep them; the others are whole again.
    EXPECT_TRUE(byText(QStringLiteral("图")));
    EXPECT_TRUE(byText(QStringLiteral("学")));
    EXPECT_TRUE(byText(QStringLiteral("我们")));
    // 图 and 书 are still selected, so their word stays split. 我们 has no selected character and is
    // whole again.
    EXPECT_FALSE(byText(QStringLiteral("图书馆")));

    // Releasing Ctrl with nothing selected closes the unpinned cards.
    vm.OnCtrlChanged(true);
    // Clears every outline, both the characters and the words that were split again by Ctrl.
    for (const auto& r : vm.CursorRectangles()) r->SetSelected(false);
    vm.OnCtrlChanged(false);
    EXPECT_FALSE(cards[1]->IsOpen());
}

// Focus is kept apart from the pointer, which is on no word here. The focused word is marked by
// the hover state, so each move must also take that state from the word it leaves.
TEST_F(OverlaySessionTest, GamepadFocusWalksTheWords) {
    desktop.cursor = QPoint(900, 900);
    Hotkey("LookupGamepadHotkey");
    OverlayViewModel& vm = VM();
    ASSERT_TRUE(vm.FocusedRectangle());
    EXPECT_EQ(vm.FocusedRectangle()->OcrWord().Text(), QStringLiteral("我们")) << "the anchor of the largest paragraph";
    vm.MoveGamepadFocus(2);
    EXPECT_EQ(vm.FocusedRectangle()->OcrWord().Text(), QStringLiteral("在"));
    EXPECT_TRUE(vm.FocusedRectangle()->IsHovering());
    EXPECT_FALSE(vm.CursorRectangles()[0]->IsHovering());
    // 在 spans x 180 to 220 and 学习 100 to 180, so they do not overlap. The move down still reaches
    // 学习, the only word on the next line.
    vm.MoveGamepadFocus(4);
    EXPECT_EQ(vm.FocusedRectangle()->OcrWord().Text(), QStringLiteral("学习"));
    // Confirm only starts the lookup; the card appears later, hence the wait.
    vm.Confirm();
    ASSERT_TRUE(Testing::WaitUntil([&] { return cards.size() == 1; }));
    EXPECT_TRUE(cards[0]->IsOpen());
    vm.Confirm();
    ASSERT_TRUE(Testing::WaitUntil([&] { return !cards[0]->IsOpen(); })) << "confirm on the open card's word closes it";
}

TEST(X11OverlayDesktop, PicksTheMonitorHoldingThePointElseTheNearest) {
    using Lookups::Windows::X11OverlayDesktop;
    // The left monitor is shorter, so the area below it, from y 768 on, belongs to neither. There
    // the distance decides: (100, 900) is about 130 pixels from the left monitor and over 1,200
    // from the right, while (1360, 1000) is 6 from the right and over 200 from the left. The pixel
    // x = 1366 is already the right monitor's first column.
    const std::vector<QRect> monitors{QRect(0, 0, 1366, 768), QRect(1366, 0, 1920, 1080)};
    struct Case {
        const char* name;
        QPoint point;
        QRect expected;
    } cases[] = {
        {"left", QPoint(10, 10), monitors[0]},
        {"right edge pixel", QPoint(1366, 0), monitors[1]},
        {"below the short left monitor", QPoint(100, 900), monitors[0]},
        {"below the short monitor but nearer the right", QPoint(1360, 1000), monitors[1]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11OverlayDesktop::PickMonitor(monitors, c.point), c.expected);
    }
}

// The screen is split into two halves at x = 960, so the second pointer position falls on the
// other monitor although a card is open on the first.
TEST_F(OverlaySessionTest, APointerOnAnotherMonitorMovesTheWindowThere) {
    desktop.monitors = {QRect(0, 0, 960, 1080), QRect(960, 0, 960, 1080)};
    desktop.cursor = QPoint(260, 120);
    Hotkey();
    auto& window = *factory->Window();
    EXPECT_EQ(window.AppliedMonitorRect(), QRect(0, 0, 960, 1080));
    EXPECT_FALSE(window.IsMonitorChanged(QRect(0, 0, 960, 1080)));
    // One pixel of height is enough to count as another monitor rectangle.
    EXPECT_TRUE(window.IsMonitorChanged(QRect(0, 0, 960, 1079)));
    desktop.cursor = QPoint(1200, 120);
    Hotkey();
    EXPECT_EQ(window.AppliedMonitorRect(), QRect(960, 0, 960, 1080));
    EXPECT_EQ(VM().CaptureContext()->MonitorRect(), QRect(960, 0, 960, 1080));
    EXPECT_EQ(captures, 2);
}

// Waiting for the next frame asks for a paint of one pixel, not of the whole monitor; the action
// still runs when an opaque panel covers that pixel.
TEST_F(OverlaySessionTest, ActionsAfterTheNextFrameRunOnceItIsPainted) {
    desktop.cursor = QPoint(900, 900);
    Hotkey();
    auto& window = *factory->Window();
    auto& view = window.View();
    // About 200 ms of event handling, enough for pending paints to finish. It runs before the
    // action is queued as well, so an earlier paint is not taken for the awaited frame.
    const auto settle = [] {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
    };
    settle();
    // The panel fills the top left corner of the view, 40 x 40 pixels. An opaque child there can
    // keep the view itself from being painted, and the action must not wait forever for that.
    for (const bool covered : {false, true}) {
        SCOPED_TRACE(covered ? "covered" : "uncovered");
        QWidget panel(&view);
        panel.setAutoFillBackground(true);
        panel.setGeometry(0, 0, 40, 40);
        panel.setVisible(covered);
        settle();
        int runs = 0;
        window.AfterNextFrame([&runs] { ++runs; });
        settle();
        // Exactly one run: the action must be neither lost nor repeated by the paints that follow.
        EXPECT_EQ(runs, 1);
    }
}

TEST_F(OverlaySessionTest, ViewPoolsOutlineControlsAndKeepsTheTintSteady) {
    desktop.cursor = QPoint(900, 900);
    Hotkey();
    auto& view = factory->Window()->View();
    OverlayViewModel& vm = VM();

    view.ToggleTint(true, false);
    EXPECT_DOUBLE_EQ(view.TintOpacity(), Lookups::Views::OverlayView::kTintOpacity);
    view.ToggleTint(true, true);
    EXPECT_DOUBLE_EQ(view.TintOpacity(), Lookups::Views::OverlayView::kTintOpacity) << "showing twice restarts nothing";

    // 1,500 words on one screen, then cleared: 1,024 controls wait in the pool.
    std::vector<OcrLine> lines;
    // 30 rows of 50 words make 1,500. They start at y 300, below the session's own lines, which
    // end at 190, so none is dropped as a double.
    for (int row = 0; row < 30; ++row) {
        QStringList words;
        for (int column = 0; column < 50; ++column) words << QStringLiteral("w");
        lines.push_back(Line(words, 10 + row, 0, 300 + row * 25.0f, 20, 30, 8));
    }
    vm.SetWordRectangles(Result({Paragraph(std::move(lines))}), {});
    // The new outlines join the four from the lookup: 1,500 + 4 = 1,504.
    EXPECT_EQ(vm.CursorRectangles().size(), 1504u);
    EXPECT_EQ(view.BoundControls().size(), 1504u);
    vm.CleanupPreviousSession();
    EXPECT_EQ(view.BoundControls().size(), 0u);
    // 1,504 controls are released, but the pool takes no more than its limit; the other 480 are
    // not kept.
    EXPECT_EQ(view.PooledControls(), size_t(Lookups::Views::OverlayView::kPoolLimit));
}

// A control is reused for one outline after another. Rebinding must replace the whole visible
// state at once and cut the tie to the earlier rectangle.
TEST(CursorRectangleControl, RebindShowsTheNewStateAtOnceAndSelectionHidesTheActiveVisual) {
    QWidget canvas;
    Lookups::Views::CursorRectangleControl control(&canvas);
    auto faded = Lookups::Logic::WordRectangles::CreateRectangle(Word(QStringLiteral("a"), Box(0, 0, 40, 20)), Result({}), 1.0);
    control.Rebind(faded);
    // Leaves the control fully transparent, so the check after the next Rebind shows that the old
    // opacity is not carried over.
    control.SetShown(false, false);
    EXPECT_DOUBLE_EQ(control.Opacity(), 0.0);

    auto visited = Lookups::Logic::WordRectangles::CreateRectangle(Word(QStringLiteral("b"), Box(50, 0, 40, 20)), Result({}), 1.0);
    visited->Activate();
    visited->Deactivate();
    control.Rebind(visited);
    EXPECT_DOUBLE_EQ(control.Opacity(), 1.0);
    EXPECT_DOUBLE_EQ(control.VisitedOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(control.ActiveOpacity(), 0.0);
    // The outline starts at x 50 and the control at 48: two pixels on the left are kept for the
    // pen.
    EXPECT_EQ(control.geometry().left(), 48) << "placed at the outline, with room for its pen";

    // No Rebind is needed here: the control follows the changes its rectangle announces.
    visited->Activate();
    EXPECT_DOUBLE_EQ(control.ActiveOpacity(), 1.0);
    visited->SetIsSelected(true);
    EXPECT_DOUBLE_EQ(control.ActiveOpacity(), 0.0) << "selection hides the active visual without a fade";
    faded->SetIsActive(true);
    EXPECT_DOUBLE_EQ(control.ActiveOpacity(), 0.0) << "the old rectangle no longer drives the control";
}

// Outline looks are drawn on a pool after a rebind. Whether the paint finds them ready or still
// being drawn, and after a rebind from another outline of the same size, it shows what drawing them
// while painting shows.
TEST(CursorRectangleControl, LooksDrawnOnThePoolShowTheLatestOutline) {
    QWidget canvas;
    // Both outlines have the same centre and size and are active, so only the angle tells their
    // pictures apart.
    auto rectangle = [](float angle) {
        auto r = Lookups::Logic::WordRectangles::CreateRectangle(Word(QStringLiteral("a"), Box(20, 20, 60, 24, angle)), Result({}), 1.0);
        r->SetIsActive(true);
        return r;
    };
    const auto tilted = rectangle(12), mirrored = rectangle(-12);
    // WhilePainting forces the looks to be drawn in the paint itself, PoolDone waits until the
    // pool has finished, and Anytime grabs at once, whichever of the two happens to come first.
    enum class When { WhilePainting, PoolDone, Anytime };
    const auto picture = [&](const std::vector<Lookups::Models::CursorRectangle::Ptr>& bindings, When when) {
        Lookups::Views::CursorRectangleControl control(&canvas);
        for (const auto& r : bindings) control.Rebind(r);
        if (when == When::WhilePainting) {
            // Hidden at once, the outline drops what the pool draws; shown again, it draws its looks itself.
            control.SetShown(false, false);
            control.SetShown(true, false);
        }
        // The wait comes after all the bindings, so the looks ordered for an earlier outline may
        // be finished as well and must still be ignored.
        if (when == When::PoolDone) Lookups::Views::CursorRectangleControl::WaitForDrawnLooks();
        return control.grab().toImage();
    };
    // The picture drawn while painting is the reference, because nothing from the pool takes part
    // in it.
    const QImage expected = picture({tilted}, When::WhilePainting);
    ASSERT_FALSE(expected.isNull());
    EXPECT_NE(picture({mirrored}, When::WhilePainting), expected) << "the two outlines must look different for this test to see anything";
    EXPECT_EQ(picture({tilted}, When::PoolDone), expected);
    EXPECT_EQ(picture({tilted}, When::Anytime), expected);
    EXPECT_EQ(picture({mirrored, tilted}, When::PoolDone), expected) << "the looks of the outline bound before are not used";
    EXPECT_EQ(picture({mirrored, tilted}, When::Anytime), expected);
    // No look may still be drawn on the pool when the application object goes away at exit.
    Lookups::Views::CursorRectangleControl::WaitForDrawnLooks();
}

// Keyboard keys and pad events go from the hotkey service through the view model to the open card.
// The service is made before the first hotkey, so that the overlay is built with it.
TEST_F(OverlaySessionTest, OverlayKeysAndThePadReachTheOpenCard) {
    hotkeys = std::make_unique<Core::Input::HotkeyService>(
        settings, clock, [] { return std::make_unique<Testing::FakeInputThread>(); },
        [this] {
            // The plain pointer is taken before ownership passes to the service, so the test can
            // raise the pad's events itself.
            auto watcher = std::make_unique<Testing::FakeGamepadWatcher>();
            pad = watcher.get();
            return watcher;
        });
    // Makes the service call the watcher factory now; until then `pad` is null.
    ASSERT_NE(hotkeys->EnsureGamepadWatcher(), nullptr);
    using Core::Input::Gamepad::GamepadAction;
    using Core::Input::Gamepad::GamepadDirection;
    const auto settle = [] { QCoreApplication::processEvents(); };

    desktop.cursor = QPoint(260, 120);
    Hotkey();
    ASSERT_EQ(cards.size(), 1u);
    TextCard& card = *cards[0];
    hotkeys->OverlayHotkeyPressed().Raise(Core::Input::Hotkeys::OverlayHotkey(2));
    hotkeys->OverlayHotkeyPressed().Raise(Core::Input::Hotkeys::OverlayHotkey(3));
    // The actions are flags, so one event can carry both, and each must be carried out. With the
    // two keys before it, this makes two toggles and two plays.
    pad->ActionRequested().Raise(GamepadAction(int(GamepadAction::ToggleSave) | int(GamepadAction::PlayAudio)));
    settle();
    EXPECT_EQ(card.toggles, 2);
    EXPECT_EQ(card.plays, 2);

    // Moves inside a card: one per 50 ms.
    pad->NavigateRequested().Raise(GamepadDirection::Down);
    // The second Down comes at the same moment as the first and is dropped, and so is Up at 49 ms.
    // Right at 50 ms passes, which leaves the moves 4 and 2.
    pad->NavigateRequested().Raise(GamepadDirection::Down);
    settle();
    clock.Advance(std::chrono::milliseconds(49));
    pad->NavigateRequested().Raise(GamepadDirection::Up);
    settle();
    clock.Advance(std::chrono::milliseconds(1));
    pad->NavigateRequested().Raise(GamepadDirection::Right);
    settle();
    EXPECT_EQ(card.moves, (QList<int>{4, 2}));

    // Activate presses the card's focused control instead of the word's outline.
    card.hasFocusTarget = true;
    pad->ActionRequested().Raise(GamepadAction::Activate);
    settle();
    EXPECT_EQ(card.invokes, 1);
    EXPECT_TRUE(card.IsOpen());

    // The stick scrolls by the time really elapsed: 0.5 for 100 ms is 58.5 pixels; 0 stops at once.
    pad->ScrollRequested().Raise(0.5);
    settle();
    // The distance comes from this clock, while the scrolling steps themselves come in real time.
    // Later steps find no time elapsed and add nothing, so the sum can be compared exactly.
    clock.Advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(Testing::WaitUntil([&] { return card.scrolled != 0; }));
    EXPECT_DOUBLE_EQ(card.scrolled, 58.5);
    pad->ScrollRequested().Raise(0.0);
    settle();
    clock.Advance(std::chrono::milliseconds(100));
    // The condition is never true, so this is a plain pause in real time, in which a scroll still
    // running would add to the sum.
    Testing::WaitUntil([] { return false; }, 60);
    EXPECT_DOUBLE_EQ(card.scrolled, 58.5);
    EXPECT_EQ(VM().GamepadScrollVelocity(), 0);

    // Back goes back in the card's page when it can, and only then closes the card.
    card.canGoBack = true;
    pad->ActionRequested().Raise(GamepadAction::Back);
    settle();
    EXPECT_EQ(card.wentBack, 1);
    EXPECT_TRUE(card.IsOpen());
    card.canGoBack = false;
    pad->ActionRequested().Raise(GamepadAction::Back);
    ASSERT_TRUE(Testing::WaitUntil([&] { return !card.IsOpen(); }));
    EXPECT_TRUE(factory->Window()->isVisible()) << "the card closes, the overlay stays";
}

// A suspended game gets its input back only when the pad's buttons are up, or after 2 s. The pad
// is a virtual one read by the real watcher, polled by hand.
TEST_F(OverlaySessionTest, ClosingResumesASuspendedGameOnlyOnceThePadIsReleased) {
    // A real process is used, because the test looks at its state in the system and not at calls
    // to a fake.
    Testing::ChildProcess game("/usr/bin/sleep", {"sleep", "60"});
    GameWindow windows;
    windows.pid = uint32_t(game.Pid());
    Platform::X11::LinuxProcessSystem processes;
    Platform::X11::DesktopPlatform platform{windows, processes};
    processFactory = [&](Platform::X11::WindowId) { return std::make_unique<Lookups::Models::ForegroundProcess>(7, platform); };
    // In manual mode the pad is read only when RunPass is called, so the test decides exactly when
    // a button change is noticed.
    Core::Input::Gamepad::SdlGamepadThread pads(Core::Input::Gamepad::SdlGamepadThread::Mode::Manual);
    hotkeys = std::make_unique<Core::Input::HotkeyService>(
        settings, clock, [] { return std::make_unique<Testing::FakeInputThread>(); },
        [&] { return std::make_unique<Core::Input::Gamepad::GamepadWatcher>(pads, clock); });
    settings.SetLookupGamepadHotkey(QStringLiteral("Back"));  // the pad is watched for its lookup
    hotkeys->StartGamepadHotkey();
    Testing::VirtualPad pad = Testing::VirtualPad::Controller();
    // Linux reports a process stopped by a signal with the state letter T.
    const auto stopped = [&] { return Testing::ProcessState(game.Pid()) == 'T'; };

    for (const bool release : {true, false}) {
        SCOPED_TRACE(release ? "released" : "held past the limit");
        desktop.cursor = QPoint(260, 120);
        Hotkey();
        ASSERT_NE(VM().ForegroundProcess(), nullptr);
        VM().ForegroundProcess()->SuspendProcess();
        ASSERT_TRUE(Testing::WaitUntil(stopped));
        pad.Button(SDL_CONTROLLER_BUTTON_A, true);
        // This pass makes the watcher see the button as held before the close begins; without it
        // the close would find no button down.
        pads.RunPass(true);

        // Empty means that the close is still running, which a plain flag could not tell from a
        // failed one. It is shared with the coroutine, which may end later than this scope if a
        // check stops the test early.
        auto closing = std::make_shared<std::optional<bool>>();  // set when closing ends: true = done, false = failed
        // The lambda captures nothing and takes the task and the flag as parameters. Parameters
        // live in the coroutine's own frame, so the temporary lambda may be gone by the time it
        // continues.
        Platform::FireAndForget(
            [](Platform::Task<bool> task, std::shared_ptr<std::optional<bool>> done) -> Platform::Task<void> {
                try {
                    co_await task;
                    *done = true;
                } catch (const Platform::TimeoutError&) {
                    *done = false;
                }
            }(VM().CancelAllAndClose(false), closing),
            QStringLiteral("test"));
        // Several passes with the button still down give the close every chance to end too early.
        for (int i = 0; i < 5; ++i) {
            pads.RunPass(true);
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(closing->has_value());
        EXPECT_TRUE(stopped()) << "the game waits while a button is held";
        if (release) {
            pad.Button(SDL_CONTROLLER_BUTTON_A, false);
            pads.RunPass(true);
        } else {
            // The button stays down and only the clock moves. Reaching the limit resumes the game
            // as well, but ends the close with a TimeoutError, recorded as false.
            clock.Advance(std::chrono::milliseconds(2000));
        }
        ASSERT_TRUE(Testing::WaitUntil([&] { return closing->has_value(); }));
        EXPECT_EQ(**closing, release) << "a pad still held fails the close after the game resumed";
        EXPECT_TRUE(Testing::WaitUntil([&] { return !stopped(); }));
        // Both rounds end with the button up, so the next one starts from a released pad.
        pad.Button(SDL_CONTROLLER_BUTTON_A, false);
        pads.RunPass(true);
    }
    // `pads` is a local that dies at the end of this test, while the hotkey service belongs to the
    // fixture and lives longer, so its use of the pad has to end here.
    hotkeys->Dispose();  // its watcher reads `pads`
}
