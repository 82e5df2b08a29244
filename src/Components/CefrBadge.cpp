/*
 * Turns whatever SetLevel receives into m_shown, the one value that the text, the colour and the
 * visibility follow. Update works it out afresh on each call and also runs at the end of the
 * constructor, so a new badge starts hidden.
 */
#include "Components/CefrBadge.h"

#include "Components/CefrLevelColors.h"

namespace Lexiwand::Components {

using Utils::Gateway::CefrLevel;

CefrBadge::CefrBadge(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(24);
    setContentsMargins(4, 2, 4, 2);
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::PercentageSpacing, 105);
    setFont(f);
    Update();
}

void CefrBadge::SetLevel(LevelValue level) {
    m_level = std::move(level);
    Update();
}

QColor CefrBadge::Background() const { return m_shown ? CefrLevelColors::GetColor(*m_shown) : QColor(Qt::transparent); }

void CefrBadge::Update() {
    m_shown.reset();
    if (const auto* value = std::get_if<CefrLevel>(&m_level)) {
        // An enum can carry a number outside its members, so the range is checked before the value
        // is used.
        if (static_cast<int>(*value) >= 0 && static_cast<int>(*value) <= static_cast<int>(CefrLevel::C2)) m_shown = *value;
    } else if (const auto* text = std::get_if<QString>(&m_level)) {
        m_shown = Utils::Gateway::ParseCefrLevel(*text);
    }
    if (m_shown) {
        setText(Utils::Gateway::EnumMemberName(*m_shown));
        // Background() reads m_shown, so this comes after it is set; B2's (0, 112, 221) becomes
        // #0070dd.
        setStyleSheet(QStringLiteral("QLabel { color: white; background-color: %1; border-radius: 4px; }")
                          .arg(Background().name()));
        setVisible(true);
    } else {
        setText(QString());
        setStyleSheet(QString());
        setVisible(false);
    }
}

}  // namespace Lexiwand::Components
