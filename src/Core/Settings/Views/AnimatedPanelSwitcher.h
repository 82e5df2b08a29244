#pragma once
// Shows exactly one of its panels; a switch can grow or shrink the area to the new panel's height
// while the panel fades in (250 ms, cubic ease-out). A switch during an animation starts from the
// height reached so far. Content never spills out while the height changes. UI thread only.

#include <QPointer>
#include <QWidget>

#include <QParallelAnimationGroup>
class QVBoxLayout;

namespace Lexiwand::Core::Settings::Views {

class AnimatedPanelSwitcher : public QWidget {
public:
    static constexpr int kDurationMs = 250;

    explicit AnimatedPanelSwitcher(QWidget* parent = nullptr);

    // Adds a panel (hidden until shown); the switcher owns it.
    void AddPanel(QWidget* panel);
    // Makes `panel` (one of the panels) the visible one.
    void ShowPanel(QWidget* panel, bool animate);
    QWidget* CurrentPanel() const { return m_current; }
    bool IsAnimating() const { return m_animation != nullptr; }

private:
    QVBoxLayout* m_layout;
    QList<QWidget*> m_panels;
    QPointer<QWidget> m_current;
    QPointer<QParallelAnimationGroup> m_animation;
};

}  // namespace Lexiwand::Core::Settings::Views
