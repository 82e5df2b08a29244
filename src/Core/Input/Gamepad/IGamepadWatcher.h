#pragma once
// What the hotkey service needs of the gamepad watcher: the lookup combination, navigation and
// capture switches, a wait for released buttons, and the watcher's events. Events are raised on the
// watcher's own threads (the pad poll thread), never on the UI thread; handlers must return quickly.

#include "Core/Input/Gamepad/GamepadButton.h"
#include "Core/Input/Gamepad/GamepadHotkey.h"
#include "Platform/Event.h"
#include "Platform/Tasks.h"

#include <chrono>
#include <cstdint>

namespace Lexiwand::Core::Input::Gamepad {

// What a capture sees: whether any pad is connected and the buttons held on one source.
struct GamepadCaptureState {
    bool AnyControllerConnected = false;
    GamepadSource Source = GamepadSource::XInput;
    GamepadLayout Layout = GamepadLayout::Unknown;
    uint32_t HeldButtons = 0;

    bool operator==(const GamepadCaptureState&) const = default;
};

// Navigation directions (flags).
enum class GamepadDirection : int32_t { None = 0, Up = 1, Right = 2, Down = 4, Left = 8 };
// Overlay actions of the pad (flags): confirm, back, toggle save, play audio.
enum class GamepadAction : int32_t { None = 0, Activate = 1, Back = 2, ToggleSave = 4, PlayAudio = 8 };

class IGamepadWatcher {
public:
    virtual ~IGamepadWatcher() = default;

    // The combination that raises CombinationPressed; the empty one turns it off.
    virtual void SetCombination(const GamepadHotkey& combination) = 0;
    virtual void SetNavigating(bool on) = 0;
    virtual void SetCapturing(bool on) = 0;
    // Ends when no pad button is held; fails with TimeoutError when `timeout` passes first.
    virtual Platform::Task<void> WaitForButtonsReleasedAsync(std::chrono::milliseconds timeout) = 0;

    Platform::Event<GamepadHotkey>& CombinationPressed() { return m_combinationPressed; }
    Platform::Event<GamepadCaptureState>& CaptureUpdated() { return m_captureUpdated; }
    Platform::Event<>& CaptureTimedOut() { return m_captureTimedOut; }
    Platform::Event<GamepadDirection>& NavigateRequested() { return m_navigateRequested; }
    Platform::Event<GamepadAction>& ActionRequested() { return m_actionRequested; }
    Platform::Event<double>& ScrollRequested() { return m_scrollRequested; }

private:
    Platform::Event<GamepadHotkey> m_combinationPressed;
    Platform::Event<GamepadCaptureState> m_captureUpdated;
    Platform::Event<> m_captureTimedOut;
    Platform::Event<GamepadDirection> m_navigateRequested;
    Platform::Event<GamepadAction> m_actionRequested;
    Platform::Event<double> m_scrollRequested;
};

}  // namespace Lexiwand::Core::Input::Gamepad
