// The keyboard and mouse hotkey boxes, driven with Qt events on the offscreen platform: what they
// show while recording, what they store, and the hotkey they suspend meanwhile.
#include "Components/Hotkeys/HotkeyCaptureBox.h"
#include "Components/Hotkeys/KeyboardHotkeyBox.h"
#include "Components/Hotkeys/KeyboardHotkeyViewModel.h"
#include "Components/Hotkeys/MouseHotkeyBox.h"
#include "Components/Hotkeys/MouseHotkeyViewModel.h"
#include "Core/Input/HotkeyService.h"
#include "Core/Input/InputTestSupport.h"
#include "Core/Settings/SettingsController.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/SettingsContainer.h"
#include "Platform/X11/IKeyboardState.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <set>

using namespace Lexiwand;
using namespace Lexiwand::Components::Hotkeys;
using namespace std::chrono_literals;
using Core::Input::Hotkeys::KeyboardHotkey;
using Core::Input::Hotkeys::MouseButton;
using Core::Input::Hotkeys::MouseHotkey;
using Platform::CompositePtr;
using Testing::Composite;
using Platform::CompositeValue;

namespace {

// Keys count as down while their virtual key code is in `held`. Tests fill the set directly, so
// the modifiers the mouse box sees do not depend on Qt key events.
struct FakeKeyboard : Platform::X11::IKeyboardState {
    bool IsKeyDown(uint32_t virtualKey) override { return held.count(virtualKey) > 0; }
    std::set<uint32_t> held;
};

// Sends one event of the given type, so a test can put a press and its release in separate steps,
// or leave a button down.
void Click(QWidget* widget, Qt::MouseButton button, QEvent::Type type) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(type, at, widget->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
// Press and Release share one signature, so a step table can choose between them.
void Press(QWidget* widget, Qt::MouseButton button) { Click(widget, button, QEvent::MouseButtonPress); }
void Release(QWidget* widget, Qt::MouseButton button) { Click(widget, button, QEvent::MouseButtonRelease); }

// A key as the window system delivers it: a shortcut check first, then the press.
void Key(QWidget* to, QEvent::Type type, int key, quint32 keySym = 0) {
    // Only letters carry text. A letter that slipped past the capture would then appear in the
    // line edit, where the tests look for it.
    const QString text = key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(key)).toLower() : QString();
    if (type == QEvent::KeyPress) {
        // Only a press is preceded by this check; a release is sent alone.
        QKeyEvent shortcut(QEvent::ShortcutOverride, key, Qt::NoModifier, 0, keySym, 0, text);
        QApplication::sendEvent(to, &shortcut);
    }
    // The event always reports no modifiers, so a box that shows or stores Ctrl or Shift must have
    // followed the key presses and releases itself.
    QKeyEvent event(type, key, Qt::NoModifier, 0, keySym, 0, text);
    QApplication::sendEvent(to, &event);
}

// Both boxes share a window with a neutral line edit and start with a stored hotkey each. Keys and
// clicks are sent to the line edit, because a capture has to take input meant for other widgets
// too. The fake input thread shows which hotkey the service has live at the moment.
class HotkeyBoxesTest : public ::testing::Test {
protected:
    HotkeyBoxesTest() {
        // The stored composite numbers modifiers differently from KeyboardHotkey: Ctrl is 2 here
        // but reads back as 1, so the tests compare with {1, 0x4B}.
        m_settings.SetLookupKeyboardShortcut(Composite({{"modifiers", 2}, {"key", 0x4B}}));  // Ctrl+K
        m_settings.SetLookupMouseHotkey(Composite({{"modifiers", 4}, {"mouseButton", QStringLiteral("RightButton")}}));
        m_service.StartKeyboardHotkey();
        m_service.StartMouseHotkey();
        auto* layout = new QVBoxLayout(&m_window);
        layout->addWidget(m_keyboardBox);
        layout->addWidget(m_mouseBox);
        layout->addWidget(m_elsewhere);
        m_window.show();
    }
    // The service is shut down here, before the boxes, the clock and the settings go away.
    ~HotkeyBoxesTest() override { m_service.Dispose(); }

    QWidget* KeyboardCapture() { return &m_keyboardBox->CaptureBox(); }
    QWidget* MouseCapture() { return &m_mouseBox->CaptureBox(); }
    // Reads the settings, not the box, so the tests compare what was really stored.
    KeyboardHotkey StoredShortcut() { return KeyboardHotkey::FromComposite(m_settings.LookupKeyboardShortcut()); }
    MouseHotkey StoredMouse() { return MouseHotkey::FromComposite(m_settings.LookupMouseHotkey()); }

    QTemporaryDir m_folder;
    Platform::SettingsContainer m_container{m_folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController m_settings{m_container,
                                                  OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    Platform::ManualClock m_clock;
    // Not owned: the service holds the thread, and this stays null until the service has called
    // the factory.
    Testing::FakeInputThread* m_thread = nullptr;
    Core::Input::HotkeyService m_service{m_settings, m_clock, [this] {
                                             auto thread = std::make_unique<Testing::FakeInputThread>();
                                             // The pointer is taken before ownership passes to the
                                             // service with the return.
                                             m_thread = thread.get();
                                             return thread;
                                         }};
    FakeKeyboard m_keyboard;
    QWidget m_window;
    // The box becomes a child of m_window once it is in the layout, and is deleted with it.
    KeyboardHotkeyBox* m_keyboardBox = new KeyboardHotkeyBox(m_settings, &m_service);
    MouseHotkeyBox* m_mouseBox = new MouseHotkeyBox(m_settings, &m_service, m_keyboard);
    // Stands for any other widget in the window. Its text stays empty as long as the capture
    // swallows the keys.
    QLineEdit* m_elsewhere = new QLineEdit;
};

}  // namespace

// Modifiers are collected while they are held, and the first other key completes the shortcut.
// Ctrl is 1 and Shift is 4, so both with K give 5; letting Shift go before K leaves 1. Escape is
// the exception: it ends the capture and stores nothing.
TEST_F(HotkeyBoxesTest, KeyboardBoxRecordsShortcuts) {
    enum Action { Down, Up };
    struct Step {
        Action action;
        int key;
        // Zero means no key symbol, and then the Qt key decides. In the last case the Qt key is 0
        // instead, so the stored 0xBC can only come from the symbol 0x2c.
        quint32 keySym = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<KeyboardHotkey> stored;  // nothing: the shortcut stays as it was
    } cases[] = {
        {"Ctrl and Shift held, then K", {{Down, Qt::Key_Control}, {Down, Qt::Key_Shift}, {Down, Qt::Key_K}}, KeyboardHotkey{5, 0x4B}},
        {"Shift let go before K", {{Down, Qt::Key_Control}, {Down, Qt::Key_Shift}, {Up, Qt::Key_Shift}, {Down, Qt::Key_K}},
         KeyboardHotkey{1, 0x4B}},
        {"Escape cancels and is never recorded", {{Down, Qt::Key_Control}, {Down, Qt::Key_Escape}}, std::nullopt},
        {"a key without modifiers is accepted", {{Down, Qt::Key_F5}}, KeyboardHotkey{0, 0x74}},
        {"the X key symbol decides when there is one", {{Down, Qt::Key_Control, 0xffe3}, {Down, 0, 0x2c}},
         KeyboardHotkey{1, 0xBC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have stored its own shortcut, so each one starts again from Ctrl+K.
        m_settings.SetLookupKeyboardShortcut(Composite({{"modifiers", 2}, {"key", 0x4B}}));
        m_keyboardBox->ViewModel().Reload();
        Press(KeyboardCapture(), Qt::LeftButton);
        Release(KeyboardCapture(), Qt::LeftButton);
        // Without a running capture the keys would go to the line edit and the checks below would
        // mean nothing, so the test stops here.
        ASSERT_TRUE(m_keyboardBox->ViewModel().IsCapturing());
        EXPECT_EQ(StoredShortcut(), (KeyboardHotkey{1, 0x4B}));  // the click itself records nothing
        for (const Step& step : c.steps)
            Key(m_elsewhere, step.action == Down ? QEvent::KeyPress : QEvent::KeyRelease, step.key, step.keySym);
        EXPECT_FALSE(m_keyboardBox->ViewModel().IsCapturing());
        // With nothing expected, the shortcut must still be the Ctrl+K set at the start of the
        // case.
        EXPECT_EQ(StoredShortcut(), c.stored.value_or(KeyboardHotkey{1, 0x4B}));
        EXPECT_TRUE(m_elsewhere->text().isEmpty());  // no key reached the window's widgets
    }
}

TEST_F(HotkeyBoxesTest, KeyboardBoxShowsHeldModifiersAndSuspendsTheShortcut) {
    // The service's clock moves only by hand. Advancing it lets a delayed hand-over of the stored
    // shortcut to the input thread take place.
    m_clock.Advance(500ms);
    ASSERT_EQ(m_thread->Snapshot().keyboardKey, 0x4B);
    Press(KeyboardCapture(), Qt::LeftButton);
    // Checked without moving the clock: the shortcut must be off as soon as the capture begins,
    // and 0 means that no key is watched.
    EXPECT_EQ(m_thread->Snapshot().keyboardKey, 0);  // pressing the current shortcut records it
    Key(m_elsewhere, QEvent::KeyPress, Qt::Key_Control);
    Key(m_elsewhere, QEvent::KeyPress, Qt::Key_Shift);
    // Modifiers are shown in a fixed order, not as pressed: Ctrl went down first, but Shift comes
    // first in the text.
    EXPECT_EQ(m_keyboardBox->CaptureBox().Text(), QStringLiteral("Shift + Ctrl + "));

    // A click elsewhere ends the capture without change.
    Press(m_elsewhere, Qt::LeftButton);
    EXPECT_FALSE(m_keyboardBox->ViewModel().IsCapturing());
    EXPECT_EQ(m_keyboardBox->CaptureBox().Text(), QStringLiteral("Ctrl + K"));
    // Unlike switching off, coming back is given time on the clock before it is checked.
    m_clock.Advance(500ms);
    EXPECT_EQ(m_thread->Snapshot().keyboardKey, 0x4B);
}

TEST_F(HotkeyBoxesTest, ResetButtonOnlyWhenTheShortcutIsNotTheDefault) {
    // The fixture stores Ctrl+K, which is not the default, so there is something to reset.
    EXPECT_FALSE(m_keyboardBox->ResetButton().isHidden());
    Click(&m_keyboardBox->ResetButton(), Qt::LeftButton, QEvent::MouseButtonPress);
    Click(&m_keyboardBox->ResetButton(), Qt::LeftButton, QEvent::MouseButtonRelease);
    EXPECT_EQ(StoredShortcut(), (KeyboardHotkey{2, 0x51}));  // Alt+Q
    EXPECT_TRUE(m_keyboardBox->ResetButton().isHidden());
    EXPECT_EQ(m_keyboardBox->CaptureBox().Text(), QStringLiteral("Alt + Q"));
}

// A pressed button is only pending, and its own release records it along with the modifiers. A
// left click without modifiers is the exception: it ends the capture and stores nothing, so the
// left button needs a modifier to be recorded.
TEST_F(HotkeyBoxesTest, MouseBoxRecordsButtonsOnRelease) {
    struct Step {
        bool down;
        Qt::MouseButton button;
    };
    struct Case {
        const char* name;
        // Virtual key codes for the fake keyboard. 0x11 gives modifier 1; 0x12 and 0x5C together
        // give 2 | 8.
        std::set<uint32_t> held;
        std::vector<Step> steps;
        // True only where the right button is released while the middle one is pending: that
        // release does not match, so the capture goes on.
        bool capturingAfter;
        std::optional<MouseHotkey> stored;  // nothing: unchanged
    } cases[] = {
        {"a plain left click ends the capture", {}, {{true, Qt::LeftButton}}, false, std::nullopt},
        {"Ctrl with the left button, stored on release", {0x11}, {{true, Qt::LeftButton}, {false, Qt::LeftButton}}, false,
         MouseHotkey{1, MouseButton::LeftButton}},
        {"a pending middle button waits for its own release", {}, {{true, Qt::MiddleButton}, {false, Qt::RightButton}},
         true, std::nullopt},
        {"the middle button's release records it", {}, {{true, Qt::MiddleButton}, {false, Qt::MiddleButton}}, false,
         MouseHotkey{0, MouseButton::MiddleButton}},
        {"the back side button", {0x12, 0x5C}, {{true, Qt::BackButton}, {false, Qt::BackButton}}, false,
         MouseHotkey{2 | 8, MouseButton::Button4}},
    };
    // Shift with the right button. It is put back before each case and is also the expected value
    // where nothing is to be stored.
    const MouseHotkey original{4, MouseButton::RightButton};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.SetLookupMouseHotkey(original.ToComposite());
        m_mouseBox->ViewModel().Reload();
        Press(MouseCapture(), Qt::LeftButton);
        // The release of the opening click must not be recorded as a left button, which is why the
        // capture is checked only after it.
        Release(MouseCapture(), Qt::LeftButton);
        ASSERT_TRUE(m_mouseBox->ViewModel().IsCapturing());
        EXPECT_EQ(m_thread->Snapshot().mouseButton, std::nullopt);  // the stored hotkey is off meanwhile
        // Set after the opening click, so that click is made with no modifier held.
        m_keyboard.held = c.held;
        for (const Step& step : c.steps) (step.down ? Press : Release)(m_elsewhere, step.button);
        EXPECT_EQ(m_mouseBox->ViewModel().IsCapturing(), c.capturingAfter);
        EXPECT_EQ(StoredMouse(), c.stored.value_or(original));
        m_keyboard.held.clear();
        // Ends the capture that the unmatched release left open; the next case has to start one
        // with its own click.
        m_mouseBox->CaptureBox().SetIsCapturing(false);
    }
    m_clock.Advance(500ms);
    // The last case stored the back button, so that is the hotkey which becomes live again after
    // the delay.
    EXPECT_EQ(m_thread->Snapshot().mouseButton, MouseButton::Button4);
    EXPECT_FALSE(m_mouseBox->ClearButton().isHidden());
    // Called on the view model, not through the button, so the box has to follow the change and
    // hide its clear button.
    m_mouseBox->ViewModel().Clear();
    EXPECT_TRUE(StoredMouse().IsEmpty());
    EXPECT_TRUE(m_mouseBox->ClearButton().isHidden());
}

// The text is built from the keyboard state, with a pending button added after the modifiers.
TEST_F(HotkeyBoxesTest, MouseBoxShowsModifiersWhileWaitingForAButton) {
    Press(MouseCapture(), Qt::LeftButton);
    m_keyboard.held = {0x11, 0x10};
    // The event names Shift alone and carries no modifiers, yet Ctrl must be shown too. The key
    // press only prompts the box to read the keyboard state again.
    Key(m_elsewhere, QEvent::KeyPress, Qt::Key_Shift);
    EXPECT_EQ(m_mouseBox->CaptureBox().Text(), QStringLiteral("Shift + Ctrl + "));
    Press(m_elsewhere, Qt::MiddleButton);
    EXPECT_TRUE(m_mouseBox->CaptureBox().Text().startsWith(QStringLiteral("Shift + Ctrl + ")));
    // Together with the line above, this shows that something for the button follows the
    // modifiers, without fixing its wording.
    EXPECT_NE(m_mouseBox->CaptureBox().Text(), QStringLiteral("Shift + Ctrl + "));
    // Hiding the box (its page closed) ends the capture without storing.
    m_window.hide();
    EXPECT_FALSE(m_mouseBox->ViewModel().IsCapturing());
    // The middle button was pressed but not released, so it was still pending and the stored
    // hotkey is unchanged.
    EXPECT_EQ(StoredMouse(), (MouseHotkey{4, MouseButton::RightButton}));
}
