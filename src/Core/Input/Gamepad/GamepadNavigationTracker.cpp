/*
 * Turns held directions and newly pressed buttons into navigation steps. Update handles a changed
 * pad state and restarts the repeat delay when the directions change; Tick then advances the same
 * accumulator and repeats the held direction. Reset forgets both, so a direction still held counts
 * as new at the next Update.
 */
#include "Core/Input/Gamepad/GamepadNavigationTracker.h"

#include <bit>

namespace Lexiwand::Core::Input::Gamepad {

namespace {
constexpr uint32_t kHidButtonMask = 0x0FFFFFFFu;  // buttons 1 to 28; the hat uses the bits above
constexpr uint32_t Bit(GamepadButton button) { return static_cast<uint32_t>(button); }
constexpr int32_t Flag(GamepadAction action) { return static_cast<int32_t>(action); }
}  // namespace

GamepadDirection GamepadNavigationTracker::Dominant(uint32_t directions) {
    for (GamepadDirection d : {GamepadDirection::Left, GamepadDirection::Right, GamepadDirection::Up, GamepadDirection::Down})
        if (directions & static_cast<uint32_t>(d)) return d;
    return GamepadDirection::None;
}

std::array<uint32_t, 2> GamepadNavigationTracker::UnnamedButtons(uint32_t combination) {
    // A combination of 0x1 (B1 alone) gives B2 and B3. Combinations of several buttons, or with a
    // hat direction, leave out nothing and give B1 and B2.
    const uint32_t skip = std::popcount(combination & kHidButtonMask) == 1 && (combination & ~kHidButtonMask) == 0
                              ? combination
                              : 0;
    std::array<uint32_t, 2> buttons{};
    size_t found = 0;
    for (int n = 0; n < 28 && found < buttons.size(); ++n) {
        const uint32_t bit = 1u << n;
        if (bit != skip) buttons[found++] = bit;
    }
    return buttons;
}

GamepadAction GamepadNavigationTracker::Actions(GamepadLayout layout, uint32_t pressed, uint32_t combination) {
    struct Row {
        uint32_t select, back, save, speak;
    };
    Row row{};
    switch (layout) {
        case GamepadLayout::XInput:
            row = {Bit(GamepadButton::A), Bit(GamepadButton::B), Bit(GamepadButton::X), Bit(GamepadButton::Y)};
            break;
        case GamepadLayout::PlayStation: row = {1u << 1, 1u << 2, 1u << 0, 1u << 3}; break;  // ✕ ◯ ▢ △
        default: {
            const auto unnamed = UnnamedButtons(combination);
            // A zero mask matches no press, so these pads can neither save nor play audio.
            row = {unnamed[0], unnamed[1], 0, 0};
        }
    }
    int32_t actions = 0;
    if (pressed & row.select) actions |= Flag(GamepadAction::Activate);
    if (pressed & row.back) actions |= Flag(GamepadAction::Back);
    if (pressed & row.save) actions |= Flag(GamepadAction::ToggleSave);
    if (pressed & row.speak) actions |= Flag(GamepadAction::PlayAudio);
    return static_cast<GamepadAction>(actions);
}

NavigationStep GamepadNavigationTracker::Update(GamepadLayout layout, uint32_t pressed, uint32_t held,
                                                uint32_t combination, uint32_t directions) {
    NavigationStep step;
    if (directions != m_held) {
        // Only directions added since the last call move: going from Left to Left+Up moves Up, and
        // letting go moves nothing. This must be worked out before m_held is overwritten.
        step.Direction = Dominant(directions & ~m_held);
        m_held = directions;
        m_accumulator = kFirstRepeatDelay;
    }
    // Pressing the lookup combination is no action.
    if (combination != 0 && (held & combination) == combination) pressed &= ~combination;
    step.Actions = Actions(layout, pressed, combination);
    return step;
}

GamepadDirection GamepadNavigationTracker::Tick() {
    if (m_held == 0) return GamepadDirection::None;
    // From -2.0 it takes 19 steps of 0.16 to reach 1.04, about 304 ms. Subtracting 1.0 instead of
    // clearing keeps the remainder, so later repeats average 6.25 ticks, or 100 ms.
    m_accumulator += kRepeatStep;
    if (m_accumulator < 1.0) return GamepadDirection::None;
    m_accumulator -= 1.0;
    return Dominant(m_held);
}

void GamepadNavigationTracker::Reset() {
    m_held = 0;
    m_accumulator = 0;
}

}  // namespace Lexiwand::Core::Input::Gamepad
