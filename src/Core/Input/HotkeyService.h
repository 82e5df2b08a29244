#pragma once
// The hub between the hotkey settings, the input sources and the rest of the program. It hands the
// lookup shortcut, the mouse hotkey and the gamepad combination from the settings to the input
// thread and the gamepad watcher (again whenever a setting changes), thins the raw reports and
// raises the program's hotkey events.
//
// Thinning (intervals on the injected clock's monotonic time):
// - keyboard shortcut: reports within 75 ms of the last accepted one are the same press seen by
//   another source and are dropped; of two accepted presses less than 400 ms apart only the first
//   is raised (the second ends the pair, so a third is raised again);
// - each overlay key: 75 ms, counted per key;
// - gamepad combination: 400 ms;
// - mouse hotkey: none.
// A keyboard shortcut change takes effect 500 ms after the setting changed; mouse and gamepad
// changes at once. While a capture box records the shortcut or the mouse hotkey, that hotkey is
// off, and it comes back 500 ms after the recording ends. A plain left-button mouse hotkey is
// never applied (it would take every click of the desktop); the refusal is reported once.
// Failures while applying (a stored value of the wrong type, no X server) are reported to crash
// reporting and leave the previous configuration in effect.
//
// Threads: every member is safe from any thread. Events are raised on the thread of their source:
// KeyboardHotkeyPressed and OverlayHotkeyPressed on the input thread, MouseHotkeyClicked on a pool
// thread, the gamepad events on the watcher's threads. Handlers must return quickly, must not block
// on those threads, and should post to the UI thread. KeyboardHotkeyPressed and
// OverlayHotkeyPressed handlers run under the service's thinning lock: they must not call back
// into the thinning (no nested raise).
//
// Lifetime: the input thread and the gamepad watcher are created on first need and kept until
// Dispose (called at exit, or by the destructor), which also cancels delayed re-applies.

#include "Core/Input/Gamepad/IGamepadWatcher.h"
#include "Core/Input/Hotkeys/HotkeyEventArgs.h"
#include "Core/Input/Hotkeys/OverlayKey.h"
#include "Core/Input/IInputThread.h"
#include "Platform/Clock.h"
#include "Platform/Event.h"
#include "Platform/Tasks.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Core::Input {

class HotkeyService {
public:
    using InputThreadFactory = std::function<std::unique_ptr<IInputThread>()>;
    using GamepadWatcherFactory = std::function<std::unique_ptr<Gamepad::IGamepadWatcher>()>;

    static constexpr std::chrono::milliseconds kKeyboardInterval{75};
    static constexpr std::chrono::milliseconds kOverlayInterval{75};
    static constexpr std::chrono::milliseconds kPairInterval{400};
    static constexpr std::chrono::milliseconds kGamepadInterval{400};
    static constexpr std::chrono::milliseconds kReapplyDelay{500};

    // inputThreads makes the input thread on first need (it may throw; the failure is reported);
    // gamepadWatchers makes the watcher, and may be empty or return null while the program has none.
    HotkeyService(Settings::SettingsController& settings, Platform::IClock& clock, InputThreadFactory inputThreads,
                  GamepadWatcherFactory gamepadWatchers = {});
    ~HotkeyService();
    HotkeyService(const HotkeyService&) = delete;
    HotkeyService& operator=(const HotkeyService&) = delete;

    // The process-wide service over the process-wide settings, the system clock, the X input
    // thread and the SDL pad thread; created on first use, never destroyed (call Dispose at exit).
    static HotkeyService& Instance();

    // Esc (Close), Ctrl+C (Copy) swallowed; S (Save), A (Speak) passed on.
    static const std::vector<Hotkeys::OverlayKey>& DefaultOverlayKeys();

    // Each applies its setting now and follows it from then on; later calls do nothing.
    void StartKeyboardHotkey();
    void StartMouseHotkey();
    void StartGamepadHotkey();

    // The default overlay keys on or off (creates the input thread when needed).
    void SetOverlayHotkeys(bool on);
    // Gamepad navigation events on or off; on needs a configured gamepad combination.
    void SetGamepadNavigation(bool on);
    // Ends when no gamepad button is held (at once without a watcher); TimeoutError after timeout.
    Platform::Task<void> WaitForGamepadReleaseAsync(std::chrono::milliseconds timeout);
    // Turns the stored mouse hotkey off while a mouse hotkey is being recorded.
    void SetMouseCapture(bool capturing);
    // Turns the stored shortcut off while a shortcut is being recorded, so that pressing the
    // current shortcut records it instead of starting a lookup.
    void SetKeyboardCapture(bool capturing);
    // The watcher, created and subscribed on first call; null while the program has none.
    Gamepad::IGamepadWatcher* EnsureGamepadWatcher();
    // Disposes the input thread and the watcher; idempotent.
    void Dispose();

    Platform::Event<Hotkeys::HotkeyEventArgs>& KeyboardHotkeyPressed() { return m_keyboardHotkeyPressed; }
    Platform::Event<Hotkeys::HotkeyEventArgs>& MouseHotkeyClicked() { return m_mouseHotkeyClicked; }
    Platform::Event<Hotkeys::HotkeyEventArgs>& GamepadHotkeyPressed() { return m_gamepadHotkeyPressed; }
    Platform::Event<Hotkeys::OverlayHotkey>& OverlayHotkeyPressed() { return m_overlayHotkeyPressed; }
    Platform::Event<Gamepad::GamepadCaptureState>& GamepadCaptureUpdated() { return m_gamepadCaptureUpdated; }
    Platform::Event<>& GamepadCaptureTimedOut() { return m_gamepadCaptureTimedOut; }
    Platform::Event<Gamepad::GamepadDirection>& GamepadNavigate() { return m_gamepadNavigate; }
    Platform::Event<Gamepad::GamepadAction>& GamepadAction() { return m_gamepadAction; }
    Platform::Event<double>& GamepadScroll() { return m_gamepadScroll; }

private:
    struct Guard;

    void ApplyKeyboardShortcutSetting();
    void ApplyMouseHotkeySetting();
    void ApplyGamepadHotkeySetting();
    void ApplyLater(void (HotkeyService::*apply)());
    // Subscribes onChange to changes of the setting `key` once; false when already started.
    bool Follow(bool& started, const QString& key, std::function<void()> onChange);
    IInputThread* EnsureInputThread();
    IInputThread* ExistingInputThread();
    void OnKeyboardHotkeyPressed(const Hotkeys::HotkeyEventArgs& args);
    void OnOverlayKeyPressed(Hotkeys::OverlayHotkey id);
    void OnCombinationPressed(const Gamepad::GamepadHotkey& combination);

    Settings::SettingsController& m_settings;
    Platform::IClock& m_clock;
    InputThreadFactory m_inputThreads;
    GamepadWatcherFactory m_gamepadWatchers;
    std::shared_ptr<Guard> m_guard;

    std::recursive_mutex m_mutex;  // the objects below; the input thread's configure calls may re-enter
    std::unique_ptr<IInputThread> m_inputThread;
    std::unique_ptr<Gamepad::IGamepadWatcher> m_gamepadWatcher;
    bool m_watcherTried = false;
    bool m_keyboardStarted = false, m_mouseStarted = false, m_gamepadStarted = false;
    bool m_mouseCapture = false, m_keyboardCapture = false;
    bool m_refusedMouseReported = false;
    bool m_disposed = false;
    std::vector<Platform::Event<QString>::Subscription> m_settingSubscriptions;
    std::vector<Platform::ScheduledCallPtr> m_scheduled;
    std::vector<std::shared_ptr<void>> m_sourceSubscriptions;  // of the input thread and the watcher

    std::mutex m_keyboardMutex;
    std::optional<Platform::SteadyTime> m_lastAcceptedKeyboard, m_lastRaisedKeyboard;
    std::mutex m_overlayMutex;
    std::array<std::optional<Platform::SteadyTime>, 4> m_lastOverlay;
    std::optional<Platform::SteadyTime> m_lastGamepad;

    Platform::Event<Hotkeys::HotkeyEventArgs> m_keyboardHotkeyPressed;
    Platform::Event<Hotkeys::HotkeyEventArgs> m_mouseHotkeyClicked;
    Platform::Event<Hotkeys::HotkeyEventArgs> m_gamepadHotkeyPressed;
    Platform::Event<Hotkeys::OverlayHotkey> m_overlayHotkeyPressed;
    Platform::Event<Gamepad::GamepadCaptureState> m_gamepadCaptureUpdated;
    Platform::Event<> m_gamepadCaptureTimedOut;
    Platform::Event<Gamepad::GamepadDirection> m_gamepadNavigate;
    Platform::Event<Gamepad::GamepadAction> m_gamepadAction;
    Platform::Event<double> m_gamepadScroll;
};

}  // namespace Lexiwand::Core::Input
