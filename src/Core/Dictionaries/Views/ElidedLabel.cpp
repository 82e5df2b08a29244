/*
 * Draws one line of text, shortened to the widget's current width. SetText and resizeEvent both go
 * through UpdateElision, which derives the drawn string, the elided flag and the tool tip from
 * m_text; paintEvent only draws that cached string.
 */
#include "Core/Dictionaries/Views/ElidedLabel.h"
#include "Platform/PlainText.h"

#include <QPainter>
#include <QResizeEvent>

namespace Lexiwand::Core::Dictionaries::Views {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::SetText(const QString& text) {
    if (m_text == text) return;
    m_text = text;
    UpdateElision();
    updateGeometry();
}

// Measured from the whole text, not from the cut one, so that a layout can offer enough room to
// show it all again.
QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(m_text) + 2, metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_shown);
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateElision();
}

void ElidedLabel::UpdateElision() {
    // Line breaks would be drawn as nothing; a name is one line.
    QString single = m_text;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_shown = fontMetrics().elidedText(single, Qt::ElideRight, width());
    const bool elided = m_shown != single;
    const QString tip = elided ? Platform::PlainToolTip(m_text) : QString();
    // Comparing the flag alone is not enough: an elided name may follow another elided name, and
    // the tip must still change.
    if (elided != m_elided || toolTip() != tip) setToolTip(tip);
    m_elided = elided;
    update();
}

}  // namespace Lexiwand::Core::Dictionaries::Views
