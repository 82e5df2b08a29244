#pragma once

// Colours that follow the light or dark theme: the card palettes the overlay switches between by the
// darkness of the captured screen, and the backgrounds of info bars, which must stay readable whatever
// palette the desktop gives us. UI thread only (widgets and palettes).

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

namespace Lexiwand::Components {

enum class InfoBarSeverity { Informational, Success, Warning, Error };

class ThemeColors {
public:
    // WCAG 2 contrast ratio of two opaque colours: 1 (same) to 21 (black on white).
    static double ContrastRatio(const QColor& a, const QColor& b);
    static bool IsDark(const QPalette& palette);
    // The palette of cards in the overlay: light over a light screen, dark over a dark one.
    static QPalette CardPalette(bool dark);
    static QColor InfoBarBackground(InfoBarSeverity severity, bool dark);
    // The palette's text colour when it reads on the background, otherwise black or white.
    static QColor ReadableText(const QColor& background, const QColor& preferred);
    // Styles `bar` as an info bar of the given severity and restyles it whenever the palette it inherits
    // turns from light to dark or back. The rules apply to the bar (by its object name, "InfoBar" when
    // it has none) and its labels, so other children keep their own styles. Called again on the same
    // bar, it changes the severity and rules the bar keeps following the palette with.
    static void StyleInfoBar(QWidget* bar, InfoBarSeverity severity, const QString& extraRules = {});
    // The colour of a status glyph or short status text of that severity on a light or dark window.
    static QColor StatusText(InfoBarSeverity severity, bool dark);
};

}  // namespace Lexiwand::Components
