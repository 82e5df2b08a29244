#pragma once
// Names the button layout of a pad: from SDL's controller type where SDL knows it, else from the
// USB vendor and product ids. Detect() looks at every pad connected now. The layout decides which
// symbols the settings show and which HID buttons confirm and go back.

#include "Core/Input/Gamepad/GamepadButton.h"

#include <cstdint>

namespace Lexiwand::Core::Input::Gamepad {

class SdlGamepadThread;

class GamepadLayoutProbe {
public:
    // Sony's DualShock 4 (both), PlayStation 5 DualSense (and Edge) ids are PlayStation; other Sony
    // ids Unknown; any Microsoft id Xbox; anything else Unknown.
    static GamepadLayout FromVendor(uint16_t vendorId, uint16_t productId);
    // SDL's controller type (an SDL_GameControllerType value) first: PS3, PS4 and PS5 are PlayStation;
    // otherwise FromVendor.
    static GamepadLayout FromSdl(int controllerType, uint16_t vendorId, uint16_t productId);
    // The layout of the connected pads: PlayStation as soon as one is, else the last known one, else
    // Unknown (also when SDL is not available). Any thread; takes the SDL thread's lock briefly.
    static GamepadLayout Detect();
    static GamepadLayout Detect(SdlGamepadThread& thread);
};

}  // namespace Lexiwand::Core::Input::Gamepad
