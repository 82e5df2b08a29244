#pragma once
// The card's content zoom bar: the zoom as a percentage with zoom-out, zoom-in and reset buttons.
// Steps through a fixed table, stores the factor in LookupContentZoomFactor, fades in when used
// and out 4 s after the last use unless the pointer rests on it or the host keeps it visible.
// UI thread only.

#include <QWidget>

#include <array>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Components {

class ZoomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<double, 13> kSteps{0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
    static constexpr int kHideDelayMs = 4000;

    explicit ZoomBar(Core::Settings::SettingsController& settings, QWidget* parent = nullptr);

    // The next step above (direction > 0) or below the factor, 0.001 apart; the ends stay.
    static double NextStep(double factor, int direction);
    // "67%", "125%": the factor × 100 rounded half to even.
    static QString LabelText(double factor);

    void Show();
    void StepZoom(int direction);
    void Hide();
    void RestartHideTimer();
    bool KeepVisible() const { return m_keepVisible; }
    void SetKeepVisible(bool keep) { m_keepVisible = keep; }
    // Shown (hit-testable, fading or faded in) rather than hidden.
    bool IsShown() const { return m_shown; }
    bool IsHideTimerRunning() const;

    QLabel* Label() const { return m_label; }
    QPushButton* ResetButton() const { return m_reset; }
    QPushButton* ZoomOutButton() const { return m_zoomOut; }
    QPushButton* ZoomInButton() const { return m_zoomIn; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void FadeTo(double opacity);

    Core::Settings::SettingsController& m_settings;
    QLabel* m_label;
    QPushButton* m_zoomOut;
    QPushButton* m_zoomIn;
    QPushButton* m_reset;
    QTimer* m_hideTimer = nullptr;
    QGraphicsOpacityEffect* m_opacity;
    QVariantAnimation* m_fade;
    bool m_pointerOver = false;
    bool m_keepVisible = false;
    bool m_shown = false;
};

}  // namespace Lexiwand::Components
