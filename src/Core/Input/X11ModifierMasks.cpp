/*
 * Reads the keymap once into modifier bits and key codes, then answers questions from that
 * snapshot without the X server. Read fills the fields; MaskOf turns hotkey flags into a state
 * mask, Variants expands such a mask into the states to match, and StateOf computes a comparable
 * mask from held keys. A snapshot goes stale when the keymap changes and must be read again.
 */
#include "Core/Input/X11ModifierMasks.h"

#include "Core/Input/Hotkeys/ModifiersHelper.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

namespace Lexiwand::Core::Input {

X11ModifierMasks X11ModifierMasks::Read(Display* display) {
    X11ModifierMasks masks;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return masks;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            // The map is a flat array of eight rows, each max_keypermod long. With 4 keys per
            // modifier, Mod1 (row 3) takes entries 12 to 15. Code 0 marks an unused slot.
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if (code == 0) continue;
            if (modifier == ShiftMapIndex) masks.shiftCodes.push_back(code);
            if (modifier == ControlMapIndex) masks.controlCodes.push_back(code);
            // Shift, Lock and Control have fixed bits, so only the Mod1 to Mod5 rows need their
            // key symbols examined.
            if (modifier < Mod1MapIndex) continue;
            const KeySym symbol = XkbKeycodeToKeysym(display, code, 0, 0);
            const unsigned bit = 1u << modifier;
            if (symbol == XK_Alt_L || symbol == XK_Alt_R || symbol == XK_Meta_L || symbol == XK_Meta_R) {
                masks.alt |= bit;
                masks.altCodes.push_back(code);
            } else if (symbol == XK_Super_L || symbol == XK_Super_R) {
                masks.win |= bit;
                masks.winCodes.push_back(code);
            } else if (symbol == XK_Num_Lock) {
                masks.numLock |= bit;
            }
        }
    }
    XFreeModifiermap(map);
    // A modifier bit shared with another role (Alt and the logo key on one bit) cannot be told apart.
    const unsigned shared = masks.alt & masks.win;
    masks.alt &= ~shared;
    masks.win &= ~shared;
    // Num Lock gives way to Alt and the logo key, or Variants would treat a real modifier as a
    // lock to ignore.
    masks.numLock &= ~(masks.alt | masks.win);
    return masks;
}

unsigned X11ModifierMasks::AllModifiers() const { return ShiftMask | ControlMask | alt | win; }

std::optional<unsigned> X11ModifierMasks::MaskOf(int32_t flags) const {
    namespace F = Hotkeys::HotkeyFlags;
    unsigned mask = 0;
    if (flags & F::Shift) mask |= ShiftMask;
    if (flags & F::Control) mask |= ControlMask;
    if (flags & F::Alt) {
        if (!alt) return std::nullopt;
        mask |= alt;
    }
    if (flags & F::Win) {
        if (!win) return std::nullopt;
        mask |= win;
    }
    return mask;
}

std::vector<unsigned> X11ModifierMasks::Variants(unsigned required, unsigned optional) const {
    std::vector<unsigned> optionalBits;
    // The test on bit ends the loop when the shift pushes the top bit out and leaves 0.
    for (unsigned bit = 1; bit && bit <= optional; bit <<= 1)
        if (optional & bit) optionalBits.push_back(bit);
    std::vector<unsigned> locks{0, LockMask};
    if (numLock) locks.insert(locks.end(), {numLock, LockMask | numLock});
    std::vector<unsigned> variants;
    // Each number is read as a bit set choosing optional modifiers. Two optional bits and a Num
    // Lock bit give 4 subsets times 4 lock states, 16 masks. Subset 0 with lock 0 comes first,
    // which keeps `required` alone at the front.
    for (unsigned subset = 0; subset < (1u << optionalBits.size()); ++subset) {
        unsigned extra = 0;
        for (size_t i = 0; i < optionalBits.size(); ++i)
            if (subset & (1u << i)) extra |= optionalBits[i];
        for (unsigned lock : locks) variants.push_back(required | extra | lock);
    }
    return variants;
}

unsigned X11ModifierMasks::StateOf(const std::bitset<256>& keysDown) const {
    const auto anyDown = [&](const std::vector<uint8_t>& codes) {
        return std::any_of(codes.begin(), codes.end(), [&](uint8_t code) { return keysDown.test(code); });
    };
    unsigned state = 0;
    if (anyDown(shiftCodes)) state |= ShiftMask;
    if (anyDown(controlCodes)) state |= ControlMask;
    if (anyDown(altCodes)) state |= alt;
    if (anyDown(winCodes)) state |= win;
    return state;
}

}  // namespace Lexiwand::Core::Input
