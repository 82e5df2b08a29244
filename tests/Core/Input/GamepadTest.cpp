// The gamepad sources and the watcher over SDL's virtual pads, so the real SDL code runs: the
// combination, capture and its time-out, navigation with auto-repeat, actions and scrolling,
// hot-plug, the PlayStation probe and the release wait; plus the pure rules in tables.
#include "Core/Input/Gamepad/GameControllerPoller.h"
#include "Core/Input/Gamepad/GamepadLayoutProbe.h"
#include "Core/Input/Gamepad/GamepadNavigationTracker.h"
#include "Core/Input/Gamepad/GamepadWatcher.h"
#include "Core/Input/Gamepad/JoystickListener.h"
#include "Core/Input/Gamepad/SdlGamepadThread.h"
#include "Core/Input/VirtualPad.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

using namespace Lexiwand;
using namespace Lexiwand::Core::Input::Gamepad;
using namespace std::chrono_literals;
using Testing::VirtualPad;

namespace {

// Plain integers rather than enum values, so the tests can join them with | (A | LB) and use the
// result directly as a button mask.
constexpr uint32_t A = uint32_t(GamepadButton::A), B = uint32_t(GamepadButton::B),
                   LB = uint32_t(GamepadButton::LeftShoulder);

// Everything the watcher raises, in order, from any thread.
struct WatcherLog {
    // Every handler captures this, so the log must stay at one address while it is subscribed. The
    // mutex member already rules out copying and moving it.
    explicit WatcherLog(GamepadWatcher& watcher) {
        subs.push_back(Keep(watcher.CombinationPressed().Subscribe([this](const GamepadHotkey& h) { Add(combos, h); })));
        subs.push_back(Keep(watcher.CaptureUpdated().Subscribe([this](const GamepadCaptureState& s) { Add(captures, s); })));
        subs.push_back(Keep(watcher.CaptureTimedOut().Subscribe([this] { Add(timeouts, 1); })));
        subs.push_back(Keep(watcher.NavigateRequested().Subscribe([this](GamepadDirection d) { Add(moves, d); })));
        subs.push_back(Keep(watcher.ActionRequested().Subscribe([this](GamepadAction a) { Add(actions, a); })));
        subs.push_back(Keep(watcher.ScrollRequested().Subscribe([this](double s) { Add(scrolls, s); })));
    }
    // One mutex guards all the lists, because an event may arrive on the pad thread while another
    // thread is using the log.
    template <typename T>
    void Add(std::vector<T>& list, T value) {
        std::lock_guard lock(mutex);
        list.push_back(value);
    }
    template <typename T>
    size_t Count(const std::vector<T>& list) {
        std::lock_guard lock(mutex);
        return list.size();
    }
    // Each event has its own subscription type. Moving the subscription into a shared_ptr<void>
    // lets them all sit in one vector, and the pointer still runs the right destructor for each.
    template <typename Sub>
    static std::shared_ptr<void> Keep(Sub s) {
        return std::make_shared<Sub>(std::move(s));
    }
    std::mutex mutex;
    std::vector<GamepadHotkey> combos;
    std::vector<GamepadCaptureState> captures;
    std::vector<int> timeouts;
    std::vector<GamepadDirection> moves;
    std::vector<GamepadAction> actions;
    std::vector<double> scrolls;
    // Declared last, so it is destroyed first: the subscriptions go before the mutex and the lists
    // their handlers write to.
    std::vector<std::shared_ptr<void>> subs;
};

// A watcher on a pad thread in manual mode: each Pass() is one 16 ms poll.
class GamepadWatcherTest : public ::testing::Test {
protected:
    // Runs the polls one after the other on the calling thread, so tests measure time in passes
    // rather than by sleeping: 19 passes stand for 19 * 16 = 304 ms.
    void Pass(int count = 1) {
        for (int i = 0; i < count; ++i) m_thread.RunPass(true);
    }

    // The order of these members matters. The watcher is built from the thread and the clock, and
    // the log from the watcher; destruction runs the other way round, so the log unsubscribes
    // while the watcher still exists.
    SdlGamepadThread m_thread{SdlGamepadThread::Mode::Manual};
    Platform::ManualClock m_clock;
    GamepadWatcher m_watcher{m_thread, m_clock};
    WatcherLog m_log{m_watcher};
};

// Checks that the combination is matched as a subset of the held buttons and reported on the
// change to fully held, not on every poll in which it is held.
TEST_F(GamepadWatcherTest, CombinationFiresOncePerPressAndPad) {
    ASSERT_TRUE(m_thread.IsAvailable());
    VirtualPad first = VirtualPad::Controller();
    m_watcher.SetCombination({GamepadSource::XInput, A | LB});
    Pass();
    first.Button(SDL_CONTROLLER_BUTTON_A, true);
    Pass();
    EXPECT_EQ(m_log.combos.size(), 0u) << "half the combination";
    first.Button(SDL_CONTROLLER_BUTTON_X, true);  // an extra button does not matter
    first.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    // Three polls with the same buttons down must add one report, not three.
    Pass(3);
    ASSERT_EQ(m_log.combos.size(), 1u) << "held: once";
    EXPECT_EQ(m_log.combos[0], (GamepadHotkey{GamepadSource::XInput, A | LB}));
    // Letting go of one of the two buttons is enough to arm the combination again; A stays down
    // throughout.
    first.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    Pass();
    first.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    Pass();
    EXPECT_EQ(m_log.combos.size(), 2u) << "released and pressed again";

    // A second pad plugged in while running gets its own slot and fires on its own.
    VirtualPad second = VirtualPad::Controller();
    Pass();
    second.Button(SDL_CONTROLLER_BUTTON_A, true);
    second.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    Pass();
    // The first pad still holds its whole combination here, so the third report can only come from
    // the second pad: the held state is kept per pad, not merged.
    EXPECT_EQ(m_log.combos.size(), 3u);
}

// Drives a poller of its own on the fixture's pad thread. States are reported on change, while the
// tick comes with every pass, even when no pad is connected.
TEST_F(GamepadWatcherTest, SourcesCountAndReportPerSlot) {
    GameControllerPoller poller(m_thread);
    std::vector<int32_t> counts;
    std::vector<ControllerState> states;
    int polls = 0;
    auto c = poller.ConnectedCountChanged().Subscribe([&](int32_t n) { counts.push_back(n); });
    auto s = poller.StateChanged().Subscribe([&](const ControllerState& st) { states.push_back(st); });
    auto p = poller.Polled().Subscribe([&] { ++polls; });
    poller.SetRunning(true);
    Pass();
    EXPECT_TRUE(states.empty()) << "no pad: only the tick";
    EXPECT_EQ(polls, 1);
    {
        VirtualPad pad = VirtualPad::Controller();
        Pass();
        pad.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
        // 199 << 7 is 25472, which is 199 on a scale of 0 to 255 and one step short of counting as
        // a button. The state below therefore carries no LeftTrigger bit.
        pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 199 << 7);
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
        Pass();
        ASSERT_EQ(states.size(), 1u);
        // The stick pushed fully up gives -1.0. All three inputs were changed before the same
        // pass, so they arrive as one state.
        EXPECT_EQ(states[0], (ControllerState{-1.0, 0, uint32_t(GamepadButton::DPadRight), 2}));
        pad.Trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 201 << 7);  // SDL's range mapping rounds
        Pass();
        ASSERT_EQ(states.size(), 2u);
        EXPECT_EQ(states[1].Buttons, uint32_t(GamepadButton::DPadRight) | uint32_t(GamepadButton::LeftTrigger));
        Pass();
        EXPECT_EQ(states.size(), 2u) << "unchanged: nothing";
    }
    Pass();
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[2], (ControllerState{0, 0, 0, 0})) << "unplugged: zeros once";
    poller.SetRunning(false);
    poller.SetRunning(false);
    // The 1 is the pad arriving and the first 0 is the pad leaving. Each SetRunning(false) then
    // adds another 0, even the second one, when the poller is already stopped.
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 0, 0, 0}));
}

// Follows one capture from its first press to its time-out. The source that presses first owns the
// capture, so the controller's button goes down one pass before the joystick's.
TEST_F(GamepadWatcherTest, CaptureLocksToTheFirstSourceAndTimesOut) {
    VirtualPad controller = VirtualPad::Controller();
    VirtualPad joystick = VirtualPad::Joystick(0x1234, 0x0001);
    m_watcher.SetCapturing(true);
    Pass();
    controller.Button(SDL_CONTROLLER_BUTTON_A, true);
    Pass();
    controller.Button(SDL_CONTROLLER_BUTTON_B, true);
    joystick.Button(3, true);  // another source while the capture is locked: not reported
    Pass();
    // Two reports for three passes: the pass with nothing held reports nothing, and the joystick's
    // button adds neither a report nor a bit to the controller's mask.
    ASSERT_EQ(m_log.captures.size(), 2u);
    EXPECT_EQ(m_log.captures[0], (GamepadCaptureState{true, GamepadSource::XInput, GamepadLayout::XInput, A}));
    EXPECT_EQ(m_log.captures[1], (GamepadCaptureState{true, GamepadSource::XInput, GamepadLayout::XInput, A | B}));
    // Everything has to be up before the idle count can run, so the joystick's button is released
    // as well.
    controller.Button(SDL_CONTROLLER_BUTTON_A, false);
    controller.Button(SDL_CONTROLLER_BUTTON_B, false);
    joystick.Button(3, false);
    Pass();
    EXPECT_EQ(m_log.captures.back().HeldButtons, 0u);

    // The time-out is counted in polls, not read from the clock, which this test never advances.
    // One pass fewer than kCaptureIdleTicks stays silent, and the two passes after it cross the
    // limit.
    Pass(GamepadWatcher::kCaptureIdleTicks - 1);
    EXPECT_TRUE(m_log.timeouts.empty());
    Pass(2);
    EXPECT_FALSE(m_log.timeouts.empty());
    // Without this wait the next press could reach a capture that is still on, and the check below
    // would depend on thread timing.
    QThreadPool::globalInstance()->waitForDone();  // the switch-off runs on the pool
    const size_t captures = m_log.captures.size();
    controller.Button(SDL_CONTROLLER_BUTTON_A, true);
    Pass();
    EXPECT_EQ(m_log.captures.size(), captures) << "capture ended";
}

// Leaving and arriving are reported during a capture although no button is ever pressed, so
// whoever shows the capture can tell whether there is a pad to press.
TEST_F(GamepadWatcherTest, CaptureReportsTheLastPadLeaving) {
    // The optional lets the test unplug the pad at a chosen point: reset() destroys the virtual
    // device.
    std::optional<VirtualPad> pad(VirtualPad::Controller());
    Pass();  // counted before the capture starts
    m_watcher.SetCapturing(true);
    Pass();
    pad.reset();
    Pass();
    ASSERT_FALSE(m_log.captures.empty());
    EXPECT_EQ(m_log.captures.back(), (GamepadCaptureState{false, GamepadSource::XInput, GamepadLayout::Unknown, 0}));
    VirtualPad again = VirtualPad::Controller();
    Pass();
    // The same capture is still running, and the new pad alone turns the flag back on.
    EXPECT_TRUE(m_log.captures.back().AnyControllerConnected);
}

// Goes through one navigation session in order: first press, repeat delay, repeat rate, a second
// direction, actions and scrolling. Each step relies on the exact number of passes before it.
TEST_F(GamepadWatcherTest, NavigationRepeatsActsAndScrolls) {
    VirtualPad pad = VirtualPad::Controller();
    // The lookup combination is the single button A, so that a press of A can later be shown to
    // give no Activate.
    m_watcher.SetCombination({GamepadSource::XInput, A});
    m_watcher.SetNavigating(true);
    Pass();
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    Pass();  // pressed: at once, and this pass is the first tick
    ASSERT_EQ(m_log.moves.size(), 1u);
    // Ticks 2 to 18 of the hold. The 18th is at 18 * 16 = 288 ms, still short of the delay; the
    // 19th, at 304 ms, is past it.
    Pass(17);
    EXPECT_EQ(m_log.moves.size(), 1u) << "no repeat before ~0.3 s";
    Pass();
    EXPECT_EQ(m_log.moves.size(), 2u) << "the 19th tick repeats";
    // Two gaps of 6 and 7 ticks add up to 13, so exactly two more repeats fit in whichever of them
    // comes first.
    Pass(13);
    EXPECT_EQ(m_log.moves.size(), 4u) << "then every 6 or 7 ticks";
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    Pass();
    EXPECT_EQ(m_log.moves.back(), GamepadDirection::Up) << "the newly held direction moves";
    // Nineteen more passes are enough to include a repeat even if pressing up starts the delay
    // again.
    Pass(19);
    EXPECT_EQ(m_log.moves.back(), GamepadDirection::Right) << "right wins the repeat of right and up";
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);

    pad.Button(SDL_CONTROLLER_BUTTON_A, true);  // the lookup combination: no action
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    Pass();
    // A and B are still down in this pass but are not reported again: actions come from new
    // presses, not from held buttons.
    pad.Button(SDL_CONTROLLER_BUTTON_X, true);
    pad.Button(SDL_CONTROLLER_BUTTON_Y, true);
    Pass();
    // One report per pass, with the actions joined as bits. The first pass holds B alone because A
    // is the combination; the second holds X and Y together.
    EXPECT_EQ(m_log.actions, (std::vector<GamepadAction>{
                                 GamepadAction::Back,
                                 GamepadAction(int(GamepadAction::ToggleSave) | int(GamepadAction::PlayAudio))}));

    // The product is 19660.2 and the cast cuts it to 19660, so the push is a little under 0.6.
    // That is why the amount below is compared with a tolerance of 1e-3.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, int16_t(0.6 * 32767));
    Pass(2);
    ASSERT_EQ(m_log.scrolls.size(), 1u) << "a level, sent once";
    EXPECT_NEAR(m_log.scrolls[0], 0.25, 1e-3);
    // The stick is still pushed, so the closing 0.0 has to come from the switch itself. A receiver
    // that keeps scrolling at the last level would otherwise never stop.
    m_watcher.SetNavigating(false);
    Pass();
    EXPECT_EQ(m_log.scrolls.back(), 0.0) << "navigation off stops scrolling";
}

// A pad that SDL has no controller mapping for goes through the joystick path. The layout is
// recognised from its ids, and that layout decides what the raw button numbers mean.
TEST_F(GamepadWatcherTest, PlayStationJoystickIsProbedAndNavigates) {
    VirtualPad pad = VirtualPad::Joystick(0x054C, 0x0CE6);  // DualSense ids, no controller mapping here
    EXPECT_EQ(GamepadLayoutProbe::Detect(m_thread), GamepadLayout::PlayStation);
    JoystickListener listener(m_thread);
    std::vector<JoystickState> states;
    auto s = listener.StateChanged().Subscribe([&](const JoystickState& st) { states.push_back(st); });
    m_watcher.SetNavigating(true);
    listener.SetRunning(true);
    Pass();
    pad.Button(1, true);  // ✕
    pad.Hat(SDL_HAT_UP | SDL_HAT_RIGHT);
    Pass();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().Layout, GamepadLayout::PlayStation);
    // Button 1 is bit 1, which is 0x2. The hat is folded into the same mask as high bits, one for
    // up and one for right, well away from the ordinary buttons.
    EXPECT_EQ(states.back().Buttons, 0x2u | 0x10000000u | 0x20000000u);
    EXPECT_EQ(states.back().Directions, 1u | 2u);
    EXPECT_EQ(m_log.actions, std::vector<GamepadAction>{GamepadAction::Activate});
    // The hat points up and right at once but gives a single move, with right taking precedence
    // over up as in the repeat.
    EXPECT_EQ(m_log.moves, std::vector<GamepadDirection>{GamepadDirection::Right});
    pad.Axis(1, 100);  // inside the change threshold once centred
    Pass();
    // Counted after the first small movement, so it does not matter whether that one was reported.
    // From 100 to 200 the push moves by 100 / 32767, about 0.003.
    const size_t reported = states.size();
    pad.Axis(1, 200);
    Pass();
    EXPECT_EQ(states.size(), reported) << "push moved by 0.01 or less";
    pad.Unplug();
    Pass();
    // Button 1 and the hat were never released. The last state clears them, so nobody who follows
    // the states is left with buttons that seem stuck.
    EXPECT_EQ(states.back(), (JoystickState{pad.InstanceId(), 0, 0, 0, GamepadLayout::Unknown})) << "left while held";
}

// Yes/no results are stored as 0 or 1, so the triggers, the sticks and the scroll amounts share
// one table and one comparison.
TEST(GamepadRulesTest, AxesTriggersAndScrolling) {
    struct Case {
        const char* name;
        double got, expected;
    };
    const Case cases[] = {
        {"trigger 199 of 255 is no button", double(GameControllerPoller::TriggerHeld(199 << 7)), 0},
        {"trigger 200 of 255 is a button", double(GameControllerPoller::TriggerHeld(200 << 7)), 1},
        {"stick 10 % is no push", GameControllerPoller::Travel(3277), 0},
        {"stick fully up is -1", GameControllerPoller::Travel(-32768), -1},
        {"joystick minimum is -1", JoystickListener::Travel(-32768), -1},
        {"joystick maximum is 1", JoystickListener::Travel(32767), 1},
        {"joystick centre is 0", JoystickListener::Travel(0), 0},
        {"push 0.6 scrolls 0.25", GamepadWatcher::ScrollAmount(0.6), 0.25},
        {"push -0.6 scrolls -0.25", GamepadWatcher::ScrollAmount(-0.6), -0.25},
        {"push 0.19 scrolls 0", GamepadWatcher::ScrollAmount(0.19), 0},
        {"push 1 scrolls 1", GamepadWatcher::ScrollAmount(1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is tight on purpose. Dividing both ends by 32767 would give -1.00003 at
        // the minimum, and dividing by 32768 would give 0.99997 at the maximum; both miss by far
        // more than 1e-9.
        EXPECT_NEAR(c.got, c.expected, 1e-9);
    }
}

TEST(GamepadRulesTest, HatLayoutsAndActions) {
    EXPECT_EQ(JoystickListener::HatBits(SDL_HAT_CENTERED), 0u);
    // SDL_HAT_RIGHTUP is the right and up bits together, so a diagonal has to yield two direction
    // bits.
    EXPECT_EQ(JoystickListener::Directions(JoystickListener::HatBits(SDL_HAT_RIGHTUP)), 1u | 2u);
    struct Layout {
        const char* name;
        uint16_t vendor, product;
        int type;
        GamepadLayout expected;
    };
    // Either the ids or SDL's own type can identify a PlayStation pad: the first row has ids only,
    // the third has the type only. The vendor alone is not enough, as the second row shows.
    const Layout layouts[] = {
        {"DualSense ids", 0x054C, 0x0CE6, SDL_CONTROLLER_TYPE_UNKNOWN, GamepadLayout::PlayStation},
        {"other Sony ids", 0x054C, 0x0001, SDL_CONTROLLER_TYPE_UNKNOWN, GamepadLayout::Unknown},
        {"SDL says PS3", 0x1234, 0x0001, SDL_CONTROLLER_TYPE_PS3, GamepadLayout::PlayStation},
        {"Microsoft", 0x045E, 0x028E, SDL_CONTROLLER_TYPE_XBOX360, GamepadLayout::Xbox},
        {"anyone else", 0x1234, 0x0001, SDL_CONTROLLER_TYPE_UNKNOWN, GamepadLayout::Unknown},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(GamepadLayoutProbe::FromSdl(l.type, l.vendor, l.product), l.expected);
    }
    struct Action {
        const char* name;
        GamepadLayout layout;
        uint32_t pressed, combination;
        int expected;
    };
    // On an unknown pad a single-button lookup takes that button out of use and the roles move up
    // by one: with 0x1 as lookup, 0x2 selects instead of going back and 0x4 goes back. A lookup of
    // two buttons (0x3) moves nothing, so 0x1 still selects.
    const Action actions[] = {
        {"XInput A selects", GamepadLayout::XInput, A, 0, int(GamepadAction::Activate)},
        {"PlayStation cross selects, circle goes back", GamepadLayout::PlayStation, 0x2 | 0x4, 0,
         int(GamepadAction::Activate) | int(GamepadAction::Back)},
        {"PlayStation square saves, triangle speaks", GamepadLayout::PlayStation, 0x1 | 0x8, 0,
         int(GamepadAction::ToggleSave) | int(GamepadAction::PlayAudio)},
        {"unknown pad: button 1 selects", GamepadLayout::Unknown, 0x1, 0, int(GamepadAction::Activate)},
        {"unknown pad: button 2 goes back", GamepadLayout::Unknown, 0x2, 0, int(GamepadAction::Back)},
        {"unknown pad whose lookup is button 1: button 2 selects", GamepadLayout::Unknown, 0x2, 0x1,
         int(GamepadAction::Activate)},
        {"unknown pad whose lookup is button 1: button 3 goes back", GamepadLayout::Unknown, 0x4, 0x1,
         int(GamepadAction::Back)},
        {"unknown pad, two-button lookup: button 1 still selects", GamepadLayout::Unknown, 0x1, 0x3,
         int(GamepadAction::Activate)},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(int(GamepadNavigationTracker::Actions(a.layout, a.pressed, a.combination)), a.expected);
    }
}

// Here the pad thread runs by itself in real time, so the test works with sleeps and limits
// instead of passes. It covers waiting from a plain thread, from the test's own thread and from a
// pool thread.
TEST(GamepadWatcherThreadTest, CombinationAndReleaseWaitOnThePadThread) {
    SdlGamepadThread thread;
    GamepadWatcher watcher(thread);
    std::promise<void> fired;
    // Atomic because the handler counts on the pad thread while the test reads the total at the
    // end.
    std::atomic<int> count{0};
    auto sub = watcher.CombinationPressed().Subscribe([&](const GamepadHotkey&) {
        // Only the first report may set the promise: a second set_value would throw inside the
        // handler, and B is pressed three times.
        if (count++ == 0) fired.set_value();
    });
    VirtualPad pad = VirtualPad::Controller();
    watcher.SetCombination({GamepadSource::XInput, B});
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    ASSERT_EQ(fired.get_future().wait_for(5s), std::future_status::ready);

    // The wait ends only after every button is up: awaited on a plain thread, then on the UI thread.
    auto waited = std::async(std::launch::async, [&] { Platform::RunSync(watcher.WaitForButtonsReleasedAsync(10s)); });
    // Still pending after 200 ms shows that the wait really holds on while B is down. Its own
    // limit of 10 s is longer than the 5 s allowed below, so it cannot time out first.
    EXPECT_EQ(waited.wait_for(200ms), std::future_status::timeout);
    pad.Button(SDL_CONTROLLER_BUTTON_B, false);
    ASSERT_EQ(waited.wait_for(5s), std::future_status::ready);
    EXPECT_NO_THROW(waited.get());

    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    // Gives the pad thread several 16 ms polls to see the press. Without the pause the wait could
    // find nothing held and return at once.
    std::this_thread::sleep_for(100ms);
    EXPECT_THROW(Platform::RunSync(watcher.WaitForButtonsReleasedAsync(100ms)), Platform::TimeoutError);
    // The release has to come from another thread, because RunSync keeps this one busy until the
    // wait is over.
    auto release = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(100ms);
        pad.Button(SDL_CONTROLLER_BUTTON_B, false);
    });
    EXPECT_NO_THROW(Platform::RunSync(watcher.WaitForButtonsReleasedAsync(10s)));
    release.get();
    // And from a pool thread.
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    std::this_thread::sleep_for(100ms);
    std::promise<bool> pooled;
    QThreadPool::globalInstance()->start([&] {
        // An exception must not leave a task running on a QThreadPool, so a failed wait is turned
        // into false and checked on the test's thread.
        try {
            Platform::RunSync(watcher.WaitForButtonsReleasedAsync(10s));
            pooled.set_value(true);
        } catch (...) {
            pooled.set_value(false);
        }
    });
    std::this_thread::sleep_for(100ms);
    pad.Button(SDL_CONTROLLER_BUTTON_B, false);
    auto pooledDone = pooled.get_future();
    ASSERT_EQ(pooledDone.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(pooledDone.get());
    // A limit of zero still succeeds, because with no button down there is nothing to wait for.
    EXPECT_NO_THROW(Platform::RunSync(watcher.WaitForButtonsReleasedAsync(0ms))) << "nothing held: at once";
    // One report for each of the three presses of B: the waits and releases in between add none.
    EXPECT_EQ(count.load(), 3);
}
}  // namespace
