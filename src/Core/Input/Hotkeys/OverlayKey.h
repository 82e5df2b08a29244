#pragma once
// A key the overlay reacts to while it is shown, and what it does.

#include <QString>
#include <cstdint>

namespace Lexiwand::Core::Input::Hotkeys {

enum class OverlayHotkey : int32_t {
    Close = 0,
    Copy = 1,
    Save = 2,
    Speak = 3,
};

struct OverlayKey {
    int32_t Id = 0;          // an OverlayHotkey value
    int32_t VirtualKey = 0;
    int32_t Modifiers = 0;   // registration flags
    bool Swallow = false;    // keep the key from reaching the game

    bool operator==(const OverlayKey&) const = default;
    // "OverlayKey { Id = 0, VirtualKey = 27, Modifiers = 0, Swallow = True }"
    QString ToString() const;
};

}  // namespace Lexiwand::Core::Input::Hotkeys
