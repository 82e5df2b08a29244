#pragma once
// The one thread that talks to SDL's game controller and joystick APIs. Both gamepad sources (the
// controller poller and the joystick listener) attach to it as clients; the thread runs only while
// at least one is attached, and then makes one pass every 16 ms while a pad is connected or a client
// needs ticks, else one every 2 s (enough to notice a pad being plugged in), so a machine without a
// pad costs nothing. Each pass updates SDL, opens pads that arrived, closes pads that left, and hands
// the open pads to every client. Pads are open only while the thread runs.
//
// SDL is initialised without video, with background events allowed (the program never has the
// focus while a game runs) and without SDL's signal handlers. When SDL cannot start, the thread
// never runs and no pad is ever seen; the failure is reported once.
//
// Threads: Attach, Detach, Wake and ConnectedLayouts are safe from any thread. Clients are called
// on the pad thread (or, in manual mode, on the thread calling RunPass) under the SDL lock; their
// events may call Attach, Wake and ConnectedLayouts, and Detach (which then does not wait for the
// thread it runs on). After Detach returns on another thread the client is never called again.
// The object must outlive its clients (the sources and the watcher over them).

#include "Core/Input/Gamepad/GamepadButton.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Lexiwand::Core::Input::Gamepad {

struct SdlDevice;  // SdlDevice.h; only the sources' implementations look inside

class ISdlPassClient {
public:
    virtual ~ISdlPassClient() = default;
    // One pass over the open pads; tick is true on the 16 ms cadence and false on a pass that only
    // refreshes (after a wake). Runs under the SDL lock.
    virtual void OnPass(const std::vector<SdlDevice>& devices, bool tick) = 0;
    // Whether the client needs the 16 ms ticks even while no pad is connected.
    virtual bool NeedsTicks() const = 0;
};

class SdlGamepadThread {
public:
    enum class Mode {
        Thread,  // passes on a thread of its own, named "Lexiwand.Pad"
        Manual,  // no thread: RunPass on the caller's thread (tests step time with it)
    };
    static constexpr std::chrono::milliseconds kPassInterval{16};
    static constexpr std::chrono::milliseconds kIdleInterval{2000};

    explicit SdlGamepadThread(Mode mode = Mode::Thread);
    ~SdlGamepadThread();
    SdlGamepadThread(const SdlGamepadThread&) = delete;
    SdlGamepadThread& operator=(const SdlGamepadThread&) = delete;

    // The program's thread; created on first use, stopped at exit by its last client's Detach.
    static SdlGamepadThread& Shared();

    bool IsAvailable() const { return m_available; }
    // Starts the thread with the first client; idempotent.
    void Attach(ISdlPassClient* client);
    // Stops the thread (and closes the pads) with the last client; idempotent.
    void Detach(ISdlPassClient* client);
    // A pass at once, without a tick (a client's needs changed, or input is known to be waiting).
    void Wake();
    // Whether the caller is this object's pad thread.
    bool IsPadThread() const;
    // Manual mode: one pass on the calling thread.
    void RunPass(bool tick);
    // The layouts of the connected pads (asks SDL for arrivals first).
    std::vector<GamepadLayout> ConnectedLayouts();

private:
    void Run();
    void Pass(bool tick);
    void RefreshDevices();
    void CloseDevices();
    bool WantsFastPasses();
    void JoinStoppedThread(std::unique_lock<std::mutex>& lock);

    const Mode m_mode;
    bool m_available = false;

    std::recursive_mutex m_sdlMutex;  // every SDL call and the device list
    std::vector<SdlDevice> m_devices;

    mutable std::mutex m_controlMutex;  // the members below
    std::condition_variable m_changed;
    std::vector<ISdlPassClient*> m_clients;
    std::thread m_thread;
    std::thread::id m_threadId;
    bool m_quit = false;
    bool m_wake = false;
};

}  // namespace Lexiwand::Core::Input::Gamepad
