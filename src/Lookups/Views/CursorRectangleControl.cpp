#include "Lookups/Views/CursorRectangleControl.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QTransform>
#include <cmath>

namespace Lexiwand::Lookups::Views {

double ExponentialEaseOut(double t) {
    // Ease-in f(t) = (e^(4t) - 1) / (e^4 - 1); ease-out mirrors it.
    const double u = 1.0 - t;
    return 1.0 - (std::exp(4.0 * u) - 1.0) / (std::exp(4.0) - 1.0);
}

namespace {

// The looks' own two threads: a screen of outlines must not queue ahead of the card's dictionary
// reads on the global pool.
QThreadPool& LookPool() {
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;  // lives as long as the process: a job may outlast any widget
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

}  // namespace

void CursorRectangleControl::WaitForDrawnLooks() { LookPool().waitForDone(); }

CursorRectangleControl::CursorRectangleControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
    QEasingCurve curve;
    curve.setCustomType(ExponentialEaseOut);
    for (QVariantAnimation* animation : {&m_opacityFade, &m_highlightFade, &m_activeFade, &m_visitedFade})
        animation->setEasingCurve(curve);
    hide();
}

QPolygonF CursorRectangleControl::Outline(const Models::CursorRectangle& r, double margin) {
    QTransform transform;
    transform.translate(r.X() + r.CenterX(), r.Y() + r.CenterY());
    transform.rotate(r.Angle());
    return transform.map(QPolygonF(QRectF(-r.CenterX(), -r.CenterY(), r.Width(), r.Height())
                                       .adjusted(-margin, -margin, margin, margin)));
}

void CursorRectangleControl::Rebind(const Models::CursorRectangle::Ptr& rectangle) {
    if (m_connection) disconnect(m_connection);
    m_rectangle = rectangle;
    m_connection = connect(rectangle.get(), &Models::CursorRectangle::PropertyChanged, this,
                           &CursorRectangleControl::OnPropertyChanged);
    for (QVariantAnimation* animation : {&m_opacityFade, &m_highlightFade, &m_activeFade, &m_visitedFade})
        animation->stop();
    m_opacity = 1;
    m_highlight = 1;
    m_active = rectangle->ShowActive() ? 1 : 0;
    m_visited = rectangle->ShowVisited() ? 1 : 0;
    const QPolygonF outline = Outline(*rectangle);
    const QRect box = outline.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2);
    m_outline = outline.translated(-box.topLeft());
    for (QImage& layer : m_layers) layer = QImage();
    setGeometry(box);
    // The outline, and the active look of the word looked up, are painted with the card. Drawn now
    // on the pool they are ready by then; the UI thread goes on building the card.
    const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(box.size()) * ratio).toSize();
    DropPrepared();
    auto prepared = std::make_shared<Prepared>();
    m_prepared = prepared;
    LookPool().start([prepared, outline = m_outline, pixels, ratio] {
        QMutexLocker lock(&prepared->Mutex);
        for (Layer layer : {Base, Active})
            if (prepared->Wanted.load(std::memory_order_relaxed))
                prepared->Layers[layer] = DrawLayer(layer, outline, pixels, ratio);
    });
    // Clicks outside the rotated outline, grown by the widest look's stroke, fall through to what
    // lies below.
    setMask(QRegion(Outline(*rectangle, kMaskMargin).translated(-box.topLeft()).toPolygon()));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Showing a child widget makes Qt ask the X server where the pointer is (a round trip per
    // outline while the server is busy with the new frame). A released control stays shown at no
    // size instead, so only a control made new is shown.
    if (isHidden()) show();
    update();
}

void CursorRectangleControl::Release() {
    if (m_connection) disconnect(m_connection);
    m_rectangle.reset();
    DropPrepared();
    for (QImage& layer : m_layers) layer = QImage();
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setGeometry(QRect(geometry().topLeft(), QSize(0, 0)));  // see Rebind
}

void CursorRectangleControl::DropPrepared() {
    if (m_prepared) m_prepared->Wanted.store(false, std::memory_order_relaxed);
    m_prepared.reset();
}

void CursorRectangleControl::Fade(QVariantAnimation& animation, double& value, double target, int durationMs) {
    animation.stop();
    animation.disconnect(this);
    if (std::abs(value - target) < 0.01) {
        value = target;
        update();
        return;
    }
    animation.setStartValue(value);
    animation.setEndValue(target);
    animation.setDuration(durationMs);
    connect(&animation, &QVariantAnimation::valueChanged, this, [this, &value](const QVariant& v) {
        value = v.toDouble();
        update();
    });
    animation.start();
}

void CursorRectangleControl::SetShown(bool show, bool animate) {
    setAttribute(Qt::WA_TransparentForMouseEvents, !show);
    if (!show && !animate) DropPrepared();  // hidden outlines (translation mode) are drawn when shown
    if (animate) {
        Fade(m_opacityFade, m_opacity, show ? 1 : 0, 250);
    } else {
        m_opacityFade.stop();
        m_opacity = show ? 1 : 0;
        update();
    }
}

void CursorRectangleControl::SetHighlightOpacity(double opacity, bool animate, int durationMs) {
    if (animate) {
        Fade(m_highlightFade, m_highlight, opacity, durationMs);
    } else {
        m_highlightFade.stop();
        m_highlight = opacity;
        update();
    }
}

void CursorRectangleControl::OnPropertyChanged(const QString& name) {
    if (!m_rectangle) return;
    if (name == QLatin1String("ShowActive")) {
        if (m_rectangle->ShowActive()) {
            m_activeFade.stop();
            m_active = 1;
        } else if (m_rectangle->IsSelected()) {
            m_activeFade.stop();
            m_active = 0;
        } else {
            Fade(m_activeFade, m_active, 0, 250);
        }
    } else if (name == QLatin1String("ShowVisited")) {
        if (m_rectangle->ShowVisited()) {
            Fade(m_visitedFade, m_visited, 1, 250);
        } else {
            m_visitedFade.stop();
            m_visited = 0;
        }
    }
    update();
}

const QImage& CursorRectangleControl::LayerImage(Layer layer) {
    QImage& image = m_layers[layer];
    const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (!image.isNull() && image.size() == pixels) return image;
    if (m_prepared) {
        // Taken only when done: a look still being drawn is drawn here instead, not waited for.
        if (m_prepared->Mutex.tryLock()) {
            image = std::move(m_prepared->Layers[layer]);
            m_prepared->Mutex.unlock();
            if (!image.isNull() && image.size() == pixels) return image;
        }
    }
    image = DrawLayer(layer, m_outline, pixels, ratio);
    return image;
}

QImage CursorRectangleControl::DrawLayer(Layer layer, const QPolygonF& outline, QSize pixels, qreal ratio) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    const QColor accent(0, 120, 215);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (layer) {
        case Base:  // the outline every word has, faded with the tint
            painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
            painter.setBrush(QColor(255, 255, 255, 28));
            break;
        case Visited:
            painter.setPen(QPen(QColor(160, 160, 160), 2));
            painter.setBrush(Qt::NoBrush);
            break;
        case Active:
            painter.setPen(QPen(accent, 2.5));
            painter.setBrush(QColor(0, 120, 215, 50));
            break;
        case Hovered:
            painter.setPen(QPen(accent.lighter(140), 2));
            painter.setBrush(QColor(255, 255, 255, 60));
            break;
        case Selected:
            painter.setPen(QPen(QColor(255, 170, 0), 2.5));
            painter.setBrush(QColor(255, 170, 0, 70));
            break;
        case LayerCount:
            break;
    }
    painter.drawPolygon(outline);
    return image;
}

void CursorRectangleControl::paintEvent(QPaintEvent*) {
    if (!m_rectangle || m_opacity <= 0) return;
    QPainter painter(this);
    const auto blend = [&](Layer layer, double opacity) {
        if (opacity <= 0) return;
        painter.setOpacity(opacity);
        painter.drawImage(QPointF(0, 0), LayerImage(layer));
    };
    blend(Base, m_opacity * m_highlight);
    blend(Visited, m_opacity * m_visited);
    blend(Active, m_opacity * m_active);
    if (m_rectangle->ShowHovered()) blend(Hovered, m_opacity);
    if (m_rectangle->ShowSelected()) blend(Selected, m_opacity);
}

void CursorRectangleControl::enterEvent(QEnterEvent*) {
    if (m_rectangle) m_rectangle->SetHovering(true);
}

void CursorRectangleControl::leaveEvent(QEvent*) {
    if (m_rectangle) m_rectangle->SetHovering(false);
}

void CursorRectangleControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_rectangle) emit Clicked(this);
    event->accept();
}

}  // namespace Lexiwand::Lookups::Views
