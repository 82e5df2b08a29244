#pragma once
// Merges the two pad sources (GameControllerPoller for pads in the standard controller layout,
// JoystickListener for the rest) into what the program needs of pads:
// - CombinationPressed once per press of the lookup combination on a pad (extra buttons do not
//   matter; it fires again only after one of its buttons was released);
// - a capture mode for the gamepad hotkey box, which reports the buttons held on the first source
//   pressed (until every button is released) and times out after 1875 ticks (~30 s) with no
//   button held;
// - overlay navigation: D-pad directions with auto-repeat, four action buttons and stick scrolling
//   (a level, sent when it changes); a plain joystick's input is ignored while a controller is
//   connected;
// - a wait until no button is held, before a suspended game gets its input back.
// Each source runs only while something needs it: a stored combination keeps its source running;
// capture, navigation and a release wait run both.
//
// Threads: the switches may be called from any thread except a pad handler that would stop a
// source (the capture time-out hands its switch-off to the pool). Events are raised on the SDL
// thread, outside the watcher's lock. A release wait must not outlive the watcher (the hotkey
// service keeps it until exit).

#include "Core/Input/Gamepad/GameControllerPoller.h"
#include "Core/Input/Gamepad/GamepadNavigationTracker.h"
#include "Core/Input/Gamepad/IGamepadWatcher.h"
#include "Core/Input/Gamepad/JoystickListener.h"
#include "Platform/Clock.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace Lexiwand::Core::Input::Gamepad {

class GamepadWatcher : public IGamepadWatcher {
public:
    static constexpr int kCaptureIdleTicks = 1875;
    static constexpr double kScrollDeadZone = 0.2;

    explicit GamepadWatcher(SdlGamepadThread& thread, Platform::IClock& clock = Platform::IClock::System());
    ~GamepadWatcher() override;

    void SetCombination(const GamepadHotkey& combination) override;
    void SetNavigating(bool on) override;
    void SetCapturing(bool on) override;
    Platform::Task<void> WaitForButtonsReleasedAsync(std::chrono::milliseconds timeout) override;
    // Stops both sources; idempotent.
    void Dispose();

    // A stick push as a scroll level: 0 below 0.2, then growing with the square up to 1.
    static double ScrollAmount(double push);

private:
    using DeviceKey = std::pair<int64_t, GamepadSource>;
    struct ReleaseWaiter;
    struct Guard;

    void OnStateChanged(GamepadSource source, int64_t identity, uint32_t buttons, uint32_t directions, double push,
                        GamepadLayout layout);
    void OnPolled();
    void OnConnectedCountChanged(GamepadSource source, int32_t count);
    void UpdateSources();
    // UpdateSources, from the pool when on the pad thread (stopping a source waits for that thread).
    void UpdateSourcesOffPadThread();
    bool Counts(const DeviceKey& key) const;  // under the lock: not a joystick while a controller is connected
    double ScrollPush() const;                // under the lock

    SdlGamepadThread& m_thread;
    GameControllerPoller m_poller;
    JoystickListener m_listener;
    Platform::IClock& m_clock;
    std::shared_ptr<Guard> m_guard;
    std::vector<std::shared_ptr<void>> m_subscriptions;

    mutable std::mutex m_mutex;
    std::map<DeviceKey, uint32_t> m_buttons;
    std::map<DeviceKey, uint32_t> m_directions;
    std::map<DeviceKey, double> m_pushes;
    GamepadNavigationTracker m_tracker;
    std::set<DeviceKey> m_fired;
    std::vector<std::shared_ptr<ReleaseWaiter>> m_waiters;
    double m_lastScroll = 0;
    int32_t m_controllerCount = 0, m_joystickCount = 0;
    int m_captureIdle = 0;
    bool m_capturing = false, m_navigating = false, m_lastAnyConnected = true;
    GamepadHotkey m_combination;
    bool m_captureLocked = false;
    GamepadSource m_captureSource = GamepadSource::XInput;
};

}  // namespace Lexiwand::Core::Input::Gamepad
