/*
 * Places and paints a tooltip-style window whose arrow ends at a given target point. The
 * constructor builds the labels, has Place compute a rectangle and an arrow point, and keeps both
 * in m_placement, which Outline turns into one path in window coordinates. That path serves as the
 * window mask and as the shape paintEvent draws, so the two agree. Text, placement, size and mask
 * must follow in that order, because each step reads what the one before it set.
 */
#include "Onboarding/Windows/TrayTipWindow.h"

#include "Platform/AppHandles.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace Lexiwand::Onboarding::Windows {

namespace {
constexpr int kMargin = 8;

// An invalid icon rectangle, or one whose centre lies on no screen, falls back to the primary
// screen, which is null when there is no screen at all.
QScreen* ScreenOf(const QRect& icon) {
    if (icon.isValid())
        if (QScreen* screen = QGuiApplication::screenAt(icon.center())) return screen;
    return QGuiApplication::primaryScreen();
}
}  // namespace

// With a work area from 0 to 1920 and an icon at x 1800, 24 wide, the centre is 1812 and the
// margin 108, or 54 at scale 2. An icon beyond the right edge gives 0.
double TrayTipWindow::AnchorRightMargin(const QRect& workArea, const QRect& icon, double scale) {
    if (scale <= 0) scale = 1;
    const double margin = (workArea.x() + workArea.width() - (icon.x() + icon.width() * 0.5)) / scale;
    return std::clamp(margin, 0.0, workArea.width() / scale);
}

TrayTipWindow::Placement TrayTipWindow::Place(const QRect& icon, const QRect& screen, const QRect& workArea, QSize size) {
    Placement placement;
    const int width = size.width(), height = size.height() + kArrowSize;
    placement.PointsAtIcon = icon.isValid() && !icon.isEmpty();
    QPoint target;
    if (placement.PointsAtIcon) {
        // The arrow sits under the icon's centre, at the right margin the anchor rule gives.
        const double right = AnchorRightMargin(workArea, icon, 1.0);
        target = QPoint(int(workArea.x() + workArea.width() - right), 0);
        placement.Below = icon.center().y() < screen.center().y();
        target.setY(placement.Below ? icon.bottom() + 1 : icon.top());
    } else {
        // No icon geometry: the corner nearest the panel (bottom right when none shows).
        const bool top = workArea.top() > screen.top();
        // Counts as a left panel only while the work area still reaches the right edge of the
        // screen; with space taken on both sides the right corner wins.
        const bool left = workArea.left() > screen.left() && workArea.right() >= screen.right();
        placement.Below = top;
        target = QPoint(left ? workArea.left() + kMargin + 2 * kArrowSize : workArea.right() - kMargin - 2 * kArrowSize,
                        top ? workArea.top() : workArea.bottom() + 1);
    }
    // Puts the tip's right edge 36 pixels past the target where there is room: target 1812 and
    // width 340 give x 1508 and an edge at 1848. The clamp keeps 8 pixels free at both sides. The
    // max matters when the tip is wider than the area, since std::clamp needs an upper bound no
    // lower than the lower one.
    const int x = std::clamp(target.x() - width + 3 * kArrowSize, workArea.left() + kMargin,
                             std::max(workArea.left() + kMargin, workArea.right() - kMargin - width + 1));
    int y = placement.Below ? target.y() + 2 : target.y() - height - 2;
    y = std::clamp(y, workArea.top(), std::max(workArea.top(), workArea.bottom() - height + 1));
    placement.Tip = QRect(x, y, width, height);
    // The target may lie outside the tip once x was clamped, so the point is held one arrow size
    // inside both sides, which leaves room for the arrow's base.
    placement.Arrow = QPoint(std::clamp(target.x(), x + kArrowSize, x + width - kArrowSize), placement.Below ? y : y + height);
    return placement;
}

TrayTipWindow::TrayTipWindow(QRect icon, QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_text(new QLabel), m_close(new QPushButton(QStringLiteral("✕"))) {
    setObjectName(QStringLiteral("TrayTipWindow"));
    setWindowTitle(Platform::LocalizedText("TrayTip_WindowTitle", "Lexiwand Ready"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing deletes the object, so it must be created with new and its pointer not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Must stay the same test as in Place, or the text and the placement would disagree about the
    // icon.
    const bool pointsAtIcon = icon.isValid() && !icon.isEmpty();

    auto* title = new QLabel(Platform::LocalizedText("TrayTip_Title", "Lexiwand is ready"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_text->setObjectName(QStringLiteral("TrayTipText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    QString text = Platform::LocalizedText("TrayTip_Message",
                                           "Lexiwand keeps running in the notification area. Open it, change the mode or exit from its icon.");
    if (!pointsAtIcon)
        text += u' ' + Platform::LocalizedText("TrayTip_NoIconPosition",
                                               "Your panel did not say where the icon is: look for it in the notification area of your panel.");
    m_text->setText(text);
    m_close->setObjectName(QStringLiteral("TrayTipClose"));
    m_close->setFlat(true);
    m_close->setFixedSize(24, 24);
    connect(m_close, &QPushButton::clicked, this, &TrayTipWindow::CloseTip);

    auto* head = new QHBoxLayout;
    head->addWidget(title, 1);
    head->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_text);
    setFixedWidth(340);
    adjustSize();

    QScreen* screen = ScreenOf(icon);
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    const QRect workArea = screen ? screen->availableGeometry() : screenRect;
    // Room for the arrow on the side facing the icon.
    m_placement = Place(icon, screenRect, workArea, QSize(width(), sizeHint().height()));
    layout->setContentsMargins(12, 10 + (m_placement.Below ? kArrowSize : 0), 12, 10 + (m_placement.Below ? 0 : kArrowSize));
    setFixedSize(m_placement.Tip.size());
    move(m_placement.Tip.topLeft());
    // A shaped window: the arrow needs no compositor.
    setMask(QRegion(Outline().toFillPolygon().toPolygon()));
}

void TrayTipWindow::CloseTip() {
    // Deletion waits for the event loop, so another press can still arrive after the first close.
    if (m_closing) return;
    m_closing = true;
    close();
}

// Presses on the labels end up here too, because a plain label ignores them and Qt passes them to
// the parent.
void TrayTipWindow::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    CloseTip();
}

QPainterPath TrayTipWindow::Outline() const {
    // The half-pixel inset keeps the one-pixel border inside the window instead of cut by its
    // edge.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5 + (m_placement.Below ? kArrowSize : 0), -0.5,
                                                -0.5 - (m_placement.Below ? 0 : kArrowSize));
    QPainterPath path;
    path.addRoundedRect(body, 8, 8);
    const QPointF point = m_placement.Arrow - m_placement.Tip.topLeft();
    QPainterPath arrow;
    // The arrow's base reaches one pixel into the body so that united() merges both into a single
    // outline with no line between them.
    const double edge = m_placement.Below ? body.top() + 1 : body.bottom() - 1;
    arrow.moveTo(point.x() - kArrowSize, edge);
    arrow.lineTo(point.x(), m_placement.Below ? 0.5 : height() - 0.5);
    arrow.lineTo(point.x() + kArrowSize, edge);
    arrow.closeSubpath();
    return path.united(arrow);
}

void TrayTipWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::ToolTipBase));
    painter.drawPath(Outline());
}

}  // namespace Lexiwand::Onboarding::Windows
