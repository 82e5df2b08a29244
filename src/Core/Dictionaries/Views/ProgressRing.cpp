/*
 * Draws a small ring that either spins or shows a value from 0 to 100. The setters change the
 * state and ask for a repaint, and paintEvent turns that state into an arc. UpdateTimer alone
 * decides whether the animation runs, so it is called whenever the mode or the visibility changes.
 */
#include "Core/Dictionaries/Views/ProgressRing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Lexiwand::Core::Dictionaries::Views {

ProgressRing::ProgressRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    m_spin.setInterval(50);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms make a full turn in 12 steps, about 0.6 seconds.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void ProgressRing::SetIsIndeterminate(bool value) {
    if (m_indeterminate == value) return;
    m_indeterminate = value;
    UpdateTimer();
    update();
}

void ProgressRing::SetValue(double value) {
    // NaN and both infinities become 0; NaN has to be caught before clamp, which would let it
    // through.
    value = std::isfinite(value) ? std::clamp(value, 0.0, 100.0) : 0.0;
    if (m_value == value) return;
    m_value = value;
    update();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the 2.5 wide pen, which reaches 1.25 to each side of the line.
    const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
    // On a plate of its own, so that the arc shows on a selected row too.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setBrush(Qt::NoBrush);
    QPen track(palette().color(QPalette::Mid), 2.5);
    painter.setPen(track);
    painter.drawEllipse(ring);
    QPen arc(palette().color(QPalette::Highlight), 2.5, Qt::SolidLine, Qt::RoundCap);
    // Negative spans run clockwise from the top: a value of 25 gives 25 × 3.6 × 16 = 1440
    // sixteenths, a quarter turn. While spinning the arc is 100 degrees long, and a growing
    // m_angle moves its start clockwise.
    painter.setPen(arc);
    // Qt angles are sixteenths of a degree, counter-clockwise from three o'clock.
    if (m_indeterminate) painter.drawArc(ring, (90 - m_angle) * 16, -100 * 16);
    else painter.drawArc(ring, 90 * 16, -static_cast<int>(m_value * 3.6 * 16));
}

void ProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    UpdateTimer();
}

void ProgressRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    UpdateTimer();
}

// Stopping the timer while hidden avoids pointless wake-ups; showEvent starts it again if the ring
// is still indeterminate.
void ProgressRing::UpdateTimer() {
    if (m_indeterminate && isVisible()) m_spin.start();
    else m_spin.stop();
}

}  // namespace Lexiwand::Core::Dictionaries::Views
