/*
 * Fakes that need neither a real input thread nor a pad. Each setter overwrites the last value it
 * was given, so a test sees the latest configuration and not a history; only the input thread fake
 * also counts its calls. That fake guards its state with a mutex and hands out copies, while the
 * gamepad fake has plain public fields without a lock. The composite helper builds setting values
 * in the shape in which the hotkeys are stored.
 */
#pragma once
// Stand-ins for the input sources of the hotkey service (they record what the service asks of
// them and let a test raise their events), and stored hotkey values.

#include "Core/Input/Gamepad/IGamepadWatcher.h"
#include "Core/Input/IInputThread.h"
#include "Platform/Exceptions.h"
#include "Platform/SettingValue.h"

#include <mutex>
#include <optional>
#include <vector>

namespace Lexiwand::Testing {

// A stored composite such as {"modifiers": 2, "key": 75}.
inline Platform::CompositePtr Composite(std::initializer_list<std::pair<const QString, Platform::SettingScalar>> members) {
    return std::make_shared<const Platform::CompositeValue>(members);
}

class FakeInputThread : public Core::Input::IInputThread {
public:
    struct State {
        int32_t keyboardModifiers = 0;
        int32_t keyboardKey = 0;
        int32_t mouseModifiers = 0;
        std::optional<Core::Input::Hotkeys::MouseButton> mouseButton;
        std::vector<Core::Input::Hotkeys::OverlayKey> overlayKeys;
        // Shared by the three setters: one keyboard and one mouse configuration make 2.
        int configureCalls = 0;
    };

    void ConfigureKeyboardHotkey(int32_t modifiers, int32_t key) override {
        std::lock_guard lock(m_mutex);
        m_state.keyboardModifiers = modifiers;
        m_state.keyboardKey = key;
        ++m_state.configureCalls;
    }
    void ConfigureMouseHotkey(int32_t modifiers, std::optional<Core::Input::Hotkeys::MouseButton> button) override {
        std::lock_guard lock(m_mutex);
        m_state.mouseModifiers = modifiers;
        m_state.mouseButton = button;
        ++m_state.configureCalls;
    }
    void SetOverlayKeys(std::vector<Core::Input::Hotkeys::OverlayKey> keys) override {
        std::lock_guard lock(m_mutex);
        m_state.overlayKeys = std::move(keys);
        ++m_state.configureCalls;
    }
    // Copies the whole state under the lock, so the fields belong together even if another thread
    // is configuring.
    State Snapshot() const {
        std::lock_guard lock(m_mutex);
        return m_state;
    }

private:
    mutable std::mutex m_mutex;
    State m_state;
};

class FakeGamepadWatcher : public Core::Input::Gamepad::IGamepadWatcher {
public:
    void SetCombination(const Core::Input::Gamepad::GamepadHotkey& combination) override { this->combination = combination; }
    void SetNavigating(bool on) override { navigating = on; }
    void SetCapturing(bool on) override { capturing = on; }
    // Ignores the timeout: held buttons fail at once. Because of co_return this is a coroutine, so
    // the exception goes to the task's promise.
    Platform::Task<void> WaitForButtonsReleasedAsync(std::chrono::milliseconds) override {
        if (buttonsHeld) throw Platform::TimeoutError(QStringLiteral("Gamepad buttons still held"));
        co_return;
    }

    Core::Input::Gamepad::GamepadHotkey combination;
    bool navigating = false;
    bool capturing = false;
    bool buttonsHeld = false;
};

}  // namespace Lexiwand::Testing
