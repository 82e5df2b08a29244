// The input thread and the hotkey service on a real X server: keys and buttons injected with XTest,
// a focused test window standing in for the program the user is in.
#include "Core/Input/HotkeyService.h"
#include "Core/Input/Hotkeys/HotkeyHelper.h"
#include "Core/Input/InputThread.h"
#include "Core/Input/MouseButtonProbe.h"
#include "Core/Input/InputTestSupport.h"
#include "Core/Settings/SettingsController.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/Exceptions.h"
#include "Platform/SettingsContainer.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QThread>

#include "Platform/X11/X11TestSupport.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <map>

using namespace Lexiwand;
using namespace Lexiwand::Core::Input;
using namespace std::chrono_literals;
using Core::Input::Hotkeys::HotkeyEventArgs;
using Core::Input::Hotkeys::OverlayHotkey;
using Platform::CompositePtr;
using Testing::Composite;
using Platform::CompositeValue;
using Testing::TestDisplay;
using Testing::TestWindow;
using Testing::WaitUntil;

namespace {

// Lets the input thread and the window's queue catch up where nothing is expected to happen.
void Settle() { WaitUntil([] { return false; }, 150); }

// Runs a real HotkeyService with a real InputThread against the X server. A test starts the
// hotkeys it needs, waits until the input thread has applied them, injects input over m_display,
// and then compares two results: the service's events, counted by the subscriptions, and what
// m_window received. A swallowed key shows up in the first and is absent from the second.
class InputThreadX11Test : public ::testing::Test {
protected:
    InputThreadX11Test() {
        m_window.Map();
        XSelectInput(m_display.Get(), m_window.Id(),
                     KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask);
        // X refuses focus for a window that is not viewable, so the window is mapped first.
        XSetInputFocus(m_display.Get(), m_window.Id(), RevertToParent, CurrentTime);
        // The point 100,100 lies inside the 400 by 400 window at 0,0, so injected clicks land on
        // it unless a grab takes them.
        XTestFakeMotionEvent(m_display.Get(), -1, 100, 100, CurrentTime);
        XSync(m_display.Get(), False);
        m_settings.SetLookupKeyboardShortcut(Composite({{"modifiers", 2}, {"key", 0x4B}}));  // Ctrl+K
        m_subscriptions.push_back(std::make_shared<Platform::Event<HotkeyEventArgs>::Subscription>(
            m_service.KeyboardHotkeyPressed().Subscribe([this](const HotkeyEventArgs& args) {
                ++m_keyboard;
                m_lastKeyboardText = args.ReadableText();
            })));
        m_subscriptions.push_back(std::make_shared<Platform::Event<HotkeyEventArgs>::Subscription>(
            m_service.MouseHotkeyClicked().Subscribe([this](const HotkeyEventArgs& args) {
                // Stored before the count goes up, so a test that has seen the click also reads
                // its key.
                m_mouseKey = args.Key();
                ++m_mouse;
            })));
        m_subscriptions.push_back(std::make_shared<Platform::Event<OverlayHotkey>::Subscription>(
            m_service.OverlayHotkeyPressed().Subscribe([this](OverlayHotkey id) { ++m_overlay[int(id)]; })));
    }
    ~InputThreadX11Test() override {
        // The counters are declared after the service and so are destroyed before it. Disposing
        // here ends the input thread while everything its callbacks write to still exists.
        m_service.Dispose();
        // Key state belongs to the server and outlives this connection, so a modifier left down
        // would leak into the next test.
        for (KeySym symbol : {XK_Control_L, XK_Shift_L, XK_Alt_L}) Key(symbol, false);
        XSync(m_display.Get(), False);
    }

    // Waits until the input thread runs the configuration set so far (and 500 ms of the keyboard's delay).
    void Applied() {
        m_clock.Advance(500ms);
        // A fatal assertion leaves only this helper, not the test that called it; the failure is
        // still recorded.
        ASSERT_NE(m_thread, nullptr);
        ASSERT_TRUE(m_thread->WaitForApplied(5s));
    }
    void Key(KeySym symbol, bool down) {
        // XTest takes key codes, so the symbol is looked up in the keyboard mapping as this
        // connection knows it.
        XTestFakeKeyEvent(m_display.Get(), XKeysymToKeycode(m_display.Get(), symbol), down, CurrentTime);
        XFlush(m_display.Get());
    }
    void Press(std::vector<KeySym> modifiers, KeySym key) {
        for (KeySym m : modifiers) Key(m, true);
        Key(key, true);
        Key(key, false);
        // Modifiers go up in reverse order and after the key, so the key's release still happens
        // with all of them held.
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) Key(*it, false);
        // Key only flushes; the sync waits until the server has processed the whole sequence.
        XSync(m_display.Get(), False);
    }
    void Click(std::vector<KeySym> modifiers, unsigned button) {
        for (KeySym m : modifiers) Key(m, true);
        XTestFakeButtonEvent(m_display.Get(), button, True, CurrentTime);
        XTestFakeButtonEvent(m_display.Get(), button, False, CurrentTime);
        for (KeySym m : modifiers) Key(m, false);
        XSync(m_display.Get(), False);
    }
    // Events the focused window received since the last call: (type, key code or button) -> count.
    std::map<std::pair<int, unsigned>, int> WindowEvents() {
        std::map<std::pair<int, unsigned>, int> seen;
        // The round trip brings in the events the server has already sent, since the check below
        // does not wait for new ones.
        XSync(m_display.Get(), False);
        XEvent event;
        while (XCheckWindowEvent(m_display.Get(), m_window.Id(),
                                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask, &event)) {
            // Key and button events keep their number in different fields of the union. One click
            // of button 2 that reaches the window gives {ButtonPress, 2} -> 1 and {ButtonRelease,
            // 2} -> 1.
            const unsigned detail = event.type == KeyPress || event.type == KeyRelease ? event.xkey.keycode
                                                                                       : event.xbutton.button;
            ++seen[{event.type, detail}];
        }
        return seen;
    }
    unsigned Code(KeySym symbol) { return XKeysymToKeycode(m_display.Get(), symbol); }
    // Counts since the previous case start from a fresh clock window.
    void NextCase() {
        m_clock.Advance(1s);
        // Settling comes before the reset, so that a late event of the previous case is wiped with
        // the old counts and not charged to the new case.
        Settle();
        WindowEvents();
        m_keyboard = 0;
        m_mouse = 0;
        m_overlay.clear();
    }

    // The declaration order matters: the window needs the display, the settings need the container
    // and its folder, and the service needs the settings and the clock.
    TestDisplay m_display;
    TestWindow m_window{m_display, 0, 0, 400, 400};
    QTemporaryDir m_folder;
    Platform::SettingsContainer m_container{m_folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController m_settings{m_container,
                                                  OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    Platform::ManualClock m_clock;
    // Not owned, and null until the service asks the factory for its thread. It must not be used
    // after the service is disposed.
    InputThread* m_thread = nullptr;
    // Counts the conflict reports with the value true; other tags and values are ignored.
    std::atomic<int> m_tags{0};
    HotkeyService m_service{m_settings, m_clock, [this] {
                                auto thread = std::make_unique<InputThread>([this](const QString& tag, const QString& value) {
                                    if (tag == QStringLiteral("hotkey_conflict") && value == QStringLiteral("true")) ++m_tags;
                                });
                                // Ownership goes to the service; the raw pointer stays here
                                // because tests wait on the thread's applied configurations.
                                m_thread = thread.get();
                                return thread;
                            }};
    // Held as void so that subscriptions to different event types fit in one list; each shared_ptr
    // still destroys its real type.
    std::vector<std::shared_ptr<void>> m_subscriptions;
    std::atomic<int> m_keyboard{0};
    std::atomic<int> m_mouse{0};
    std::atomic<int32_t> m_mouseKey{0};
    QString m_lastKeyboardText;
    std::map<int, int> m_overlay;
};

}  // namespace

TEST_F(InputThreadX11Test, ShortcutAndOverlayKeysOnTheDesktop) {
    m_service.StartKeyboardHotkey();
    m_service.SetOverlayHotkeys(true);
    Applied();
    struct Case {
        const char* name;
        std::vector<KeySym> modifiers;
        KeySym key;
        int keyboard;                  // lookups raised
        std::optional<OverlayHotkey> overlay;
        bool windowSeesKey;
        int extraDowns = 0;            // the key held: repeated presses before its release
        bool numLock = false;
    } cases[] = {
        {"the shortcut raises once and is swallowed", {XK_Control_L}, XK_k, 1, {}, false},
        {"the bare key reaches the window", {}, XK_k, 0, {}, true},
        {"extra modifiers still match", {XK_Control_L, XK_Shift_L}, XK_k, 1, {}, false},
        {"with Num Lock on", {XK_Control_L}, XK_k, 1, {}, false, 0, true},
        {"a held shortcut raises once", {XK_Control_L}, XK_k, 1, {}, false, 3},
        {"Esc closes and is swallowed", {}, XK_Escape, 0, OverlayHotkey::Close, false},
        {"Ctrl+C copies and is swallowed", {XK_Control_L}, XK_c, 0, OverlayHotkey::Copy, false},
        {"S saves and still reaches the window", {}, XK_s, 0, OverlayHotkey::Save, true},
        {"Shift+S is no overlay key", {XK_Shift_L}, XK_s, 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        // Num Lock sets a bit of its own in X's modifier state, and passive grabs match that state
        // exactly, so Ctrl+K with the lock on is a different combination to the server.
        if (c.numLock) Press({}, XK_Num_Lock);
        for (KeySym m : c.modifiers) Key(m, true);
        // Zero extra downs gives one press; three give four presses before the single release,
        // which must still count as one lookup.
        for (int i = 0; i <= c.extraDowns; ++i) Key(c.key, true);
        Key(c.key, false);
        for (KeySym m : c.modifiers) Key(m, false);
        XSync(m_display.Get(), False);
        if (c.keyboard) EXPECT_TRUE(WaitUntil([&] { return m_keyboard.load() >= c.keyboard; }, 3000));
        if (c.overlay) EXPECT_TRUE(WaitUntil([&] { return m_overlay[int(*c.overlay)] >= 1; }, 3000));
        // The waits above end at the first event. Settling leaves time for a second one, so the
        // exact counts below also catch duplicates.
        Settle();
        EXPECT_EQ(m_keyboard.load(), c.keyboard);
        int overlays = 0;
        // Summed over all overlay keys, so a wrong key raised beside the expected one makes 2 and
        // fails.
        for (const auto& [id, count] : m_overlay) overlays += count;
        EXPECT_EQ(overlays, c.overlay ? 1 : 0);
        const auto seen = WindowEvents();
        const int presses = seen.count({KeyPress, Code(c.key)}) ? seen.at({KeyPress, Code(c.key)}) : 0;
        EXPECT_EQ(presses > 0, c.windowSeesKey);
        // The release is checked as well: a program that got only half of a swallowed key would
        // see a stray release.
        EXPECT_EQ(seen.count({KeyRelease, Code(c.key)}) > 0, c.windowSeesKey);
        // Num Lock is a toggle, so a second press restores the state for the cases that follow.
        if (c.numLock) Press({}, XK_Num_Lock);
    }
    // The text is not reset between cases; it comes from the last case that raised the shortcut,
    // the held one.
    EXPECT_EQ(m_lastKeyboardText, QStringLiteral("Ctrl+K"));
}

TEST_F(InputThreadX11Test, ShortcutHeldByAnotherClientOrUnderItsKeyboardGrab) {
    // Another program took Ctrl+K first.
    TestDisplay other;
    // X gives a key and modifier combination to one client at a time, so the service's own grab of
    // Ctrl+K is refused while this one stands.
    XGrabKey(other.Get(), Code(XK_k), ControlMask, other.Root(), False, GrabModeAsync, GrabModeAsync);
    XSync(other.Get(), False);
    m_service.StartKeyboardHotkey();
    Applied();
    EXPECT_EQ(m_tags.load(), 1);
    NextCase();
    Press({XK_Control_L}, XK_k);
    // The conflict is reported, yet the shortcut must still raise its lookup.
    EXPECT_TRUE(WaitUntil([&] { return m_keyboard.load() == 1; }, 3000));
    // Given back so that the next part tests the keyboard grab alone.
    XUngrabKey(other.Get(), Code(XK_k), ControlMask, other.Root());
    XSync(other.Get(), False);

    // A full-screen program holds the whole keyboard.
    NextCase();
    // Without this grab the rest would prove nothing, so a refusal ends the test.
    ASSERT_EQ(XGrabKeyboard(other.Get(), other.Root(), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XSync(other.Get(), False);
    Press({XK_Control_L}, XK_k);
    EXPECT_TRUE(WaitUntil([&] { return m_keyboard.load() == 1; }, 3000));
    XUngrabKeyboard(other.Get(), CurrentTime);
    XSync(other.Get(), False);
    Settle();
    // Checked again after the grab is released, so that a press delivered late would show as a
    // second lookup.
    EXPECT_EQ(m_keyboard.load(), 1);
}

TEST_F(InputThreadX11Test, ShortcutFollowsAKeyboardLayoutChange) {
    m_settings.SetLookupKeyboardShortcut(Composite({{"modifiers", 2}, {"key", 0x59}}));  // Ctrl+Y
    m_service.StartKeyboardHotkey();
    Applied();
    // The baseline is read after Applied, so that a higher count comes from the layout change and
    // not from the start.
    const uint64_t applies = m_thread->AppliedCount();
    const KeyCode usY = Code(XK_y);
    ASSERT_EQ(Testing::RunProgram(QStringLiteral("setxkbmap"), {QStringLiteral("de")}), 0);
    // Failures from here on do not end the test, because an early return would leave the server on
    // the German layout for the tests after it.
    EXPECT_TRUE(WaitUntil([&] { return m_thread->AppliedCount() > applies; }, 5000));
    {
        TestDisplay afterChange;  // a connection that reads the new mapping
        const KeyCode y = XKeysymToKeycode(afterChange.Get(), XK_y);
        EXPECT_NE(y, usY);  // German keyboards swap Y and Z
        NextCase();
        // The first pass presses Y and the second releases it; Ctrl goes down before Y and stays
        // down until after the loop.
        for (bool down : {true, false}) {
            XTestFakeKeyEvent(afterChange.Get(), XKeysymToKeycode(afterChange.Get(), XK_Control_L), True, CurrentTime);
            XTestFakeKeyEvent(afterChange.Get(), y, down, CurrentTime);
        }
        XTestFakeKeyEvent(afterChange.Get(), XKeysymToKeycode(afterChange.Get(), XK_Control_L), False, CurrentTime);
        XSync(afterChange.Get(), False);
        EXPECT_TRUE(WaitUntil([&] { return m_keyboard.load() == 1; }, 3000));
    }
    EXPECT_EQ(Testing::RunProgram(QStringLiteral("setxkbmap"), {QStringLiteral("us")}), 0);
    // Two applies past the baseline, one for each layout change: a baseline of 3 needs at least 5.
    EXPECT_TRUE(WaitUntil([&] { return m_thread->AppliedCount() > applies + 1; }, 5000));
}

// Each case stores a new hotkey while the service is running, so this also covers changing the
// setting live.
TEST_F(InputThreadX11Test, MouseHotkeyFiresOnReleaseAndLeavesOtherButtonsAlone) {
    m_service.StartMouseHotkey();
    struct Case {
        const char* name;
        const char* storedButton;
        int32_t storedModifiers;
        std::vector<KeySym> held;
        // An X button number: 2 is the middle button, 8 and 9 are the side buttons.
        unsigned clicked;
        bool fires;
    } cases[] = {
        {"Ctrl+middle fires, the window sees nothing", "MiddleButton", 2, {XK_Control_L}, 2, true},
        {"middle without Ctrl passes", "MiddleButton", 2, {}, 2, false},
        {"Ctrl+Shift+middle still fires", "MiddleButton", 2, {XK_Control_L, XK_Shift_L}, 2, true},
        {"the second side button passes when the first is set", "Button4", 0, {}, 9, false},
        {"the first side button fires", "Button4", 0, {}, 8, true},
        {"a stored bare left button is never grabbed", "LeftButton", 0, {}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.SetLookupMouseHotkey(
            Composite({{"modifiers", c.storedModifiers}, {"mouseButton", QString::fromLatin1(c.storedButton)}}));
        // Clicking before the new hotkey is applied would test the previous case's button.
        if (m_thread) ASSERT_TRUE(m_thread->WaitForApplied(5s));
        NextCase();
        Click(c.held, c.clicked);
        if (c.fires) EXPECT_TRUE(WaitUntil([&] { return m_mouse.load() == 1; }, 3000));
        Settle();
        EXPECT_EQ(m_mouse.load(), c.fires ? 1 : 0);
        const auto seen = WindowEvents();
        // Press and release must share one fate. The hotkey fires on release, so the press has to
        // be held back before it is known that the click will complete.
        EXPECT_EQ(seen.count({ButtonPress, c.clicked}) > 0, !c.fires);
        EXPECT_EQ(seen.count({ButtonRelease, c.clicked}) > 0, !c.fires);
    }
    // Not reset between cases; the side button was the last to fire, as the left button case after
    // it raises nothing.
    EXPECT_EQ(m_mouseKey.load(), 0x20C);  // the side button's up message
}

TEST_F(InputThreadX11Test, OneInstanceAtATime) {
    m_service.StartKeyboardHotkey();
    // The refusal below needs a living first instance.
    ASSERT_NE(m_thread, nullptr);
    try {
        InputThread second;
        FAIL() << "a second instance was created";
    } catch (const Platform::InvalidOperation& error) {
        EXPECT_EQ(Platform::MessageOf(error), QStringLiteral("InputThread must only be created once."));
    }
    // The fixture's destructor disposes the service again, so Dispose has to bear a second call.
    m_service.Dispose();
    InputThread again;  // the first one is gone
    // Configured directly, without the service and its delay, so no clock has to be advanced.
    again.ConfigureKeyboardHotkey(2, 0x4B);
    EXPECT_TRUE(again.WaitForApplied(5s));
}

// The expected names are those of the US layout, which the layout test therefore puts back when it
// is done.
TEST_F(InputThreadX11Test, PunctuationKeysAreNamedByTheKeyboardLayout) {
    m_service.StartKeyboardHotkey();  // the input layer names keys once it runs
    EXPECT_EQ(Core::Input::Hotkeys::HotkeyHelper::GetKeyName(0xBC), QStringLiteral(","));
    EXPECT_EQ(Core::Input::Hotkeys::HotkeyHelper::GetReadableStringFromHotkey(2, 0xDE), QStringLiteral("Ctrl+'"));
}

TEST_F(InputThreadX11Test, RawOnlyOverlayKeysStillWorkAfterTheShortcutWasTyped) {
    // xdotool types at a person's pace: the keys go up while the shortcut's own grab is active,
    // when the server sends this client no raw events.
    m_service.StartKeyboardHotkey();
    m_service.SetOverlayHotkeys(true);
    Applied();
    // Later rounds start from the state the previous shortcut left behind, so a recovery that
    // works only once fails here. The counts restart each round, which is why both waits look for
    // exactly 1.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        NextCase();
        ASSERT_EQ(Testing::RunProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+k")}), 0);
        EXPECT_TRUE(WaitUntil([&] { return m_keyboard.load() == 1; }, 3000));
        ASSERT_EQ(Testing::RunProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("s")}), 0);
        EXPECT_TRUE(WaitUntil([&] { return m_overlay[int(OverlayHotkey::Save)] == 1; }, 3000));
    }
}

TEST(MouseButtonProbeX11, ListsThePointersOfTheServer) {
    const auto pointers = Lexiwand::Core::Input::MouseButtonProbe::ListPointers();
    const auto xtest = std::find_if(pointers.begin(), pointers.end(), [](const auto& p) { return p.IsXTest; });
    // Fatal, because the checks below dereference the iterator.
    ASSERT_NE(xtest, pointers.end()) << "every server has the XTEST pointer";
    EXPECT_GE(xtest->ButtonCount, 3);
    // One label for each button, so an index valid for the buttons is valid for the labels too.
    EXPECT_EQ(xtest->Labels.size(), size_t(xtest->ButtonCount));
    // Whatever else the test server has, the XTEST pointer alone never makes a side-button mouse.
    EXPECT_FALSE(Lexiwand::Core::Input::MouseButtonProbe::HasSideButtons({*xtest}));
}
