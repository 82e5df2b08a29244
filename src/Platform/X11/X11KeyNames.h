#pragma once
// The current keyboard layout's name of a key given by virtual-key code: what the key types at its
// base level ("Ö" on a German keyboard's semicolon key), else the X name of its symbol. Opens its own
// connection on first use; without an X server there is no name. Thread-safe.

#include <QString>
#include <cstdint>
#include <optional>

namespace Lexiwand::Platform::X11 {

class X11KeyNames {
public:
    static std::optional<QString> NameFromLayout(uint32_t virtualKey);
};

}  // namespace Lexiwand::Platform::X11
