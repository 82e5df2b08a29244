/*
 * Changes the stored content zoom from buttons or Ctrl+wheel and shows the result for a while.
 * Each change is written to the settings first, then Show reads it back for the label, fades the
 * bar in and restarts the hide timer. When the timer fires, Hide fades it out. The widget is never
 * hidden in Qt's sense: opacity and mouse transparency stand in for that, so it keeps its place in
 * a layout.
 */
#include "Components/ZoomBar.h"

#include "Core/Settings/SettingsController.h"
#include "Helpers/Numeric.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace Lexiwand::Components {

ZoomBar::ZoomBar(Core::Settings::SettingsController& settings, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_label(new QLabel(this)),
      m_zoomOut(new QPushButton(QStringLiteral("−"), this)),
      m_zoomIn(new QPushButton(QStringLiteral("+"), this)),
      m_reset(new QPushButton(QStringLiteral("⟲"), this)),
      m_opacity(new QGraphicsOpacityEffect(this)),
      m_fade(new QVariantAnimation(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_zoomOut);
    layout->addWidget(m_label);
    layout->addWidget(m_zoomIn);
    layout->addWidget(m_reset);
    const auto& strings = Platform::AppHandles::ResourceLoader();
    m_zoomOut->setToolTip(strings.GetString(QStringLiteral("ZoomBar_ZoomOut")));
    m_zoomIn->setToolTip(strings.GetString(QStringLiteral("ZoomBar_ZoomIn")));
    m_reset->setToolTip(strings.GetString(QStringLiteral("ZoomBar_Reset")));
    connect(m_zoomOut, &QPushButton::clicked, this, [this] { StepZoom(-1); });
    connect(m_zoomIn, &QPushButton::clicked, this, [this] { StepZoom(+1); });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_settings.SetLookupContentZoomFactor(1.0);
        Show();
    });
    setGraphicsEffect(m_opacity);
    m_fade->setDuration(150);
    m_fade->setEasingCurve(QEasingCurve::OutExpo);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_opacity->setOpacity(value.toDouble()); });
    // Hidden until first used.
    m_opacity->setOpacity(0);
    // Opacity affects painting only; without this the invisible buttons would still take clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

double ZoomBar::NextStep(double factor, int direction) {
    if (direction > 0) {
        for (double step : kSteps)
            if (step > factor + 0.001) return step;
        return kSteps.back();
    }
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
        if (*it < factor - 0.001) return *it;
    return kSteps.front();
}

QString ZoomBar::LabelText(double factor) {
    // Rounding comes before the cast, which would otherwise cut off the fraction: 1.125 gives
    // 112.5 and so "112%".
    return QString::number(static_cast<long long>(Helpers::RoundHalfToEven(factor * 100))) + u'%';
}

void ZoomBar::Show() {
    const double factor = m_settings.LookupContentZoomFactor();
    m_label->setText(LabelText(factor));
    m_reset->setEnabled(std::abs(factor - 1) > 0.001);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_shown = true;
    FadeTo(1);
    RestartHideTimer();
}

void ZoomBar::StepZoom(int direction) {
    m_settings.SetLookupContentZoomFactor(NextStep(m_settings.LookupContentZoomFactor(), direction));
    Show();
}

void ZoomBar::Hide() {
    // Hide may also be called directly, before any timer exists or while one is still running.
    if (m_hideTimer) m_hideTimer->stop();
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_shown = false;
    FadeTo(0);
}

void ZoomBar::RestartHideTimer() {
    if (!m_hideTimer) {
        m_hideTimer = new QTimer(this);
        m_hideTimer->setSingleShot(true);
        m_hideTimer->setInterval(kHideDelayMs);
        connect(m_hideTimer, &QTimer::timeout, this, &ZoomBar::Hide);
    }
    m_hideTimer->stop();
    // While the pointer is over the bar the timer stays stopped, and leaving starts the full delay
    // anew. SetKeepVisible only stores its flag, which counts from the next call here.
    if (!m_pointerOver && !m_keepVisible) m_hideTimer->start();
}

bool ZoomBar::IsHideTimerRunning() const { return m_hideTimer && m_hideTimer->isActive(); }

void ZoomBar::FadeTo(double opacity) {
    m_fade->stop();
    // Starting from the current opacity avoids a jump when a fade is reversed midway: shown again
    // at 0.4, the bar goes from 0.4 to 1.
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(opacity);
    m_fade->start();
}

void ZoomBar::enterEvent(QEnterEvent* event) {
    m_pointerOver = true;
    RestartHideTimer();
    QWidget::enterEvent(event);
}

void ZoomBar::leaveEvent(QEvent* event) {
    m_pointerOver = false;
    RestartHideTimer();
    QWidget::leaveEvent(event);
}

void ZoomBar::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // A plain wheel turn is passed on, so the parent can still scroll with it.
        event->ignore();
        return;
    }
    const int delta = event->angleDelta().y();
    // The sign decides, not the size: deltas of 120 and 240 both move one step up the table.
    StepZoom(delta > 0 ? 1 : delta < 0 ? -1 : 0);
    event->accept();
}

}  // namespace Lexiwand::Components
