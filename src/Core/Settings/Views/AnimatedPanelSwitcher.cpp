/*
 * Swaps the visible widget in a vertical layout and, on request, animates the switcher's
 * maximumHeight together with the new panel's opacity. The swap is complete before the animation
 * starts. m_animation points to the running group: ShowPanel discards it before a new switch, and
 * the finished handler clears it along with the height cap and the opacity effect.
 */
#include "Core/Settings/Views/AnimatedPanelSwitcher.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace Lexiwand::Core::Settings::Views {

AnimatedPanelSwitcher::AnimatedPanelSwitcher(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Widgets draw inside their parent only: a taller panel is clipped while the height grows.
}

void AnimatedPanelSwitcher::AddPanel(QWidget* panel) {
    panel->hide();
    m_layout->addWidget(panel);
    m_panels << panel;
}

void AnimatedPanelSwitcher::ShowPanel(QWidget* panel, bool animate) {
    if (!m_panels.contains(panel)) return;
    const int oldHeight = height();
    if (m_animation) {
        m_animation->stop();
        delete m_animation.data();
    }
    // An interrupted animation leaves its partial cap behind. The height was read above, before
    // this reset, so the next animation can continue from it.
    setMaximumHeight(QWIDGETSIZE_MAX);
    for (QWidget* other : m_panels)
        if (other != panel) other->hide();
    // Drops an effect left half transparent when this panel's earlier fade was interrupted.
    panel->setGraphicsEffect(nullptr);
    panel->show();
    m_current = panel;
    if (!animate || !isVisible()) return;

    // The layout skips hidden widgets, so this is the new panel's height only because the others
    // were hidden and it was shown first.
    const int newHeight = m_layout->sizeHint().height();
    auto* group = new QParallelAnimationGroup(this);
    const QEasingCurve easing(QEasingCurve::OutCubic);
    auto* grow = new QPropertyAnimation(this, "maximumHeight");
    grow->setStartValue(oldHeight);
    grow->setEndValue(newHeight);
    grow->setDuration(kDurationMs);
    grow->setEasingCurve(easing);
    auto* effect = new QGraphicsOpacityEffect(panel);
    panel->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity");
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(kDurationMs);
    fade->setEasingCurve(easing);
    group->addAnimation(grow);
    group->addAnimation(fade);
    QPointer<QWidget> target(panel);
    // Lifting the cap lets the panel grow later. The group is deleted later because this runs
    // inside its own signal.
    connect(group, &QParallelAnimationGroup::finished, this, [this, group, target] {
        if (m_animation != group) return;
        setMaximumHeight(QWIDGETSIZE_MAX);
        if (target) target->setGraphicsEffect(nullptr);
        m_animation = nullptr;
        group->deleteLater();
    });
    m_animation = group;
    group->start();
}

}  // namespace Lexiwand::Core::Settings::Views
