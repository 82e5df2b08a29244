#pragma once
// A pad made of SDL's virtual joysticks, for driving the gamepad sources through the real SDL
// code: a game controller (buttons and axes numbered as SDL_GameControllerButton/Axis) or a plain
// joystick with vendor and product ids, 12 buttons, one hat and two axes. SDL must be initialised
// (an SdlGamepadThread exists) while a pad lives.

#include <SDL2/SDL.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Lexiwand::Testing {

class VirtualPad {
public:
    static VirtualPad Controller() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Lexiwand test controller";
        return VirtualPad(desc);
    }
    static VirtualPad Joystick(uint16_t vendor, uint16_t product) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = 2;
        desc.nbuttons = 12;
        desc.nhats = 1;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = "Lexiwand test joystick";
        return VirtualPad(desc);
    }

    VirtualPad(VirtualPad&& other) noexcept : m_joystick(other.m_joystick), m_id(other.m_id) { other.m_joystick = nullptr; }
    VirtualPad& operator=(VirtualPad&&) = delete;
    ~VirtualPad() { Unplug(); }

    void Button(int button, bool down) { SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0); }
    void Axis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, value); }
    // A controller trigger as the controller reads it (0 to 32767); SDL maps the joystick's full
    // range onto that.
    void Trigger(int axis, int value) { Axis(axis, int16_t(value * 2 - 32768)); }
    void Hat(uint8_t value) { SDL_JoystickSetVirtualHat(m_joystick, 0, value); }
    SDL_JoystickID InstanceId() const { return m_id; }

    void Unplug() {
        if (!m_joystick) return;
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == m_id) SDL_JoystickDetachVirtual(i);
    }

private:
    explicit VirtualPad(const SDL_VirtualJoystickDesc& desc) {
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) throw std::runtime_error(std::string("no virtual joystick: ") + SDL_GetError());
        m_id = SDL_JoystickGetDeviceInstanceID(index);
        m_joystick = SDL_JoystickOpen(index);  // our own reference, to set its values
        if (!m_joystick) throw std::runtime_error(std::string("virtual joystick did not open: ") + SDL_GetError());
    }

    SDL_Joystick* m_joystick = nullptr;
    SDL_JoystickID m_id = -1;
};

}  // namespace Lexiwand::Testing
