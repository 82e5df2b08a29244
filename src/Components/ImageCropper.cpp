/*
 * Shows a picture scaled to fit the widget and lets the user drag or nudge a selection over it.
 * The selection is kept in picture pixels and converted to widget coordinates only for drawing and
 * hit testing, so resizing the widget does not change it. Mouse and keyboard both go through
 * Dragged, which works from the region saved at the start of the gesture. Changes to the region
 * pass through SetRegion, which clamps, repaints and signals.
 */
#include "Components/ImageCropper.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Lexiwand::Components {

namespace {
constexpr qreal kMargin = 10;  // room around the picture for the handles
constexpr qreal kGrip = 8;     // how far from an edge a press still takes it
constexpr qreal kHandle = 8;   // side of a drawn corner handle

qreal OrZero(qreal value) { return std::isnan(value) ? 0 : value; }
}  // namespace

ImageCropper::ImageCropper(QWidget* parent) : QWidget(parent) {
    // Arrow keys need keyboard focus, which a click or Tab can give under this policy. Mouse
    // tracking delivers moves with no button down, which the hover cursor depends on.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QImage ImageCropper::ReadImage(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    return image.width() > 0 && image.height() > 0 ? image : QImage();
}

void ImageCropper::SetImage(const QImage& image) {
    if (image.isNull()) return;
    m_image = image;
    // A drag in progress is dropped, since its saved start region is in the old picture's pixels.
    m_dragEdges = None;
    SetRegion(QRectF(QPointF(0, 0), QSizeF(m_image.size())));
    // Needed besides the update in SetRegion, which returns early when the new picture has the
    // same size and the old one was fully selected.
    update();
}

void ImageCropper::SetMinCroppedPixelLength(int length) {
    m_minLength = std::max(1, length);
    SetRegion(m_region);
}

void ImageCropper::SetBackground(const QColor& color) {
    m_background = color;
    update();
}

void ImageCropper::SetMask(const QColor& color) {
    m_mask = color;
    update();
}

void ImageCropper::SetCroppedRegion(const QRectF& region) {
    SetRegion(region);
}

QSizeF ImageCropper::MinimumSize() const {
    // Capped by the picture's own sides, so the lower bound never exceeds the upper one in
    // Clamped: a minimum of 40 on a 30 x 200 picture gives 30 x 40.
    return QSizeF(std::min(m_minLength, m_image.width()), std::min(m_minLength, m_image.height()));
}

QRectF ImageCropper::Clamped(QRectF region) const {
    if (m_image.isNull()) return {};
    const QSizeF min = MinimumSize();
    // Size is settled before position, because the largest allowed x depends on the final width.
    // In a 100 x 80 picture with a minimum of 40, the region (90, 10, 20, 20) becomes 40 x 40 and
    // its x drops to 60. NaN is turned into 0 first, as std::clamp would pass it through.
    const qreal width = std::clamp(OrZero(region.width()), min.width(), qreal(m_image.width()));
    const qreal height = std::clamp(OrZero(region.height()), min.height(), qreal(m_image.height()));
    const qreal x = std::clamp(OrZero(region.x()), qreal(0), m_image.width() - width);
    const qreal y = std::clamp(OrZero(region.y()), qreal(0), m_image.height() - height);
    return QRectF(x, y, width, height);
}

void ImageCropper::SetRegion(const QRectF& region) {
    const QRectF clamped = Clamped(region);
    // Setting a region that clamps to the current one sends no signal, so a listener may write the
    // same region back without a loop.
    if (clamped == m_region) return;
    m_region = clamped;
    update();
    emit CroppedRegionChanged();
}

QRectF ImageCropper::ImageArea() const {
    if (m_image.isNull()) return {};
    const QRectF room = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // Small pictures are scaled up as well as large ones down. A 220 x 120 widget leaves 200 x 100
    // inside the margins, so a 400 x 100 picture is drawn at 200 x 50, centred.
    QSizeF fitted = QSizeF(m_image.size()).scaled(room.size(), Qt::KeepAspectRatio);
    QRectF area(QPointF(0, 0), fitted);
    area.moveCenter(room.center());
    return area;
}

QRectF ImageCropper::SelectionArea() const {
    const QRectF area = ImageArea();
    if (area.isEmpty()) return {};
    // One factor serves both axes, because ImageArea keeps the aspect ratio.
    const qreal scale = area.width() / m_image.width();
    return QRectF(area.topLeft() + m_region.topLeft() * scale, m_region.size() * scale);
}

int ImageCropper::EdgesAt(QPointF p) const {
    const QRectF sel = SelectionArea();
    if (sel.isEmpty()) return None;
    const bool alongX = p.x() >= sel.left() - kGrip && p.x() <= sel.right() + kGrip;
    const bool alongY = p.y() >= sel.top() - kGrip && p.y() <= sel.bottom() + kGrip;
    int edges = None;
    // Left is tried before right, and top before bottom, so a selection narrower than the grip
    // still yields one edge per axis. A point near a corner gets two flags, such as Left | Top.
    if (alongY && std::abs(p.x() - sel.left()) <= kGrip) edges |= Left;
    else if (alongY && std::abs(p.x() - sel.right()) <= kGrip) edges |= Right;
    if (alongX && std::abs(p.y() - sel.top()) <= kGrip) edges |= Top;
    else if (alongX && std::abs(p.y() - sel.bottom()) <= kGrip) edges |= Bottom;
    if (edges == None && sel.contains(p)) edges = Move;
    return edges;
}

QRectF ImageCropper::Dragged(QPointF delta) const {
    // Each step is computed from the start of the gesture and not from the current region.
    // Rounding errors do not add up, and a pointer that overshoots a limit and comes back finds
    // the edge under it again.
    const QRectF start = m_regionAtStart;
    // Whole picture pixels, so the stored rectangle is what the user saw.
    const qreal dx = std::round(delta.x()), dy = std::round(delta.y());
    if (m_dragEdges == Move) return Clamped(start.translated(dx, dy));
    const QSizeF min = MinimumSize();
    const qreal w = m_image.width(), h = m_image.height();
    qreal left = start.left(), top = start.top(), right = start.right(), bottom = start.bottom();
    // The opposite edge stays put and limits the moving one. With left 10, right 100 and a minimum
    // width of 40, a dx of 80 would put left at 90, but it stops at 60.
    if (m_dragEdges & Left) left = std::clamp(left + dx, qreal(0), right - min.width());
    if (m_dragEdges & Right) right = std::clamp(right + dx, left + min.width(), w);
    if (m_dragEdges & Top) top = std::clamp(top + dy, qreal(0), bottom - min.height());
    if (m_dragEdges & Bottom) bottom = std::clamp(bottom + dy, top + min.height(), h);
    return Clamped(QRectF(QPointF(left, top), QPointF(right, bottom)));
}

void ImageCropper::UpdateCursor(int edges) {
    switch (edges) {
    case Left | Top:
    case Right | Bottom: setCursor(Qt::SizeFDiagCursor); break;
    case Right | Top:
    case Left | Bottom: setCursor(Qt::SizeBDiagCursor); break;
    case Left:
    case Right: setCursor(Qt::SizeHorCursor); break;
    case Top:
    case Bottom: setCursor(Qt::SizeVerCursor); break;
    case Move: setCursor(Qt::SizeAllCursor); break;
    default: unsetCursor();
    }
}

void ImageCropper::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_dragEdges = EdgesAt(event->position());
    m_dragStart = event->position();
    m_regionAtStart = m_region;
    event->accept();
}

void ImageCropper::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragEdges == None) {
        UpdateCursor(EdgesAt(event->position()));
        return;
    }
    // Pointer distance is divided by the scale to get picture pixels: at a scale of 0.5, a 10 px
    // move is 20 picture pixels. A drag starts only over a non-empty selection, so there is a
    // picture here.
    const qreal scale = ImageArea().width() / m_image.width();
    SetRegion(Dragged((event->position() - m_dragStart) / scale));
}

void ImageCropper::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragEdges = None;
}

void ImageCropper::keyPressEvent(QKeyEvent* event) {
    const qreal step = 1;
    QPointF delta;
    switch (event->key()) {
    case Qt::Key_Left: delta = {-step, 0}; break;
    case Qt::Key_Right: delta = {step, 0}; break;
    case Qt::Key_Up: delta = {0, -step}; break;
    case Qt::Key_Down: delta = {0, step}; break;
    default: return QWidget::keyPressEvent(event);
    }
    // Arrows move the selection; with Shift they move its right or bottom edge.
    const bool resize = event->modifiers().testFlag(Qt::ShiftModifier);
    // The key press borrows the drag state that Dragged reads. The edges must go back to None
    // afterwards, or the next mouse move would be taken for a drag.
    m_dragEdges = !resize ? Move : delta.x() != 0 ? Right : Bottom;
    m_regionAtStart = m_region;
    SetRegion(Dragged(delta));
    m_dragEdges = None;
    event->accept();
}

void ImageCropper::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    const QRectF area = ImageArea();
    if (area.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, m_image);

    const QRectF sel = SelectionArea();
    QPainterPath outside;
    outside.addRect(area);
    outside.addRect(sel);  // odd-even fill leaves the selection clear
    painter.fillPath(outside, m_mask);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(sel);
    painter.setBrush(Qt::white);
    for (const QPointF& corner : {sel.topLeft(), sel.topRight(), sel.bottomLeft(), sel.bottomRight()})
        painter.drawRect(QRectF(corner - QPointF(kHandle / 2, kHandle / 2), QSizeF(kHandle, kHandle)));
    // The dashed frame sits 2 px outside the selection, so it does not cover the white outline.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(sel.adjusted(-2, -2, 2, 2));
    }
}

}  // namespace Lexiwand::Components
