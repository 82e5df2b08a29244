#pragma once
// Where this keyboard's modifiers sit in X's modifier state: Alt, the logo key and Num Lock move
// between Mod1..Mod5 with the keymap, so they are looked up by key symbol after each mapping
// change. Also the key codes of each modifier, to tell the state from a set of held keys.

#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

typedef struct _XDisplay Display;

namespace Lexiwand::Core::Input {

struct X11ModifierMasks {
    unsigned alt = 0;
    unsigned win = 0;
    unsigned numLock = 0;
    std::vector<uint8_t> shiftCodes, controlCodes, altCodes, winCodes;

    static X11ModifierMasks Read(Display* display);
    bool operator==(const X11ModifierMasks&) const = default;

    // Shift, Control, Alt and the logo key.
    unsigned AllModifiers() const;
    // The state mask of registration flags (Alt 1, Ctrl 2, Shift 4, Win 8); nothing when one of
    // them has no modifier bit on this keyboard.
    std::optional<unsigned> MaskOf(int32_t flags) const;
    // Every state that should match: `required` with any subset of `optional`, each with and
    // without Caps Lock and Num Lock. The first is `required` alone.
    std::vector<unsigned> Variants(unsigned required, unsigned optional) const;
    // The modifier state of these held keys.
    unsigned StateOf(const std::bitset<256>& keysDown) const;
};

}  // namespace Lexiwand::Core::Input
