#pragma once
// The colours a styled widget really paints with, after Qt resolved its style sheet: the background
// one pixel below its top edge in the middle, and the text colour of its palette's foreground role.
// UI thread, offscreen or on a display.

#include <QColor>
#include <QImage>
#include <QWidget>

namespace Lexiwand::Testing {

struct PaintedColours {
    QColor background;
    QColor text;

    static PaintedColours Of(QWidget* widget) {
        widget->ensurePolished();
        const QImage image = widget->grab().toImage();
        return {image.pixelColor(image.width() / 2, 1), widget->palette().color(widget->foregroundRole())};
    }
};

}  // namespace Lexiwand::Testing
