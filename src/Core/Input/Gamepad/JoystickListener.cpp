/*
 * Turns the difference between two passes of the SDL thread into events. SetRunning attaches to
 * that thread or detaches from it; while attached, OnPass updates the count of unmapped pads,
 * releases pads that left, then compares a fresh Read of the open pads with the state last
 * reported for them. The pass state needs no lock of its own, since a start clears it before
 * attaching and a stop touches the count only after Detach.
 */
#include "Core/Input/Gamepad/JoystickListener.h"

#include "Core/Input/Gamepad/SdlDevice.h"

#include <algorithm>
#include <cmath>

namespace Lexiwand::Core::Input::Gamepad {

namespace {
constexpr uint32_t kHatUp = 0x10000000u, kHatRight = 0x20000000u, kHatDown = 0x40000000u, kHatLeft = 0x80000000u;

JoystickState Read(const SdlDevice& device) {
    JoystickState state;
    state.Device = device.InstanceId;
    state.Layout = device.Layout;
    SDL_Joystick* joystick = device.Joystick;
    // Buttons past 28 are dropped because bits 28 to 31 hold the hat. SDL returns a negative count
    // on error, and the loop then reads nothing.
    const int buttons = std::min(SDL_JoystickNumButtons(joystick), JoystickListener::kButtons);
    for (int i = 0; i < buttons; ++i)
        if (SDL_JoystickGetButton(joystick, i)) state.Buttons |= 1u << i;
    // A mapped pad leaves here with Directions and Push still 0. With buttons 1 and 11 held, 0x401
    // becomes 0x400.
    if (device.Controller) {
        state.Buttons &= JoystickListener::kSharedButtonMask;  // the poller reports the rest
        return state;
    }
    if (SDL_JoystickNumHats(joystick) > 0) state.Buttons |= JoystickListener::HatBits(SDL_JoystickGetHat(joystick, 0));
    state.Directions = JoystickListener::Directions(state.Buttons);
    if (SDL_JoystickNumAxes(joystick) > 1) state.Push = JoystickListener::Travel(SDL_JoystickGetAxis(joystick, 1));
    return state;
}
}  // namespace

JoystickListener::JoystickListener(SdlGamepadThread& thread) : m_thread(thread) {}

JoystickListener::~JoystickListener() { SetRunning(false); }

uint32_t JoystickListener::HatBits(uint8_t hat) {
    uint32_t bits = 0;
    if (hat & SDL_HAT_UP) bits |= kHatUp;
    if (hat & SDL_HAT_RIGHT) bits |= kHatRight;
    if (hat & SDL_HAT_DOWN) bits |= kHatDown;
    if (hat & SDL_HAT_LEFT) bits |= kHatLeft;
    return bits;
}

uint32_t JoystickListener::Directions(uint32_t buttons) {
    uint32_t directions = 0;
    if (buttons & kHatUp) directions |= 1;
    if (buttons & kHatRight) directions |= 2;
    if (buttons & kHatDown) directions |= 4;
    if (buttons & kHatLeft) directions |= 8;
    return directions;
}

double JoystickListener::Travel(int16_t axis) {
    // -32768 gives -1 and 32767 gives 1; a centred 0 gives about 0.000015, which the dead zone
    // turns into exactly 0.
    const double push = (double(axis) + 32768.0) / 65535.0 * 2.0 - 1.0;
    return std::abs(push) < kDeadZone ? 0.0 : push;
}

void JoystickListener::SetRunning(bool run) {
    std::lock_guard lock(m_mutex);
    if (run) {
        if (m_running) return;
        m_reported.clear();
        m_running = true;
        m_thread.Attach(this);
        return;
    }
    if (!m_running) return;
    m_running = false;
    m_thread.Detach(this);
    if (m_count != 0) {
        m_count = 0;
        m_connectedCountChanged.Raise(0);
    }
}

void JoystickListener::OnPass(const std::vector<SdlDevice>& devices, bool /*tick*/) {
    const int32_t count = int32_t(std::count_if(devices.begin(), devices.end(), [](const SdlDevice& d) { return !d.Controller; }));
    if (count != m_count) {
        m_count = count;
        m_connectedCountChanged.Raise(count);
    }
    // Pads that left report their buttons released.
    for (auto it = m_reported.begin(); it != m_reported.end();) {
        const int32_t id = it->first;
        if (std::any_of(devices.begin(), devices.end(), [id](const SdlDevice& d) { return d.InstanceId == id; })) {
            ++it;
            continue;
        }
        const bool held = it->second.Buttons || it->second.Directions || it->second.Push != 0;
        it = m_reported.erase(it);
        if (held) m_stateChanged.Raise(JoystickState{id, 0, 0, 0, GamepadLayout::Unknown});
    }
    for (const SdlDevice& device : devices) {
        const JoystickState state = Read(device);
        // A new pad starts from an all-zero state, so it reports nothing until something is held
        // or pushed.
        const auto entry = m_reported.try_emplace(device.InstanceId, JoystickState{device.InstanceId, 0, 0, 0, device.Layout}).first;
        JoystickState& last = entry->second;
        // Push is compared with the last reported value, not the last one read, so a slow drift
        // still gets through: after 0.500, 0.506 is skipped and 0.512 is reported.
        if (state.Buttons == last.Buttons && state.Directions == last.Directions &&
            std::abs(state.Push - last.Push) <= kPushChange)
            continue;
        last = state;
        m_stateChanged.Raise(state);
    }
}

}  // namespace Lexiwand::Core::Input::Gamepad
