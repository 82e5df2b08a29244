/*
 * Decides which button layout a pad has. FromSdl trusts SDL's controller type for PlayStation pads
 * and leaves the rest to the USB ids in FromVendor, while Detect reduces the layouts of the
 * connected pads to one.
 */
#include "Core/Input/Gamepad/GamepadLayoutProbe.h"

#include "Core/Input/Gamepad/SdlGamepadThread.h"

#include <SDL2/SDL_gamecontroller.h>

#include <algorithm>
#include <array>

namespace Lexiwand::Core::Input::Gamepad {

namespace {
constexpr uint16_t kSony = 0x054C;
constexpr uint16_t kMicrosoft = 0x045E;
constexpr std::array<uint16_t, 5> kPlayStationProducts = {0x05C4, 0x09CC, 0x0BA0, 0x0CE6, 0x0DF2};
}  // namespace

GamepadLayout GamepadLayoutProbe::FromVendor(uint16_t vendorId, uint16_t productId) {
    if (vendorId == kSony)
        return std::find(kPlayStationProducts.begin(), kPlayStationProducts.end(), productId) != kPlayStationProducts.end()
                   ? GamepadLayout::PlayStation
                   : GamepadLayout::Unknown;
    if (vendorId == kMicrosoft) return GamepadLayout::Xbox;
    return GamepadLayout::Unknown;
}

GamepadLayout GamepadLayoutProbe::FromSdl(int controllerType, uint16_t vendorId, uint16_t productId) {
    // The type goes first so that a PlayStation-type pad with another maker's vendor id is still
    // recognised; by its ids alone it would be Unknown.
    switch (controllerType) {
        case SDL_CONTROLLER_TYPE_PS3:
        case SDL_CONTROLLER_TYPE_PS4:
        case SDL_CONTROLLER_TYPE_PS5: return GamepadLayout::PlayStation;
        default: return FromVendor(vendorId, productId);
    }
}

GamepadLayout GamepadLayoutProbe::Detect() { return Detect(SdlGamepadThread::Shared()); }

GamepadLayout GamepadLayoutProbe::Detect(SdlGamepadThread& thread) {
    GamepadLayout found = GamepadLayout::Unknown;
    for (const GamepadLayout layout : thread.ConnectedLayouts()) {
        if (layout == GamepadLayout::PlayStation) return layout;
        // An Unknown pad does not overwrite an earlier result: Xbox followed by Unknown stays
        // Xbox.
        if (layout != GamepadLayout::Unknown) found = layout;
    }
    return found;
}

}  // namespace Lexiwand::Core::Input::Gamepad
