#pragma once
// A small rounded label with a word's CEFR level in white on the level's colour; collapsed when
// the level is none or not a level. Takes a level or a text naming one ("b2", "2"). UI thread only.

#include "Utils/Gateway/GatewayEnums.h"

#include <QLabel>

#include <variant>

namespace Lexiwand::Components {

class CefrBadge : public QLabel {
    Q_OBJECT
public:
    // None, a level, a text, or a plain number (which is not a level and collapses the badge).
    using LevelValue = std::variant<std::monostate, Utils::Gateway::CefrLevel, QString, int>;

    explicit CefrBadge(QWidget* parent = nullptr);

    const LevelValue& Level() const { return m_level; }
    void SetLevel(LevelValue level);
    // The level shown, if any.
    std::optional<Utils::Gateway::CefrLevel> ShownLevel() const { return m_shown; }
    QColor Background() const;

private:
    void Update();

    LevelValue m_level;
    std::optional<Utils::Gateway::CefrLevel> m_shown;
};

}  // namespace Lexiwand::Components
