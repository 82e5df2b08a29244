#pragma once
// Reads the pads that SDL knows as game controllers (Xbox, PlayStation, Switch and many others, all
// in the standard layout that XInput gives Windows programs). This is the program's XInput-style
// source: four slots, one per controller in connection order (SDL's player index when it is free),
// reporting per slot the held buttons (GamepadButton bits, the triggers as buttons from 200 of 255),
// the D-pad directions and the left stick's vertical push (-1 up to 1 down, dead zone 0.15), only
// when they change. It also reports the number of connected controllers and a tick (Polled) every
// 16 ms, which drives the watcher's auto-repeat, scrolling, release wait and capture time-out.
//
// It runs on the SDL thread only between SetRunning(true) and SetRunning(false). Every start begins
// with empty state: a held button is reported again, a release while stopped never is. Events are
// raised on the SDL thread, in the order count, states, Polled within a pass, except the 0 count
// that SetRunning(false) raises on its caller. SetRunning may be called from any thread; a handler
// may stop the poller only from another thread (the watcher hands that to the pool).

#include "Core/Input/Gamepad/SdlGamepadThread.h"
#include "Platform/Event.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace Lexiwand::Core::Input::Gamepad {

struct ControllerState {
    double Push = 0;
    int32_t Slot = 0;
    uint32_t Buttons = 0;
    uint32_t Directions = 0;
    bool operator==(const ControllerState&) const = default;
};

class GameControllerPoller : private ISdlPassClient {
public:
    static constexpr int kSlots = 4;
    static constexpr double kDeadZone = 0.15;
    static constexpr int kTriggerThreshold = 200;  // of 255

    explicit GameControllerPoller(SdlGamepadThread& thread);
    ~GameControllerPoller() override;

    // ticks: whether the 16 ms ticks are needed even with no controller connected (capture,
    // navigation, a release wait); without them a pad-less machine is only probed every 2 s.
    void SetRunning(bool run, bool ticks = true);

    Platform::Event<ControllerState>& StateChanged() { return m_stateChanged; }
    Platform::Event<int32_t>& ConnectedCountChanged() { return m_connectedCountChanged; }
    Platform::Event<>& Polled() { return m_polled; }

    // A trigger axis (0 to 32767) as a held button.
    static bool TriggerHeld(int16_t axis);
    // The stick's vertical axis as push, after the dead zone.
    static double Travel(int16_t axis);

private:
    struct Slot {
        int32_t InstanceId = -1;
        ControllerState Reported;
    };

    void OnPass(const std::vector<SdlDevice>& devices, bool tick) override;
    bool NeedsTicks() const override { return m_ticks.load(); }
    void AssignSlots(const std::vector<SdlDevice>& devices);

    SdlGamepadThread& m_thread;
    std::mutex m_mutex;  // SetRunning
    bool m_running = false;
    std::atomic<bool> m_ticks{false};
    // Pass state, touched only inside passes (and reset while stopped).
    std::array<Slot, kSlots> m_slots{};
    int32_t m_reportedCount = 0;

    Platform::Event<ControllerState> m_stateChanged;
    Platform::Event<int32_t> m_connectedCountChanged;
    Platform::Event<> m_polled;
};

}  // namespace Lexiwand::Core::Input::Gamepad
