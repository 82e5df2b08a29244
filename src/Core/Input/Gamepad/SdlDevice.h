#pragma once
// One open pad of the SDL thread (private to the gamepad sources).

#include "Core/Input/Gamepad/GamepadButton.h"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_joystick.h>

#include <cstdint>

namespace Lexiwand::Core::Input::Gamepad {

struct SdlDevice {
    int32_t InstanceId = -1;                  // SDL's id, the same while the pad stays plugged in
    SDL_Joystick* Joystick = nullptr;         // owned by Controller when that is set
    SDL_GameController* Controller = nullptr; // null when SDL has no mapping for the pad
    int PlayerIndex = -1;
    GamepadLayout Layout = GamepadLayout::Unknown;
};

}  // namespace Lexiwand::Core::Input::Gamepad
