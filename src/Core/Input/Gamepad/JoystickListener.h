#pragma once
// The program's HID-pad source (GamepadSource::Hid): reads pads and joysticks that SDL has no
// controller mapping for (generic HID pads, arcade sticks, flight sticks): buttons 1 to 28 (button
// n is bit n - 1), the first hat as D-pad (directions, and the hat bits of GamepadCombination), and
// the Y axis as vertical push (-1 to 1, dead zone 0.15), with the pad's layout. For a pad the
// controller poller also serves it reports only buttons 11 to 28, so the controller's own buttons
// are not seen twice; such pads are not counted either. A state is reported when its buttons or
// directions change or its push moves by more than 0.01; a pad that leaves reports one all-zero
// state when it held anything.
//
// Same threading as GameControllerPoller: events on the SDL thread, except the 0 count raised by
// SetRunning(false) on its caller; never stop it from one of its handlers.

#include "Core/Input/Gamepad/SdlGamepadThread.h"
#include "Platform/Event.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace Lexiwand::Core::Input::Gamepad {

struct JoystickState {
    int64_t Device = 0;  // SDL's instance id
    double Push = 0;
    uint32_t Buttons = 0;
    uint32_t Directions = 0;
    GamepadLayout Layout = GamepadLayout::Unknown;
    bool operator==(const JoystickState&) const = default;
};

class JoystickListener : private ISdlPassClient {
public:
    static constexpr int kButtons = 28;
    static constexpr uint32_t kSharedButtonMask = ~0x3FFu;  // buttons 11 to 28 (and the hat bits)
    static constexpr double kDeadZone = 0.15;
    static constexpr double kPushChange = 0.01;

    explicit JoystickListener(SdlGamepadThread& thread);
    ~JoystickListener() override;

    void SetRunning(bool run);

    Platform::Event<JoystickState>& StateChanged() { return m_stateChanged; }
    Platform::Event<int32_t>& ConnectedCountChanged() { return m_connectedCountChanged; }

    // An SDL hat value as the high button bits of a HID combination.
    static uint32_t HatBits(uint8_t hat);
    // The hat bits as GamepadDirection flags.
    static uint32_t Directions(uint32_t buttons);
    // A full-range axis value as push: minimum -1, maximum 1, dead zone applied.
    static double Travel(int16_t axis);

private:
    void OnPass(const std::vector<SdlDevice>& devices, bool tick) override;
    bool NeedsTicks() const override { return false; }

    SdlGamepadThread& m_thread;
    std::mutex m_mutex;  // SetRunning
    bool m_running = false;
    std::map<int32_t, JoystickState> m_reported;  // pass state, by instance id
    int32_t m_count = 0;                          // written in passes, and by a stop

    Platform::Event<JoystickState> m_stateChanged;
    Platform::Event<int32_t> m_connectedCountChanged;
};

}  // namespace Lexiwand::Core::Input::Gamepad
