#pragma once
// The overlay's subscriptions to the hotkey service while it listens (private to the view model).

#include "Core/Input/HotkeyService.h"
#include "Lookups/ViewModels/OverlayViewModel.h"

namespace Lexiwand::Lookups::ViewModels {

struct OverlayViewModel::InputSubscriptions {
    Platform::Event<Core::Input::Hotkeys::OverlayHotkey>::Subscription overlayKey;
    Platform::Event<Core::Input::Gamepad::GamepadDirection>::Subscription navigate;
    Platform::Event<Core::Input::Gamepad::GamepadAction>::Subscription action;
    Platform::Event<double>::Subscription scroll;
};

}  // namespace Lexiwand::Lookups::ViewModels
