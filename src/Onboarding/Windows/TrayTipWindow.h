#pragma once
// The tip shown once onboarding ends with its finish button: the program has no window left, so a
// small frameless tip above everything points at its notification-area icon and says that the
// program waits there. It never takes the focus. A press anywhere on it, or its close button,
// closes it (once). Where the tray host reports no icon geometry, the tip sits in the screen
// corner nearest the panel and says so in its text.
// Unlike a full-screen transparent layer, a tip-sized window needs no compositor, so a press
// elsewhere on the screen does not close it. UI thread only.

#include <QPainterPath>
#include <QRect>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Lexiwand::Onboarding::Windows {

class TrayTipWindow : public QWidget {
public:
    struct Placement {
        QRect Tip;          // the window, in screen coordinates
        QPoint Arrow;       // where the arrow's point is, in screen coordinates
        bool Below = false; // the tip hangs below the icon (a panel at the top)
        bool PointsAtIcon = false;
    };
    static constexpr int kArrowSize = 12;

    // icon: the tray icon's screen geometry, empty when the tray host gave none.
    explicit TrayTipWindow(QRect icon, QWidget* parent = nullptr);

    // The distance in device-independent pixels from the icon's horizontal centre to the right
    // edge of the work area, clamped to 0..area width / scale.
    static double AnchorRightMargin(const QRect& workArea, const QRect& icon, double scale);
    // Where a tip of `size` goes for `icon` on a screen of `screen` geometry whose work area is
    // `workArea` (the panel is where they differ).
    static Placement Place(const QRect& icon, const QRect& screen, const QRect& workArea, QSize size);

    const Placement& Placed() const { return m_placement; }
    QLabel* Text() const { return m_text; }
    // Closes once; later calls do nothing.
    void CloseTip();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The body with its arrow, in window coordinates.
    QPainterPath Outline() const;

    Placement m_placement;
    QLabel* m_text;
    QPushButton* m_close;
    bool m_closing = false;
};

}  // namespace Lexiwand::Onboarding::Windows
