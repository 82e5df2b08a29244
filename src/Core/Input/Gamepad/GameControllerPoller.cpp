/*
 * Turns the open SDL controllers into numbered slots and reports what changed between passes.
 * SetRunning attaches the poller to the gamepad thread object and detaches it; while attached,
 * OnPass takes the device list, lets AssignSlots settle who sits where, reads each occupied slot
 * and compares it with the state last reported. Listeners get the connected count first, then the
 * changed states, then the tick.
 */
#include "Core/Input/Gamepad/GameControllerPoller.h"

#include "Core/Input/Gamepad/SdlDevice.h"

#include <algorithm>
#include <cmath>

namespace Lexiwand::Core::Input::Gamepad {

namespace {
struct ButtonBit {
    SDL_GameControllerButton Button;
    GamepadButton Bit;
};
// The triggers are missing here because SDL reports them as axes; Read adds their bits through
// TriggerHeld.
constexpr ButtonBit kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, GamepadButton::A},
    {SDL_CONTROLLER_BUTTON_B, GamepadButton::B},
    {SDL_CONTROLLER_BUTTON_X, GamepadButton::X},
    {SDL_CONTROLLER_BUTTON_Y, GamepadButton::Y},
    {SDL_CONTROLLER_BUTTON_BACK, GamepadButton::Back},
    {SDL_CONTROLLER_BUTTON_START, GamepadButton::Start},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, GamepadButton::LeftThumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, GamepadButton::RightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GamepadButton::LeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GamepadButton::RightShoulder},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, GamepadButton::DPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GamepadButton::DPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GamepadButton::DPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GamepadButton::DPadRight},
};

constexpr uint32_t Bit(GamepadButton button) { return static_cast<uint32_t>(button); }

ControllerState Read(SDL_GameController* controller, int32_t slot) {
    ControllerState state;
    state.Slot = slot;
    for (const ButtonBit& entry : kButtons)
        if (SDL_GameControllerGetButton(controller, entry.Button)) state.Buttons |= Bit(entry.Bit);
    if (GameControllerPoller::TriggerHeld(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT)))
        state.Buttons |= Bit(GamepadButton::LeftTrigger);
    if (GameControllerPoller::TriggerHeld(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)))
        state.Buttons |= Bit(GamepadButton::RightTrigger);
    // The directions repeat the D-pad buttons as a compact mask: up and right together give 1 + 2
    // = 3.
    if (state.Buttons & Bit(GamepadButton::DPadUp)) state.Directions |= 1;
    if (state.Buttons & Bit(GamepadButton::DPadRight)) state.Directions |= 2;
    if (state.Buttons & Bit(GamepadButton::DPadDown)) state.Directions |= 4;
    if (state.Buttons & Bit(GamepadButton::DPadLeft)) state.Directions |= 8;
    state.Push = GameControllerPoller::Travel(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    return state;
}
}  // namespace

GameControllerPoller::GameControllerPoller(SdlGamepadThread& thread) : m_thread(thread) {}

GameControllerPoller::~GameControllerPoller() { SetRunning(false); }

// The shift brings the axis from 0..32767 to 0..255, the scale of kTriggerThreshold; negative
// values count as 0.
bool GameControllerPoller::TriggerHeld(int16_t axis) { return (std::max<int>(axis, 0) >> 7) >= kTriggerThreshold; }

// Full travel of 32767 gives 1.0, and -32768, slightly beyond -1, is clamped. Values outside the
// dead zone are not rescaled, so the result jumps from 0 straight to about kDeadZone.
double GameControllerPoller::Travel(int16_t axis) {
    // SDL's Y axis grows downwards, as the push does.
    const double push = std::max(-1.0, double(axis) / 32767.0);
    return std::abs(push) < kDeadZone ? 0.0 : push;
}

void GameControllerPoller::SetRunning(bool run, bool ticks) {
    std::lock_guard lock(m_mutex);
    m_ticks = run && ticks;
    if (run) {
        if (!m_running) {
            // Each start begins with free slots and neutral states, so the first pass reports
            // whatever is connected or held at that moment, even if it was reported before the
            // last stop.
            for (int i = 0; i < kSlots; ++i) m_slots[size_t(i)] = Slot{-1, ControllerState{0, i, 0, 0}};
            m_reportedCount = 0;
            m_running = true;
            m_thread.Attach(this);
        } else {
            m_thread.Wake();  // the cadence may change with the ticks
        }
        return;
    }
    if (m_running) {
        m_running = false;
        m_thread.Detach(this);
    }
    // No pass follows a stop, so the count of 0 is reported here.
    m_connectedCountChanged.Raise(0);
}

// Keeps a controller in its slot for as long as it stays connected. Slots of vanished controllers
// are freed first, so a new one can take such a place in the same pass.
void GameControllerPoller::AssignSlots(const std::vector<SdlDevice>& devices) {
    for (Slot& slot : m_slots)
        if (std::none_of(devices.begin(), devices.end(),
                         [&](const SdlDevice& d) { return d.Controller && d.InstanceId == slot.InstanceId; }))
            slot.InstanceId = -1;
    for (const SdlDevice& device : devices) {
        if (!device.Controller) continue;
        if (std::any_of(m_slots.begin(), m_slots.end(), [&](const Slot& s) { return s.InstanceId == device.InstanceId; }))
            continue;
        int chosen = -1;
        // The player index is a wish: a controller with index 2 gets slot 2 if it is free,
        // otherwise the lowest free slot.
        if (device.PlayerIndex >= 0 && device.PlayerIndex < kSlots && m_slots[size_t(device.PlayerIndex)].InstanceId < 0)
            chosen = device.PlayerIndex;
        for (int i = 0; chosen < 0 && i < kSlots; ++i)
            if (m_slots[size_t(i)].InstanceId < 0) chosen = i;
        if (chosen >= 0) m_slots[size_t(chosen)].InstanceId = device.InstanceId;  // a fifth controller waits
    }
}

void GameControllerPoller::OnPass(const std::vector<SdlDevice>& devices, bool tick) {
    AssignSlots(devices);
    std::array<ControllerState, kSlots> current{};
    int32_t connected = 0;
    for (int i = 0; i < kSlots; ++i) {
        // An empty slot keeps a neutral state under its own number, so unplugging a controller
        // with a button held is reported as a release.
        current[size_t(i)].Slot = i;
        const int32_t id = m_slots[size_t(i)].InstanceId;
        if (id < 0) continue;
        // The result needs no test against end(): AssignSlots has just freed each slot whose id is
        // not in this list.
        const auto device = std::find_if(devices.begin(), devices.end(), [id](const SdlDevice& d) { return d.InstanceId == id; });
        current[size_t(i)] = Read(device->Controller, i);
        ++connected;
    }
    if (connected != m_reportedCount) {
        m_reportedCount = connected;
        m_connectedCountChanged.Raise(connected);
    }
    for (int i = 0; i < kSlots; ++i) {
        if (current[size_t(i)] == m_slots[size_t(i)].Reported) continue;
        // Stored before the event is raised, so a state that stays the same is reported only once.
        m_slots[size_t(i)].Reported = current[size_t(i)];
        m_stateChanged.Raise(current[size_t(i)]);
    }
    if (tick) m_polled.Raise();
}

}  // namespace Lexiwand::Core::Input::Gamepad
