// The hotkey service on a manual clock, over recording input sources: thinning, settings changes,
// capture switches and failures.
#include "Core/Input/HotkeyService.h"
#include "Core/Input/MouseButtonProbe.h"
#include "Core/Input/InputTestSupport.h"
#include "Core/Settings/SettingsController.h"
#include "OCR/Models/OcrLanguageHelper.h"
#include "Platform/CrashReporting.h"
#include "Platform/SettingsContainer.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Core::Input;
using namespace std::chrono_literals;
using Core::Input::Gamepad::GamepadHotkey;
using Core::Input::Hotkeys::HotkeyEventArgs;
using Core::Input::Hotkeys::MouseButton;
using Core::Input::Hotkeys::OverlayHotkey;
using Platform::CompositePtr;
using Testing::Composite;
using Platform::CompositeValue;
using Testing::FakeGamepadWatcher;
using Testing::FakeInputThread;

namespace {

// Counts the failures and messages reported while it lives.
struct RecordingSink : Platform::ICrashSink {
    // Keeps only the source text, which is what the tests look at. The lock is there because
    // failures may be reported from more than one thread.
    void CaptureException(const std::exception_ptr&, const QString& source, bool) override {
        std::lock_guard lock(mutex);
        exceptions << source;
    }
    void CaptureMessage(const QString& message, Platform::ReportLevel) override {
        std::lock_guard lock(mutex);
        messages << message;
    }
    std::mutex mutex;
    QStringList exceptions, messages;
};

// Runs the real service and the real settings, stored in a temporary folder, against a fake input
// thread and a fake gamepad watcher. Tests change settings or raise events on the fakes and move
// the manual clock, then look at the counters here or at what the fakes were told.
class HotkeyServiceTest : public ::testing::Test {
protected:
    HotkeyServiceTest() {
        Platform::CrashReporting::SetSink(m_reports);
        // Set before any test starts the service, so Ctrl+K is the first keyboard hotkey it
        // applies. Modifier 2 is the registration flag for Ctrl.
        m_settings.SetLookupKeyboardShortcut(Composite({{"modifiers", 2}, {"key", 0x4B}}));  // Ctrl+K
        m_subscriptions.push_back(std::make_shared<Platform::Event<HotkeyEventArgs>::Subscription>(
            m_service.KeyboardHotkeyPressed().Subscribe([this](const HotkeyEventArgs&) { ++m_keyboard; })));
        m_subscriptions.push_back(std::make_shared<Platform::Event<HotkeyEventArgs>::Subscription>(
            m_service.GamepadHotkeyPressed().Subscribe([this](const HotkeyEventArgs& args) {
                ++m_gamepad;
                m_gamepadSource = args.Source();
            })));
        m_subscriptions.push_back(std::make_shared<Platform::Event<OverlayHotkey>::Subscription>(
            m_service.OverlayHotkeyPressed().Subscribe([this](OverlayHotkey id) { m_overlay.push_back(id); })));
    }
    // The service is disposed of while the recording sink is still in place, so a failure during
    // shutdown does not go to another sink.
    ~HotkeyServiceTest() override {
        m_service.Dispose();
        Platform::CrashReporting::SetSink(nullptr);
    }

    // The pointer stays null until the service asks for an input thread, so a test first has to
    // start or set something that needs one.
    FakeInputThread& Thread() {
        EXPECT_NE(m_thread, nullptr);
        return *m_thread;
    }

    QTemporaryDir m_folder;
    Platform::SettingsContainer m_container{m_folder.filePath(QStringLiteral("settings.json"))};
    Core::Settings::SettingsController m_settings{m_container,
                                                  OCR::Models::OcrLanguageHelper::GetAllAvailableOcrLanguages()};
    Platform::ManualClock m_clock;
    // Only an observer: the service owns the thread through the unique_ptr the factory returns.
    // The same goes for m_watcher.
    FakeInputThread* m_thread = nullptr;
    int m_threadsMade = 0;
    FakeGamepadWatcher* m_watcher = nullptr;
    std::shared_ptr<RecordingSink> m_reports = std::make_shared<RecordingSink>();
    // Has to come after the members the factories write to, since an initialiser running later
    // would overwrite what a factory had stored. It also has to come before m_subscriptions, so
    // that those are released first.
    HotkeyService m_service{m_settings, m_clock,
                            [this] {
                                ++m_threadsMade;
                                auto thread = std::make_unique<FakeInputThread>();
                                m_thread = thread.get();
                                return thread;
                            },
                            [this] {
                                auto watcher = std::make_unique<FakeGamepadWatcher>();
                                m_watcher = watcher.get();
                                return watcher;
                            }};
    std::vector<std::shared_ptr<void>> m_subscriptions;
    int m_keyboard = 0;
    int m_gamepad = 0;
    QString m_gamepadSource;
    std::vector<OverlayHotkey> m_overlay;
};

}  // namespace

// Replays short series of reports on the manual clock and checks for each one whether the service
// passes it on or drops it.
TEST_F(HotkeyServiceTest, ReportsAreThinnedByTheirIntervals) {
    enum Kind { Keyboard, Escape, Save, Pad };
    struct Report {
        int atMs;
        Kind kind;
        bool raised;
    };
    // Times count from the start of the case. A dropped report does not restart the interval: the
    // overlay key dropped at 74 ms is raised at 75, and the pad dropped at 300 ms is raised at
    // 400. For the keyboard a dropped report ends the pair instead, so after the one at 100 ms the
    // press at 180 counts as new.
    struct Case {
        const char* name;
        std::vector<Report> reports;
    } cases[] = {
        {"two sources report one press", {{0, Keyboard, true}, {30, Keyboard, false}}},
        {"second of a pair is swallowed, third raised", {{0, Keyboard, true}, {200, Keyboard, false}, {400, Keyboard, true}}},
        {"presses 400 ms apart both raise", {{0, Keyboard, true}, {400, Keyboard, true}}},
        {"a pair ends at its second press", {{0, Keyboard, true}, {100, Keyboard, false}, {180, Keyboard, true}}},
        {"two overlay keys within 75 ms both raise", {{0, Escape, true}, {10, Save, true}}},
        {"one overlay key within 75 ms raises once", {{0, Escape, true}, {74, Escape, false}, {75, Escape, true}}},
        {"gamepad again after 300 ms is dropped, at 400 raised", {{0, Pad, true}, {300, Pad, false}, {400, Pad, true}}},
    };
    m_service.StartKeyboardHotkey();
    m_service.StartGamepadHotkey();
    // The watcher is created when the first combination is set, which is why the pointer is
    // checked only after this line.
    m_settings.SetLookupGamepadHotkey(QStringLiteral("A+LeftShoulder"));
    ASSERT_NE(m_watcher, nullptr);
    const HotkeyEventArgs args(QStringLiteral("KeyboardHotkey"), QStringLiteral("RawInput"), 0x4B, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_clock.Advance(10s);  // nothing of the previous case is recent
        int lastMs = 0;
        for (const Report& report : c.reports) {
            // The clock moves by differences while the table holds absolute times: reports at 0,
            // 200 and 400 advance it by 0, 200 and 200 ms.
            m_clock.Advance(std::chrono::milliseconds(report.atMs - lastMs));
            lastMs = report.atMs;
            // The counters run on through all the cases, so each report is judged by whether one
            // of them has grown since just before it.
            const int keyboard = m_keyboard, gamepad = m_gamepad;
            const size_t overlay = m_overlay.size();
            switch (report.kind) {
                case Keyboard: Thread().KeyboardHotkeyPressed().Raise(args); break;
                case Escape: Thread().OverlayKeyPressed().Raise(OverlayHotkey::Close); break;
                case Save: Thread().OverlayKeyPressed().Raise(OverlayHotkey::Save); break;
                case Pad: m_watcher->CombinationPressed().Raise(GamepadHotkey{{}, 0x1100}); break;
            }
            const bool raised = m_keyboard > keyboard || m_gamepad > gamepad || m_overlay.size() > overlay;
            EXPECT_EQ(raised, report.raised) << "at " << report.atMs << " ms";
        }
    }
    // The source of a gamepad event is the readable combination, where LeftShoulder is shortened
    // to LB.
    EXPECT_EQ(m_gamepadSource, QStringLiteral("A + LB"));
}

// The service checks the id itself and does not rely on the input thread to send known ones: 7
// belongs to none of the default keys. Turning the overlay keys off hands the thread an empty set.
TEST_F(HotkeyServiceTest, OverlayIdsOutsideTheDefaultKeysAreIgnored) {
    m_service.SetOverlayHotkeys(true);
    Thread().OverlayKeyPressed().Raise(OverlayHotkey(7));
    EXPECT_TRUE(m_overlay.empty());
    EXPECT_EQ(Thread().Snapshot().overlayKeys, HotkeyService::DefaultOverlayKeys());
    m_service.SetOverlayHotkeys(false);
    EXPECT_TRUE(Thread().Snapshot().overlayKeys.empty());
}

// Contrasts the delayed keyboard change with the immediate ones for the mouse and the gamepad. The
// last part checks that starting twice does not double the work.
TEST_F(HotkeyServiceTest, KeyboardChangesApplyAfterHalfASecondMouseAndGamepadAtOnce) {
    m_service.StartKeyboardHotkey();
    m_service.StartMouseHotkey();
    m_service.StartGamepadHotkey();
    EXPECT_EQ(Thread().Snapshot().keyboardKey, 0x4B);

    m_settings.SetLookupKeyboardShortcut(Composite({{"modifiers", 1}, {"key", 0x51}}));  // Alt+Q
    // The old key stays in force during the delay: 499 ms is still too early, and the one
    // millisecond after it completes the half second.
    m_clock.Advance(499ms);
    EXPECT_EQ(Thread().Snapshot().keyboardKey, 0x4B);
    m_clock.Advance(1ms);
    EXPECT_EQ(Thread().Snapshot().keyboardKey, 0x51);
    EXPECT_EQ(Thread().Snapshot().keyboardModifiers, 1);

    m_settings.SetLookupMouseHotkey(Composite({{"modifiers", 2}, {"mouseButton", QStringLiteral("middlebutton")}}));
    EXPECT_EQ(Thread().Snapshot().mouseButton, MouseButton::MiddleButton);
    EXPECT_EQ(Thread().Snapshot().mouseModifiers, 2);

    m_settings.SetLookupGamepadHotkey(QStringLiteral("hid:B2"));
    ASSERT_NE(m_watcher, nullptr);
    // The hid prefix picks the source, and button 2 becomes bit 1 of the mask, which is the value
    // 2.
    EXPECT_EQ(m_watcher->combination, (GamepadHotkey{Gamepad::GamepadSource::Hid, 2}));
    // Clearing the setting empties the combination on the watcher that already exists.
    m_settings.SetLookupGamepadHotkey(QString());
    EXPECT_TRUE(m_watcher->combination.IsEmpty());

    // Starting again adds no second subscription.
    m_service.StartMouseHotkey();
    // Taken after the second start, so the call that start may make is not counted. With two
    // subscriptions the change below would add two calls instead of one.
    const int calls = Thread().Snapshot().configureCalls;
    m_settings.SetLookupMouseHotkey(Composite({{"modifiers", 0}, {"mouseButton", QStringLiteral("Button5")}}));
    EXPECT_EQ(Thread().Snapshot().configureCalls, calls + 1);
}

TEST_F(HotkeyServiceTest, NothingToTurnOffCreatesNoInputThreadOrWatcher) {
    // Replaces the Ctrl+K from the fixture with a composite that names no key. With that shortcut
    // left in place, starting the keyboard hotkey would already create an input thread.
    m_settings.SetLookupKeyboardShortcut(std::make_shared<const CompositeValue>());
    m_service.StartKeyboardHotkey();
    m_service.StartMouseHotkey();  // the default: no button
    m_service.StartGamepadHotkey();
    // Asking for navigation without a combination must not create a watcher either.
    m_service.SetGamepadNavigation(true);
    EXPECT_EQ(m_threadsMade, 0);
    EXPECT_EQ(m_watcher, nullptr);
    EXPECT_TRUE(m_reports->exceptions.isEmpty());
}

// A recording switches its own hotkey off at once, and the stored value comes back only 500 ms
// after the recording ends. The mouse and the keyboard go through the same steps.
TEST_F(HotkeyServiceTest, RecordingTurnsTheHotkeyOffUntilHalfASecondAfterIt) {
    m_settings.SetLookupMouseHotkey(Composite({{"modifiers", 4}, {"mouseButton", QStringLiteral("RightButton")}}));
    m_service.StartKeyboardHotkey();
    m_service.StartMouseHotkey();

    m_service.SetMouseCapture(true);
    EXPECT_EQ(Thread().Snapshot().mouseButton, std::nullopt);
    m_service.SetMouseCapture(false);
    m_clock.Advance(499ms);
    EXPECT_EQ(Thread().Snapshot().mouseButton, std::nullopt);
    m_clock.Advance(1ms);
    EXPECT_EQ(Thread().Snapshot().mouseButton, MouseButton::RightButton);

    m_service.SetKeyboardCapture(true);
    EXPECT_EQ(Thread().Snapshot().keyboardKey, 0);
    // A shortcut recorded meanwhile is not applied before the recording ends.
    m_settings.SetLookupKeyboardShortcut(Composite({{"modifiers", 4}, {"key", 0x70}}));
    // This would be long enough for an ordinary shortcut change to apply. The key stays 0 because
    // the recording is still on.
    m_clock.Advance(500ms);
    EXPECT_EQ(Thread().Snapshot().keyboardKey, 0);
    m_service.SetKeyboardCapture(false);
    m_clock.Advance(500ms);
    // The key that returns is the one stored during the recording, not the Ctrl+K that was active
    // before it.
    EXPECT_EQ(Thread().Snapshot().keyboardKey, 0x70);
}

// Separates three outcomes: a valid value is applied, a refused one leaves no mouse hotkey, and
// one that cannot be read is reported as an exception and leaves the previous hotkey in place.
TEST_F(HotkeyServiceTest, BadStoredValuesAreReportedAndChangeNothing) {
    m_settings.SetLookupMouseHotkey(Composite({{"modifiers", 2}, {"mouseButton", QStringLiteral("MiddleButton")}}));
    m_service.StartKeyboardHotkey();
    m_service.StartMouseHotkey();

    // For a row marked as reported, the expected button is not used; the check looks for the
    // Button4 set just before.
    struct Case {
        const char* name;
        CompositePtr mouse;
        std::optional<MouseButton> expected;
        bool reported;
    } cases[] = {
        {"a plain left button would take every click", Composite({{"modifiers", 0}, {"mouseButton", QStringLiteral("LeftButton")}}),
         std::nullopt, false},
        {"left with Shift is allowed", Composite({{"modifiers", 4}, {"mouseButton", QStringLiteral("LeftButton")}}),
         MouseButton::LeftButton, false},
        {"a button number without a member", Composite({{"modifiers", 2}, {"mouseButton", QStringLiteral("9")}}),
         std::nullopt, false},
        {"a composite lacking the button fails", Composite({{"modifiers", 2}}), std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same valid hotkey, so a kept button can be told from a cleared
        // one.
        m_settings.SetLookupMouseHotkey(Composite({{"modifiers", 2}, {"mouseButton", QStringLiteral("Button4")}}));
        // Read after Button4 is set, so only the case's own value can make the count grow.
        const qsizetype before = m_reports->exceptions.size();
        m_settings.SetLookupMouseHotkey(c.mouse);
        EXPECT_EQ(m_reports->exceptions.size() > before, c.reported);
        // A failed apply keeps the previous hotkey.
        EXPECT_EQ(Thread().Snapshot().mouseButton, c.reported ? std::optional(MouseButton::Button4) : c.expected);
    }
    // Refusing the plain left button sends a message, not an exception. The unknown button number
    // 9 is dropped without either.
    EXPECT_EQ(m_reports->messages.size(), 1);  // the refused left button, once

    // Modifiers stored as text cannot be read. The failure appears only when the delayed apply
    // runs, so the clock has to move on before the checks.
    m_settings.SetLookupKeyboardShortcut(Composite({{"modifiers", QStringLiteral("Ctrl")}, {"key", 0x41}}));
    m_clock.Advance(500ms);
    EXPECT_EQ(Thread().Snapshot().keyboardKey, 0x4B);
    // The reported source names the step that failed.
    EXPECT_TRUE(m_reports->exceptions.last().contains(QStringLiteral("ApplyKeyboardShortcutSetting")));
}

// Navigation follows the combination: it can be switched on while one is set and stays off after
// the setting has been cleared.
TEST_F(HotkeyServiceTest, GamepadNavigationNeedsACombination) {
    m_service.StartGamepadHotkey();
    m_settings.SetLookupGamepadHotkey(QStringLiteral("A+B"));
    ASSERT_NE(m_watcher, nullptr);
    m_service.SetGamepadNavigation(true);
    EXPECT_TRUE(m_watcher->navigating);
    m_settings.SetLookupGamepadHotkey(QString());
    // Navigation was on when the combination was cleared, so it is switched off first. The next
    // request then has to be refused on its own.
    m_service.SetGamepadNavigation(false);
    m_service.SetGamepadNavigation(true);
    EXPECT_FALSE(m_watcher->navigating);

    bool forwarded = false;
    auto subscription = m_service.GamepadNavigate().Subscribe(
        [&](Gamepad::GamepadDirection direction) { forwarded = direction == Gamepad::GamepadDirection::Left; });
    // Raised on the fake watcher and received through the service's own event, which shows that
    // the service passes the direction on unchanged.
    m_watcher->NavigateRequested().Raise(Gamepad::GamepadDirection::Left);
    EXPECT_TRUE(forwarded);
}

// Blocks on the same wait from the test's thread, from a pool thread and from a plain thread, and
// expects the same outcome from all three.
TEST_F(HotkeyServiceTest, WaitingForGamepadReleaseFromAnyThread) {
    // Turns the outcome into text, so it can be carried out of another thread and compared there.
    // Only the time-out is caught.
    const auto wait = [this] {
        try {
            Platform::RunSync(m_service.WaitForGamepadReleaseAsync(100ms));
            return QStringLiteral("released");
        } catch (const Platform::TimeoutError&) {
            return QStringLiteral("timed out");
        }
    };
    const auto onEveryThread = [&](const QString& expected) {
        EXPECT_EQ(wait(), expected) << "UI thread";
        QString onPool;
        // A pool of its own, so waitForDone waits for this one task and nothing else.
        QThreadPool pool;
        pool.start([&] { onPool = wait(); });
        pool.waitForDone();
        EXPECT_EQ(onPool, expected) << "pool thread";
        QString onPlain;
        // The join comes before onPlain is read, so the write on the other thread is finished by
        // then.
        std::thread([&] { onPlain = wait(); }).join();
        EXPECT_EQ(onPlain, expected) << "plain thread";
    };
    onEveryThread(QStringLiteral("released"));  // no watcher yet
    // Asks for the watcher directly, as no combination has been set; the factory fills m_watcher,
    // which the next line needs.
    ASSERT_NE(m_service.EnsureGamepadWatcher(), nullptr);
    m_watcher->buttonsHeld = true;
    onEveryThread(QStringLiteral("timed out"));
}

// A pointer is described by its name, a flag that is set here only for the XTEST device, its
// button count and its labels. One pointer with side buttons is enough for the answer to be yes.
TEST(MouseButtonProbe, SideButtonsByLabelElseByCount) {
    using Pointer = Lexiwand::Core::Input::MouseButtonProbe::Pointer;
    // Seven entries but only three real buttons: X11 reports each wheel direction as a button too.
    // A count of 7 therefore says nothing about side buttons.
    const std::vector<QString> plain{"Button Left", "Button Middle", "Button Right", "Button Wheel Up",
                                     "Button Wheel Down", "Button Horiz Wheel Left", "Button Horiz Wheel Right"};
    std::vector<QString> side = plain;
    side.insert(side.end(), {"Button Side", "Button Extra"});
    // The same count of 9 as the side-button list, but with labels that name no side button.
    std::vector<QString> unknown = plain;
    unknown.insert(unknown.end(), {"Button Unknown", "Button Unknown"});
    struct Case {
        const char* name;
        std::vector<Pointer> pointers;
        // Labels decide when there are any, so nine buttons with two unknown ones give no. Only
        // when all the labels are empty does the count decide: 9 gives yes and 7 gives no. The
        // XTEST device is skipped although it has both the labels and the count.
        bool expected;
    } cases[] = {
        {"no pointer", {}, false},
        {"three buttons and a wheel", {{"mouse", false, 7, plain}}, false},
        {"side buttons", {{"mouse", false, 9, side}}, true},
        {"more buttons, none of them a side one", {{"mouse", false, 9, unknown}}, false},
        {"no labels, nine buttons", {{"mouse", false, 9, std::vector<QString>(9)}}, true},
        {"no labels, seven buttons", {{"mouse", false, 7, std::vector<QString>(7)}}, false},
        {"the XTEST pointer does not count", {{"Virtual core XTEST pointer", true, 10, side}}, false},
        {"a touchpad and a side-button mouse", {{"pad", false, 7, plain}, {"mouse", false, 9, side}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lexiwand::Core::Input::MouseButtonProbe::HasSideButtons(c.pointers), c.expected);
    }
}
