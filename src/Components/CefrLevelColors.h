#pragma once
// The colour of each CEFR level on the card's badge (transparent for anything else).

#include "Utils/Gateway/GatewayEnums.h"

#include <QColor>

namespace Lexiwand::Components {

class CefrLevelColors {
public:
    static QColor GetColor(Utils::Gateway::CefrLevel level);
};

}  // namespace Lexiwand::Components
