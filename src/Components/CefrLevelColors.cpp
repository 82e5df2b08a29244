/*
 * Maps each of the six levels to a fixed opaque colour, which CefrBadge puts behind its white
 * text.
 */
#include "Components/CefrLevelColors.h"

namespace Lexiwand::Components {

QColor CefrLevelColors::GetColor(Utils::Gateway::CefrLevel level) {
    using Utils::Gateway::CefrLevel;
    switch (level) {
    case CefrLevel::A1: return QColor(118, 118, 118);
    case CefrLevel::A2: return QColor(74, 74, 74);
    case CefrLevel::B1: return QColor(30, 123, 0);
    case CefrLevel::B2: return QColor(0, 112, 221);
    case CefrLevel::C1: return QColor(163, 53, 238);
    case CefrLevel::C2: return QColor(204, 102, 0);
    }
    // Reached when the enum holds a number that is none of its members.
    return QColor(Qt::transparent);
}

}  // namespace Lexiwand::Components
