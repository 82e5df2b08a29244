/*
 * Supplies the fixed light and dark colour sets that ForTheme chooses between, and a text form of
 * a palette.
 */
#include "Lookups/Rendering/ArticlePalette.h"

namespace Lexiwand::Lookups::Rendering {

ArticlePalette ArticlePalette::Light() {
    return {QColor(27, 27, 27), QColor(95, 99, 104), QColor(26, 86, 196), false};
}

ArticlePalette ArticlePalette::DarkTheme() {
    return {QColor(245, 245, 245), QColor(168, 172, 176), QColor(127, 168, 245), true};
}

QString ArticlePalette::ToString() const {
    // QColor::name() writes #rrggbb, so an alpha value would not show in the text.
    return QStringLiteral("ArticlePalette { Text = %1, Secondary = %2, Accent = %3, Dark = %4 }")
        .arg(Text.name(), Secondary.name(), Accent.name(), Dark ? QStringLiteral("True") : QStringLiteral("False"));
}

}  // namespace Lexiwand::Lookups::Rendering
