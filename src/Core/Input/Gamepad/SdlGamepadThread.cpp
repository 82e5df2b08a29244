/*
 * Runs the pass loop and guards it with two locks. Attach and Detach change the client list under
 * m_controlMutex and start or stop the thread; Run alternates between a Pass and a timed wait that
 * a wake or a quit cuts short. Pass holds m_sdlMutex while it refreshes m_devices and calls the
 * clients, and takes m_controlMutex briefly inside it. The lock order is therefore SDL first,
 * control second: code holding m_controlMutex must not wait for m_sdlMutex.
 */
#include "Core/Input/Gamepad/SdlGamepadThread.h"

#include "Core/Input/Gamepad/GamepadLayoutProbe.h"
#include "Core/Input/Gamepad/SdlDevice.h"
#include "Platform/AlternateSignalStack.h"
#include "Platform/CrashReporting.h"

#include <SDL2/SDL.h>

#include <pthread.h>

#include <algorithm>

namespace Lexiwand::Core::Input::Gamepad {

using SteadyClock = std::chrono::steady_clock;

namespace {
void Close(SdlDevice& device) {
    if (device.Controller)
        SDL_GameControllerClose(device.Controller);  // closes its joystick too
    else if (device.Joystick)
        SDL_JoystickClose(device.Joystick);
}
}  // namespace

SdlGamepadThread::SdlGamepadThread(Mode mode) : m_mode(mode) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the program handles its own signals
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // On failure m_available stays false, which keeps Attach from starting a thread and makes Pass
    // and ConnectedLayouts return early.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Platform::CrashReporting::CaptureMessage(
            QStringLiteral("SDL's game controller support did not start: %1").arg(QString::fromUtf8(SDL_GetError())),
            Platform::ReportLevel::Warning);
        return;
    }
    // The passes read the pads' state directly; queued events would only pile up.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
    m_available = true;
}

SdlGamepadThread::~SdlGamepadThread() {
    // Moved out under the lock but joined after its release, since Run needs m_controlMutex to see
    // m_quit and leave.
    std::thread thread;
    {
        std::lock_guard lock(m_controlMutex);
        m_clients.clear();
        m_quit = true;
        thread = std::move(m_thread);
    }
    m_changed.notify_all();
    if (thread.joinable()) thread.join();
    if (!m_available) return;
    std::lock_guard sdl(m_sdlMutex);
    CloseDevices();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

SdlGamepadThread& SdlGamepadThread::Shared() {
    // Never deleted, so clients destroyed during static destruction can still detach from it.
    static SdlGamepadThread* thread = new SdlGamepadThread(Mode::Thread);
    return *thread;
}

void SdlGamepadThread::Attach(ISdlPassClient* client) {
    std::unique_lock lock(m_controlMutex);
    if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end()) m_clients.push_back(client);
    if (m_mode == Mode::Thread && m_available) {
        JoinStoppedThread(lock);
        m_quit = false;  // also revives a thread told to stop from inside its own pass
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { Run(); });
            m_threadId = m_thread.get_id();
        }
    }
    // Set under the lock, so the loop cannot miss it between its check and its sleep; a new client
    // need not wait out the 2 s idle interval.
    m_wake = true;
    m_changed.notify_all();
}

// Handles a thread that was told to quit from inside its own pass and so is still in m_thread. The
// lock is dropped for the join because that thread needs it to finish, and the condition is
// checked again because another caller may have started or stopped a thread meanwhile. The pad
// thread itself skips the loop, as it cannot join itself.
void SdlGamepadThread::JoinStoppedThread(std::unique_lock<std::mutex>& lock) {
    while (m_thread.joinable() && m_quit && std::this_thread::get_id() != m_threadId) {
        std::thread stopped = std::move(m_thread);
        lock.unlock();
        stopped.join();
        lock.lock();
    }
}

void SdlGamepadThread::Detach(ISdlPassClient* client) {
    std::thread stopped;
    bool last = false;
    {
        std::lock_guard lock(m_controlMutex);
        std::erase(m_clients, client);
        last = m_clients.empty();
        if (last && m_thread.joinable()) {
            m_quit = true;
            // From inside a pass the thread cannot wait for itself; it ends after this pass.
            if (std::this_thread::get_id() != m_threadId) stopped = std::move(m_thread);
        }
    }
    m_changed.notify_all();
    if (stopped.joinable()) {
        stopped.join();
        return;
    }
    // The mutex is recursive, so a client detaching from inside its own OnPass gets through, while
    // another thread waits for the pass to end.
    std::lock_guard sdl(m_sdlMutex);  // a pass that still holds the client ends first
    if (last && m_mode == Mode::Manual) CloseDevices();
}

void SdlGamepadThread::Wake() {
    {
        std::lock_guard lock(m_controlMutex);
        m_wake = true;
    }
    m_changed.notify_all();
}

void SdlGamepadThread::RunPass(bool tick) { Pass(tick); }

bool SdlGamepadThread::IsPadThread() const {
    std::lock_guard lock(m_controlMutex);
    return m_thread.joinable() && std::this_thread::get_id() == m_threadId;
}

std::vector<GamepadLayout> SdlGamepadThread::ConnectedLayouts() {
    std::vector<GamepadLayout> layouts;
    if (!m_available) return layouts;
    std::lock_guard sdl(m_sdlMutex);
    SDL_JoystickUpdate();  // notices arrivals even while no pass runs
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
        layouts.push_back(GamepadLayoutProbe::FromSdl(SDL_GameControllerTypeForIndex(i), SDL_JoystickGetDeviceVendor(i),
                                                      SDL_JoystickGetDeviceProduct(i)));
    return layouts;
}

void SdlGamepadThread::Run() {
    Platform::AlternateSignalStack::EnsureForCurrentThread();
    pthread_setname_np(pthread_self(), "Lexiwand.Pad");
    SteadyClock::time_point nextTick = SteadyClock::now();
    std::unique_lock lock(m_controlMutex);
    while (!m_quit) {
        const SteadyClock::time_point now = SteadyClock::now();
        const bool tick = now >= nextTick;
        // Cleared before the pass, so a Wake arriving during it is kept and leads to another pass
        // straight after.
        m_wake = false;
        lock.unlock();
        try {
            Pass(tick);
        } catch (...) {
            Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("SdlGamepadThread.Pass"));
        }
        const auto interval = WantsFastPasses() ? std::chrono::duration_cast<SteadyClock::duration>(kPassInterval)
                                                : std::chrono::duration_cast<SteadyClock::duration>(kIdleInterval);
        // Counting from the planned time avoids drift: a tick due at 16 ms that runs at 17 plans
        // the next for 32. After a stall the missed ticks are dropped: due at 16 but run at 50,
        // the next is due at 50, then 66.
        if (tick) nextTick = std::max(nextTick + interval, now);
        // If the next tick is planned for 2000 ms and a wake at 500 finds a client needing ticks,
        // it moves to 516. A wake at 10 with a tick due at 16 leaves it at 16.
        nextTick = std::min(nextTick, now + interval);  // a client that just asked for ticks gets them soon
        lock.lock();
        m_changed.wait_until(lock, nextTick, [this] { return m_quit || m_wake; });
    }
    lock.unlock();
    std::lock_guard sdl(m_sdlMutex);
    CloseDevices();
}

bool SdlGamepadThread::WantsFastPasses() {
    {
        std::lock_guard sdl(m_sdlMutex);
        if (!m_devices.empty()) return true;
    }
    std::lock_guard lock(m_controlMutex);
    return std::any_of(m_clients.begin(), m_clients.end(), [](ISdlPassClient* c) { return c->NeedsTicks(); });
}

void SdlGamepadThread::Pass(bool tick) {
    if (!m_available) return;
    std::lock_guard sdl(m_sdlMutex);
    SDL_GameControllerUpdate();
    RefreshDevices();
    std::vector<ISdlPassClient*> clients;
    {
        std::lock_guard lock(m_controlMutex);
        // A copy, because handlers may attach or detach clients while the loop runs; one attached
        // meanwhile is first called in the next pass.
        clients = m_clients;
    }
    for (ISdlPassClient* client : clients) {
        {
            std::lock_guard lock(m_controlMutex);  // detached by an earlier client of this pass
            if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end()) continue;
        }
        // m_controlMutex is free again here, since the client's events may call Attach, Detach or
        // Wake, which lock it.
        client->OnPass(m_devices, tick);
    }
}

void SdlGamepadThread::RefreshDevices() {
    std::erase_if(m_devices, [](SdlDevice& device) {
        if (SDL_JoystickGetAttached(device.Joystick)) return false;
        Close(device);
        return true;
    });
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        // The index i can shift as pads come and go, so an open pad is recognised by its instance
        // id, which is negative on error.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (id < 0 || std::any_of(m_devices.begin(), m_devices.end(), [id](const SdlDevice& d) { return d.InstanceId == id; }))
            continue;
        SdlDevice device;
        device.InstanceId = id;
        // If the controller cannot be opened, Controller stays null and the pad is opened as a
        // plain joystick. If that fails too, the next pass tries again.
        if (SDL_IsGameController(i) && (device.Controller = SDL_GameControllerOpen(i)))
            device.Joystick = SDL_GameControllerGetJoystick(device.Controller);
        if (!device.Joystick) device.Joystick = SDL_JoystickOpen(i);
        if (!device.Joystick) continue;
        device.PlayerIndex = SDL_JoystickGetDevicePlayerIndex(i);
        device.Layout = GamepadLayoutProbe::FromSdl(SDL_GameControllerTypeForIndex(i), SDL_JoystickGetDeviceVendor(i),
                                                    SDL_JoystickGetDeviceProduct(i));
        m_devices.push_back(device);
    }
}

void SdlGamepadThread::CloseDevices() {
    for (SdlDevice& device : m_devices) Close(device);
    m_devices.clear();
}

}  // namespace Lexiwand::Core::Input::Gamepad
