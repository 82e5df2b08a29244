#pragma once
// A small ring that shows a percentage as an arc, or spins while the amount is unknown. The spin
// timer runs only while the ring is visible and indeterminate. UI thread only.

#include <QTimer>
#include <QWidget>

namespace Lexiwand::Core::Dictionaries::Views {

class ProgressRing : public QWidget {
public:
    explicit ProgressRing(QWidget* parent = nullptr);

    bool IsIndeterminate() const { return m_indeterminate; }
    void SetIsIndeterminate(bool value);
    double Value() const { return m_value; }
    // 0 to 100.
    void SetValue(double value);

    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void UpdateTimer();

    bool m_indeterminate = false;
    double m_value = 0;
    int m_angle = 0;
    QTimer m_spin;
};

}  // namespace Lexiwand::Core::Dictionaries::Views
