/*
 * Merges the game controller poller and the HID listener into one stream of combination, capture,
 * navigation and scroll events. State reports update per-device maps under m_mutex, and the
 * poller's ticks drive repeats, scrolling, the capture time-out and release waits. The setters
 * change the mode and then call UpdateSources, which runs just the sources that mode needs. Events
 * are raised after the mutex is released. Work that may stop a source must leave the pad thread,
 * and a guard shared with the pool tasks keeps them from using a destroyed watcher.
 */
#include "Core/Input/Gamepad/GamepadWatcher.h"

#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace Lexiwand::Core::Input::Gamepad {

// Ended by the first poll that sees no button held (true), or by its timer (false).
struct GamepadWatcher::ReleaseWaiter : Platform::detail::FirstOfState {};

// The capture time-out's pool task checks it, so none runs into a destroyed watcher.
struct GamepadWatcher::Guard {
    std::mutex mutex;
    bool alive = true;
};

namespace {
// Hides the differing subscription types behind one pointer type, so a single list can hold them;
// the shared pointer still destroys the real type.
template <typename Sub>
std::shared_ptr<void> Keep(Sub subscription) {
    return std::make_shared<Sub>(std::move(subscription));
}

}  // namespace

GamepadWatcher::GamepadWatcher(SdlGamepadThread& thread, Platform::IClock& clock)
    : m_thread(thread), m_poller(thread), m_listener(thread), m_clock(clock), m_guard(std::make_shared<Guard>()) {
    m_subscriptions.push_back(Keep(m_poller.StateChanged().Subscribe([this](const ControllerState& s) {
        OnStateChanged(GamepadSource::XInput, s.Slot, s.Buttons, s.Directions, s.Push, GamepadLayout::XInput);
    })));
    m_subscriptions.push_back(Keep(m_poller.Polled().Subscribe([this] { OnPolled(); })));
    m_subscriptions.push_back(Keep(m_poller.ConnectedCountChanged().Subscribe(
        [this](int32_t count) { OnConnectedCountChanged(GamepadSource::XInput, count); })));
    m_subscriptions.push_back(Keep(m_listener.StateChanged().Subscribe([this](const JoystickState& s) {
        OnStateChanged(GamepadSource::Hid, s.Device, s.Buttons, s.Directions, s.Push, s.Layout);
    })));
    m_subscriptions.push_back(Keep(m_listener.ConnectedCountChanged().Subscribe(
        [this](int32_t count) { OnConnectedCountChanged(GamepadSource::Hid, count); })));
}

GamepadWatcher::~GamepadWatcher() { Dispose(); }

void GamepadWatcher::Dispose() {
    {
        // Pool tasks hold this mutex while they use the watcher. Taking it waits for a running
        // task, and tasks that start later see alive as false.
        std::lock_guard alive(m_guard->mutex);
        m_guard->alive = false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_combination = {};
        m_capturing = false;
        m_navigating = false;
    }
    UpdateSources();
    // UpdateSources keeps the sources running while a release waiter is still listed, so both are
    // stopped here regardless.
    m_poller.SetRunning(false);
    m_listener.SetRunning(false);
}

double GamepadWatcher::ScrollAmount(double push) {
    const double size = std::abs(push);
    if (size < kScrollDeadZone) return 0;
    // Rescaled so that scrolling starts from 0 at the edge of the dead zone and reaches 1 at full
    // push. Squaring gives finer control near the edge: halfway between the two gives 0.25.
    const double scaled = (size - kScrollDeadZone) / (1.0 - kScrollDeadZone);
    return std::copysign(scaled * scaled, push);
}

void GamepadWatcher::SetCombination(const GamepadHotkey& combination) {
    {
        std::lock_guard lock(m_mutex);
        m_combination = combination;
        // Forgets which pads have fired, so a pad already holding the new combination can fire at
        // its next report.
        m_fired.clear();
    }
    UpdateSources();
}

void GamepadWatcher::SetNavigating(bool on) {
    {
        std::lock_guard lock(m_mutex);
        m_navigating = on;
        m_tracker.Reset();
    }
    UpdateSources();
}

void GamepadWatcher::SetCapturing(bool on) {
    {
        std::lock_guard lock(m_mutex);
        m_capturing = on;
        m_captureLocked = false;
        m_captureIdle = 0;
        m_fired.clear();
        // Assuming a pad is present makes a first count of zero a change worth reporting, while a
        // first count above zero is none.
        m_lastAnyConnected = true;
    }
    UpdateSources();
}

void GamepadWatcher::UpdateSources() {
    bool needed = false, controllers = false, joysticks = false;
    {
        std::lock_guard lock(m_mutex);
        needed = m_capturing || m_navigating || !m_waiters.empty();
        const bool combination = !m_combination.IsEmpty();
        // Ticks come from the poller alone, so it must run for capture, navigation and release
        // waits even if just HID pads are in use.
        controllers = needed || (combination && m_combination.Source == GamepadSource::XInput);
        joysticks = needed || (combination && m_combination.Source == GamepadSource::Hid);
    }
    // Called without the lock: stopping the poller raises a zero count on this thread, whose
    // handler locks m_mutex, and it waits for the pad thread, which may be waiting for that mutex
    // in a handler.
    m_poller.SetRunning(controllers, needed);
    m_listener.SetRunning(joysticks);
}

void GamepadWatcher::UpdateSourcesOffPadThread() {
    if (!m_thread.IsPadThread()) {
        UpdateSources();
        return;
    }
    // The task holds its own reference to the guard, so it can check alive even after the watcher
    // is gone.
    QThreadPool::globalInstance()->start([this, guard = m_guard] {
        std::lock_guard alive(guard->mutex);
        if (guard->alive) UpdateSources();
    });
}

// HID directions and stick pushes are ignored while a game controller is connected. Combination
// matching and capture do not ask this.
bool GamepadWatcher::Counts(const DeviceKey& key) const {
    return !(key.second == GamepadSource::Hid && m_controllerCount > 0);
}

double GamepadWatcher::ScrollPush() const {
    double best = 0;
    // The strongest push wins with its sign kept; between equal ones the first in map order stays.
    for (const auto& [key, push] : m_pushes)
        if (Counts(key) && std::abs(push) > std::abs(best)) best = push;
    return best;
}

void GamepadWatcher::OnStateChanged(GamepadSource source, int64_t identity, uint32_t buttons, uint32_t directions,
                                    double push, GamepadLayout layout) {
    const DeviceKey key{identity, source};
    bool fired = false, report = false;
    GamepadCaptureState state;
    NavigationStep step;
    GamepadHotkey combination;
    {
        std::lock_guard lock(m_mutex);
        // Read before the maps are updated, since newly pressed buttons are those in the new state
        // but not in this one.
        const auto previousEntry = m_buttons.find(key);
        const uint32_t previous = previousEntry == m_buttons.end() ? 0 : previousEntry->second;
        // Zero values are erased rather than stored, so an empty m_buttons means that no pad holds
        // a button. Release waits and the capture lock rely on this.
        const auto store = [&key](auto& map, auto value) {
            if (value == 0)
                map.erase(key);
            else
                map[key] = value;
        };
        store(m_buttons, buttons);
        store(m_directions, directions);
        store(m_pushes, push);

        if (m_navigating && !m_capturing && Counts(key)) {
            uint32_t all = 0;
            for (const auto& [other, held] : m_directions)
                if (Counts(other)) all |= held;
            // The bits differ by source: 0x2 is DPadDown on XInput but B2 on HID. A combination
            // from the other source therefore counts as 0.
            const uint32_t comboButtons = m_combination.Source == source ? m_combination.Buttons : 0;
            step = m_tracker.Update(layout, buttons & ~previous, buttons, comboButtons, all);
        }
        if (m_capturing) {
            m_captureIdle = 0;
            // The first source to press a button owns the capture until no pad holds one, so a
            // press arriving through both sources is reported from one. The release that ends the
            // lock is reported whatever its source.
            if (buttons == 0) {
                if (m_buttons.empty()) m_captureLocked = false;
            } else if (!m_captureLocked) {
                m_captureLocked = true;
                m_captureSource = source;
            }
            report = !m_captureLocked || m_captureSource == source;
            state = {m_controllerCount + m_joystickCount > 0, source, layout, buttons};
        } else if (!m_combination.IsEmpty() && m_combination.Source == source) {
            // Extra buttons do not matter, and each pad fires once per press. For A+LB (0x1100),
            // 0x1100 fires, adding X (0x5100) does not fire again, and letting go of LB (0x5000)
            // arms it anew.
            if ((buttons & m_combination.Buttons) == m_combination.Buttons) {
                fired = m_fired.insert(key).second;
                combination = m_combination;
            } else {
                m_fired.erase(key);
            }
        }
    }
    // Raised without the lock, because a handler that calls a setter would lock the same
    // non-recursive mutex again.
    if (fired) CombinationPressed().Raise(combination);
    if (report) CaptureUpdated().Raise(state);
    if (step.Direction != GamepadDirection::None) NavigateRequested().Raise(step.Direction);
    if (step.Actions != GamepadAction::None) ActionRequested().Raise(step.Actions);
}

void GamepadWatcher::OnPolled() {
    std::vector<std::shared_ptr<ReleaseWaiter>> released;
    GamepadDirection direction = GamepadDirection::None;
    double scroll = 0;
    bool sendScroll = false, timedOut = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_buttons.empty()) released.swap(m_waiters);
        if (m_navigating && !m_capturing) {
            direction = m_tracker.Tick();
            scroll = ScrollAmount(ScrollPush());
        }
        // Sent just on a change. Outside navigation the amount is 0, so the first poll after it
        // ends sends a last 0 if the stick was scrolling.
        if (scroll != m_lastScroll) {
            m_lastScroll = scroll;
            sendScroll = true;
        }
        if (m_capturing) {
            if (!m_buttons.empty())
                m_captureIdle = 0;
            else
                timedOut = ++m_captureIdle > kCaptureIdleTicks;
        }
    }
    // Finishing may resume the waiting coroutine right here, and that locks m_mutex, so the
    // waiters were moved out first.
    for (const auto& waiter : released) waiter->Finish(true);
    if (direction != GamepadDirection::None) NavigateRequested().Raise(direction);
    if (sendScroll) ScrollRequested().Raise(scroll);
    if (timedOut) {
        // Stopping the poller waits for this thread: switch off elsewhere.
        QThreadPool::globalInstance()->start([this, guard = m_guard] {
            std::lock_guard alive(guard->mutex);
            if (guard->alive) SetCapturing(false);
        });
        CaptureTimedOut().Raise();
    }
}

void GamepadWatcher::OnConnectedCountChanged(GamepadSource source, int32_t count) {
    bool report = false;
    GamepadCaptureState state;
    {
        std::lock_guard lock(m_mutex);
        (source == GamepadSource::XInput ? m_controllerCount : m_joystickCount) = count;
        const bool any = m_controllerCount + m_joystickCount > 0;
        // Reports just the change between no pad and some pad; going from one pad to two is
        // silent.
        if (m_capturing && any != m_lastAnyConnected) {
            m_lastAnyConnected = any;
            report = true;
            state = {any, m_captureLocked ? m_captureSource : source, GamepadLayout::Unknown, 0};
        }
    }
    if (report) CaptureUpdated().Raise(state);
}

Platform::Task<void> GamepadWatcher::WaitForButtonsReleasedAsync(std::chrono::milliseconds timeout) {
    auto waiter = std::make_shared<ReleaseWaiter>();
    {
        std::lock_guard lock(m_mutex);
        // The check and the registration share one lock, so a release cannot slip in between and
        // leave the waiter waiting for its time-out.
        if (m_buttons.empty()) co_return;
        m_waiters.push_back(waiter);
    }
    // Must come after the waiter is listed, since that entry is what keeps the sources and ticks
    // running.
    UpdateSources();
    const bool released = co_await Platform::detail::TimedFirstOfAwaiter{waiter, m_clock, timeout, {}};
    {
        std::lock_guard lock(m_mutex);
        // After a time-out the waiter is still listed; after a release OnPolled has already taken
        // it out and this finds nothing.
        std::erase(m_waiters, waiter);
    }
    // A waiter on a thread without an event loop goes on where the release was seen: the pad thread.
    UpdateSourcesOffPadThread();
    if (!released)
        throw Platform::TimeoutError(QStringLiteral("Gamepad buttons were still held after %1 ms").arg(timeout.count()));
}

}  // namespace Lexiwand::Core::Input::Gamepad
