// The gamepad hotkey box over a real watcher and SDL's virtual pads (stepped by hand), the button
// legend and the gamepad navigation card, on the offscreen platform.
#include "Components/Hotkeys/GamepadHotkeyBox.h"
#include "Components/Hotkeys/GamepadHotkeyViewModel.h"
#include "Components/Hotkeys/GamepadLegendControl.h"
#include "Components/Hotkeys/GamepadNavigationCard.h"
#include "Components/Hotkeys/HotkeyCaptureBox.h"
#include "Core/Input/Gamepad/GamepadWatcher.h"
#include "Core/Input/Gamepad/SdlGamepadThread.h"
#include "Core/Input/HotkeyService.h"
#include "Core/Input/InputTestSupport.h"
#include "Core/Input/VirtualPad.h"
#include "Core/Settings/SettingsController.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Lexiwand;
using namespace Lexiwand::Components::Hotkeys;
using Core::Input::Gamepad::GamepadLayout;
using Core::Input::Gamepad::GamepadWatcher;
using Core::Input::Gamepad::SdlGamepadThread;
using Testing::VirtualPad;

namespace {

// Sends press and release straight to the widget, at its centre. sendEvent returns once they are
// handled, so callers can check the result on the next line.
void Click(QWidget* widget) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event: left is down after the press, and
        // nothing is down after the release.
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton),
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// Runs the real service, watcher and box together, with only the clock and the polling under the
// test's control. Members are destroyed in reverse order, so what the service refers to (settings,
// clock and pads) is declared before it and outlives it.
class GamepadBoxesTest : public ::testing::Test {
protected:
    GamepadBoxesTest() {
        m_service.StartGamepadHotkey();
        // Adding the box to the layout makes it a child of m_window, which then owns and deletes
        // it.
        auto* layout = new QVBoxLayout(&m_window);
        layout->addWidget(m_box);
        m_window.show();
    }
    // Runs before any member is destroyed, so the service is shut down while the box, the pads and
    // the clock still exist.
    ~GamepadBoxesTest() override { m_service.Dispose(); }

    // One poll of the pads, then the UI thread takes the reports.
    void Pass(int count = 1) {
        for (int i = 0; i < count; ++i) m_pads.RunPass(true);
        QApplication::processEvents();
    }
    GamepadHotkeyViewModel& ViewModel() { return m_box->ViewModel(); }

    QTemporaryDir m_folder;
    Platform::SettingsContainer m_container{m_folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController m_settings{m_container,
                                                  OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    Platform::ManualClock m_clock;
    SdlGamepadThread m_pads{SdlGamepadThread::Mode::Manual};
    // The service takes factories for its input sources. Keyboard and mouse get a fake thread,
    // while the gamepad side gets a real watcher over the hand-stepped pads.
    Core::Input::HotkeyService m_service{m_settings, m_clock,
                                         [] { return std::make_unique<Testing::FakeInputThread>(); },
                                         [this] { return std::make_unique<GamepadWatcher>(m_pads, m_clock); }};
    // The box reads this through a lambda that captures the fixture, so a test can still change
    // the layout after construction.
    GamepadLayout m_layout = GamepadLayout::Unknown;
    QWidget m_window;
    GamepadHotkeyBox* m_box =
        new GamepadHotkeyBox(new GamepadHotkeyViewModel(m_settings, &m_service, [this] { return m_layout; }));
};

// A capture gathers each button that goes down and ends when none is held any more. A down, B
// down, A up, B up gives A+B although B alone was held at the end; A down, A up ends it at once,
// so the later B is not recorded. The stored order is not the press order: the shoulder is pressed
// first, yet Y+LeftShoulder is stored.
TEST_F(GamepadBoxesTest, RecordsWhatWasHeldWhenEveryButtonIsReleased) {
    VirtualPad pad = VirtualPad::Controller();
    struct Case {
        const char* name;
        std::vector<std::pair<int, bool>> steps;  // button, down
        const char* stored;
        const char* shown;
    } cases[] = {
        {"A, then also B, then both released", {{SDL_CONTROLLER_BUTTON_A, true}, {SDL_CONTROLLER_BUTTON_B, true},
                                                {SDL_CONTROLLER_BUTTON_A, false}, {SDL_CONTROLLER_BUTTON_B, false}},
         "A+B", "A + B"},
        {"A released before B is pressed", {{SDL_CONTROLLER_BUTTON_A, true}, {SDL_CONTROLLER_BUTTON_A, false},
                                            {SDL_CONTROLLER_BUTTON_B, true}, {SDL_CONTROLLER_BUTTON_B, false}},
         "A", "A"},
        {"shoulder and trigger", {{SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true}, {SDL_CONTROLLER_BUTTON_Y, true},
                                  {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false}, {SDL_CONTROLLER_BUTTON_Y, false}},
         "Y+LeftShoulder", "Y + LB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click(&m_box->CaptureBox());
        ASSERT_TRUE(ViewModel().IsCapturing());
        EXPECT_EQ(m_box->CaptureBox().PlaceholderText(), QStringLiteral("Press the buttons on your gamepad, then release them"));
        // One poll with nothing held, before the first button goes down.
        Pass();
        for (const auto& [button, down] : c.steps) {
            pad.Button(button, down);
            // A poll after each step lets the watcher see every held state in turn. Without it, a
            // button pressed and released between two polls could be missed.
            Pass();
        }
        EXPECT_FALSE(ViewModel().IsCapturing());
        EXPECT_EQ(m_settings.LookupGamepadHotkey(), QLatin1String(c.stored));
        EXPECT_EQ(m_box->CaptureBox().Text(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(m_box->ClearButton().isVisibleTo(m_box));
    }
    // The stored combination is live at once: pressing it raises the lookup.
    int lookups = 0;
    auto sub = m_service.GamepadHotkeyPressed().Subscribe([&](const auto&) { ++lookups; });
    // Y and the left shoulder are what the last case stored.
    pad.Button(SDL_CONTROLLER_BUTTON_Y, true);
    pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    // Both presses fall into the same poll and must raise one lookup, not one for each button.
    Pass();
    EXPECT_EQ(lookups, 1);
    pad.Button(SDL_CONTROLLER_BUTTON_Y, false);
    pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    Pass();

    static_cast<QAbstractButton&>(m_box->ClearButton()).click();
    // Clearing stores an empty string, and the box goes back to its placeholder.
    EXPECT_EQ(m_settings.LookupGamepadHotkey(), QString());
    EXPECT_EQ(m_box->CaptureBox().PlaceholderText(), QStringLiteral("Not set"));
}

// A plain joystick has no named buttons, so the layout becomes part of the stored text and decides
// the symbols shown.
TEST_F(GamepadBoxesTest, PlayStationJoystickIsRecordedWithItsLayout) {
    m_layout = GamepadLayout::PlayStation;
    VirtualPad pad = VirtualPad::Joystick(0x054C, 0x0CE6);
    Click(&m_box->CaptureBox());
    Pass();
    pad.Button(1, true);  // ✕
    pad.Button(4, true);  // L1
    Pass();
    // The combination is shown while the buttons are still down; it is stored after the release
    // below.
    EXPECT_EQ(m_box->CaptureBox().Text(), QStringLiteral("✕ + L1"));
    pad.Button(1, false);
    pad.Button(4, false);
    Pass();
    // The pad counts buttons from 0 and the stored names count from 1, so 1 and 4 become B2 and
    // B5.
    EXPECT_EQ(m_settings.LookupGamepadHotkey(), QStringLiteral("hid:ps:B2+B5"));
}

TEST_F(GamepadBoxesTest, CaptureEndsWithoutChangeOnTimeOutAndShowsALostPad) {
    m_settings.SetLookupGamepadHotkey(QStringLiteral("X"));
    // The setting was written behind the view model's back, so it has to read it again.
    ViewModel().Reload();
    // Held in an optional so that reset() can take the pad away in the middle of the capture.
    std::optional<VirtualPad> pad(VirtualPad::Controller());
    Pass();
    Click(&m_box->CaptureBox());
    Pass();
    pad.reset();
    Pass();
    EXPECT_EQ(m_box->CaptureBox().PlaceholderText(), QStringLiteral("No gamepad connected"));
    // One pass more than the idle limit, so the capture runs out even though no button was
    // touched.
    Pass(GamepadWatcher::kCaptureIdleTicks + 1);
    // Lets work on the global pool finish first, then delivers whatever it posted to the UI
    // thread, before the results are read.
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    EXPECT_FALSE(ViewModel().IsCapturing());
    EXPECT_EQ(m_settings.LookupGamepadHotkey(), QStringLiteral("X"));
    EXPECT_EQ(m_box->CaptureBox().Text(), QStringLiteral("X"));
}

TEST_F(GamepadBoxesTest, ABoxGoneMidCaptureLeavesTheLookupWorking) {
    m_settings.SetLookupGamepadHotkey(QStringLiteral("Y"));
    VirtualPad pad = VirtualPad::Controller();
    int lookups = 0;
    auto sub = m_service.GamepadHotkeyPressed().Subscribe([&](const auto&) { ++lookups; });
    Click(&m_box->CaptureBox());
    ASSERT_TRUE(ViewModel().IsCapturing());
    pad.Button(SDL_CONTROLLER_BUTTON_Y, true);
    Pass();
    EXPECT_EQ(lookups, 0) << "capturing: the combination is being recorded, not pressed";
    pad.Button(SDL_CONTROLLER_BUTTON_Y, false);
    Pass();
    // Releasing Y completed the first capture, so this click starts a second one, which is still
    // open when the box is deleted.
    Click(&m_box->CaptureBox());
    ASSERT_TRUE(ViewModel().IsCapturing());
    // Deleting the box must also end its capture. Otherwise the service would go on recording and
    // the next press of Y would raise no lookup.
    delete m_box;
    // The window has already lost its child, so only the fixture's pointer is left to reset.
    m_box = nullptr;
    pad.Button(SDL_CONTROLLER_BUTTON_Y, true);
    Pass();
    EXPECT_EQ(lookups, 1);
}

TEST(GamepadLegendTest, ShowsTheConnectedLayoutsSymbolsWhileOnScreen) {
    GamepadLayout layout = GamepadLayout::Xbox;
    // Counts the calls to the layout callback, to show that building the legend and adding it to a
    // layout does not query the pads.
    int detections = 0;
    QWidget parent;
    auto* legend = new GamepadLegendControl([&] {
        ++detections;
        return layout;
    });
    (new QVBoxLayout(&parent))->addWidget(legend);
    EXPECT_EQ(detections, 0) << "nothing runs before it is on screen";
    parent.show();
    EXPECT_TRUE(legend->IsWatching());
    EXPECT_EQ(legend->VisibleSymbols(), (QStringList{"A", "B", "X", "Y"}));
    layout = GamepadLayout::PlayStation;
    legend->ApplyLayout();  // what the 3 s timer does
    EXPECT_EQ(legend->VisibleSymbols(), (QStringList{"Cross", "Circle", "Square", "Triangle"}));
    // Qt passes the disabled state on to children, so the legend dims although only its parent was
    // changed.
    parent.setEnabled(false);
    EXPECT_DOUBLE_EQ(legend->Opacity(), 0.4);
    parent.setEnabled(true);
    EXPECT_DOUBLE_EQ(legend->Opacity(), 1.0);
    parent.hide();
    EXPECT_FALSE(legend->IsWatching()) << "leaving the page stops the timer";
}

TEST(GamepadNavigationCardTest, EnabledOnlyWithAGamepadHotkeyAndSwitchesTheSetting) {
    QTemporaryDir folder;
    // The file is in a new temporary folder, so no gamepad hotkey is set and the card starts
    // disabled.
    Platform::SettingsContainer container{folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController settings{container, OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    GamepadNavigationCard card(settings, new GamepadLegendControl([] { return GamepadLayout::Unknown; }));
    EXPECT_FALSE(card.isEnabled());
    settings.SetLookupGamepadHotkey(QStringLiteral("A+B"));
    // Lets queued change notices run before the card is read.
    QApplication::processEvents();
    EXPECT_TRUE(card.isEnabled());
    EXPECT_TRUE(card.Switch().isChecked());
    card.Switch().click();
    // Read without processing events first: the click writes the setting directly.
    EXPECT_FALSE(settings.GamepadOverlayNavigation());
    // The other direction: a change made in the settings has to move the switch.
    settings.SetGamepadOverlayNavigation(true);
    QApplication::processEvents();
    EXPECT_TRUE(card.Switch().isChecked());
    settings.SetLookupGamepadHotkey(QString());
    QApplication::processEvents();
    // Only the hotkey decides this. The navigation setting is still on, yet the card is disabled.
    EXPECT_FALSE(card.isEnabled());
}

}  // namespace
