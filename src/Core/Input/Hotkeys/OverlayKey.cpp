/*
 * Formats an overlay key as one line of text, with the numbers in decimal and Swallow as True or
 * False.
 */
#include "Core/Input/Hotkeys/OverlayKey.h"

namespace Lexiwand::Core::Input::Hotkeys {

QString OverlayKey::ToString() const {
    return QStringLiteral("OverlayKey { Id = %1, VirtualKey = %2, Modifiers = %3, Swallow = %4 }")
        .arg(Id)
        .arg(VirtualKey)
        .arg(Modifiers)
        .arg(Swallow ? QStringLiteral("True") : QStringLiteral("False"));
}

}  // namespace Lexiwand::Core::Input::Hotkeys
