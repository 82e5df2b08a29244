/*
 * Draws the stored triggers as up to two key caps in a row, with a separator between them. The
 * constructor builds the labels and layouts once; afterwards Refresh changes only texts and
 * visibility, and SetKeyFontSize changes only the size. The mouse cap is a frame around a drawn
 * glyph and a text label, and the glyph is a pixmap, so it follows the font only when
 * SetKeyFontSize draws it again.
 */
#include "Onboarding/Views/TriggerKeysControl.h"

#include "Onboarding/Logic/TriggerDescription.h"
#include "Platform/AppHandles.h"

#include <QHBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace Lexiwand::Onboarding::Views {

namespace {
const QString kCapStyle = QStringLiteral("border: 1px solid palette(mid); border-bottom-width: 3px; border-radius: 6px;"
                                         " padding: 4px 10px; background: palette(base);");

QLabel* Cap(const QString& name) {
    auto* cap = new QLabel;
    cap->setObjectName(name);
    cap->setTextFormat(Qt::PlainText);
    cap->setStyleSheet(QStringLiteral("QLabel { %1 }").arg(kCapStyle));
    return cap;
}

// A mouse outline with its wheel, drawn in the text colour (no installed font has a mouse glyph).
QPixmap MouseGlyph(int height, const QColor& colour) {
    // The pixmap holds two pixels per drawing unit in each direction, so it stays sharp on dense
    // screens. For height 20 it measures 15 x 20 units but 30 x 40 pixels.
    const qreal ratio = 2;
    QPixmap pixmap(QSize(height * 3 / 4, height) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.5));
    // The inset of 1 leaves room for the outer half of the 1.5 wide pen. At height 20 the body is
    // 13 x 18 with a corner radius of 6.5, so both ends are half circles.
    const QRectF body(1, 1, height * 3 / 4 - 2, height - 2);
    painter.drawRoundedRect(body, body.width() / 2, body.width() / 2);
    painter.drawLine(QPointF(body.center().x(), body.top() + body.height() * 0.18),
                     QPointF(body.center().x(), body.top() + body.height() * 0.38));
    return pixmap;
}
}  // namespace

TriggerKeysControl::TriggerKeysControl(Core::Settings::SettingsController& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_keyboard(Cap(QStringLiteral("KeyboardCap"))),
      m_separator(new QLabel(Platform::LocalizedText("Onboarding_TriggerOr/Text", "or"))),
      m_mouseCap(new QFrame), m_mouseGlyph(new QLabel), m_mouse(new QLabel) {
    m_mouseCap->setObjectName(QStringLiteral("MouseCap"));
    // QLabel derives from QFrame, so the object name in the selector keeps the border off the two
    // labels inside the cap.
    m_mouseCap->setStyleSheet(QStringLiteral("QFrame#MouseCap { %1 }").arg(kCapStyle));
    m_mouse->setTextFormat(Qt::PlainText);
    auto* mouse = new QHBoxLayout(m_mouseCap);
    mouse->setContentsMargins(0, 0, 0, 0);
    mouse->addWidget(m_mouseGlyph);
    mouse->addWidget(m_mouse);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_keyboard);
    layout->addWidget(m_separator);
    layout->addWidget(m_mouseCap);
    layout->addStretch();
    SetKeyFontSize(14);
    // Must follow the layouts, which give the caps their parent: setVisible(true) on a widget
    // without one opens it as a window.
    Refresh();
}

bool TriggerKeysControl::Refresh() {
    const QString keyboard = Logic::TriggerDescription::Keyboard(m_settings);
    const QString mouse = Logic::TriggerDescription::Mouse(m_settings);
    m_keyboard->setText(keyboard);
    m_mouse->setText(mouse);
    m_keyboard->setVisible(!keyboard.isEmpty());
    m_mouseCap->setVisible(!mouse.isEmpty());
    m_separator->setVisible(!keyboard.isEmpty() && !mouse.isEmpty());
    m_empty = keyboard.isEmpty() && mouse.isEmpty();
    return m_empty;
}

void TriggerKeysControl::SetKeyFontSize(double size) {
    for (QLabel* cap : {m_keyboard, m_mouse}) {
        QFont font = cap->font();
        font.setPointSizeF(size);
        cap->setFont(font);
    }
    // Comes after the loop because the glyph is as tall as a line of the new font. The colour is
    // taken from the palette now and stays until the next call.
    m_mouseGlyph->setPixmap(MouseGlyph(QFontMetrics(m_mouse->font()).height(), palette().color(QPalette::WindowText)));
}

}  // namespace Lexiwand::Onboarding::Views
