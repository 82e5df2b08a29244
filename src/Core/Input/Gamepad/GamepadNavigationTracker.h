#pragma once
// Turns what the pads hold into overlay navigation: a newly held D-pad direction moves at once and
// repeats while held (first after about 0.3 s, then about every 0.1 s at a tick every 16 ms), and
// newly pressed buttons become actions by the pad's layout. Not thread-safe: the watcher calls it
// under its lock.

#include "Core/Input/Gamepad/GamepadButton.h"
#include "Core/Input/Gamepad/IGamepadWatcher.h"

#include <array>
#include <cstdint>

namespace Lexiwand::Core::Input::Gamepad {

struct NavigationStep {
    GamepadDirection Direction = GamepadDirection::None;
    GamepadAction Actions = GamepadAction::None;
    bool operator==(const NavigationStep&) const = default;
};

class GamepadNavigationTracker {
public:
    static constexpr double kRepeatStep = 0.16;
    static constexpr double kFirstRepeatDelay = -2.0;

    // pressed: buttons newly held on the reporting pad; held: all its held buttons; combination:
    // the lookup combination's buttons when it comes from the same source (else 0); directions:
    // the directions held on all pads that count.
    NavigationStep Update(GamepadLayout layout, uint32_t pressed, uint32_t held, uint32_t combination,
                          uint32_t directions);
    // One poll tick: the held direction again when its repeat is due.
    GamepadDirection Tick();
    void Reset();

    // The first of Left, Right, Up, Down in the mask; None for none.
    static GamepadDirection Dominant(uint32_t directions);
    // The two lowest HID buttons a pad without a known layout confirms and goes back with, leaving
    // out the combination's button when the combination is that one button.
    static std::array<uint32_t, 2> UnnamedButtons(uint32_t combination);
    static GamepadAction Actions(GamepadLayout layout, uint32_t pressed, uint32_t combination);

private:
    uint32_t m_held = 0;
    double m_accumulator = 0;
};

}  // namespace Lexiwand::Core::Input::Gamepad
