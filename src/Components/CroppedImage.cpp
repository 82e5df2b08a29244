#include "Components/CroppedImage.h"

#include "Platform/Tasks.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <cstring>

namespace Lexiwand::Components {

namespace {

// NaN counts as the lowest allowed value, so a damaged rectangle still shows something.
int ClampTruncated(double value, int low, int high) {
    if (std::isnan(value)) return low;
    return int(std::trunc(std::clamp(value, double(low), double(high))));
}

// The picture at `path` cut to `rect`, upright, premultiplied for painting; null when the file
// cannot be decoded or has no pixels. Runs on any thread.
QImage Decode(const QString& path, const std::optional<QRectF>& rect) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) return {};
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = turned ? stored.transposed() : stored;
    const QRect crop = CroppedImage::CropTransform(rect, upright);
    QImage image;
    if (reader.transformation() == QImageIOHandler::TransformationNone) {
        // The decoder reads only the rectangle.
        if (crop != QRect(QPoint(0, 0), stored)) reader.setClipRect(crop);
        image = reader.read();
    } else {
        // The rectangle is in upright pixels, the decoder's clip in stored ones: cut after turning.
        image = reader.read();
        if (!image.isNull()) image = image.copy(crop);
    }
    if (image.isNull() || image.width() == 0 || image.height() == 0) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

CroppedImage::CroppedImage(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CroppedImage::SetSource(const QString& path) {
    if (path == m_source) return;
    m_source = path;
    QueueLoad();
}

void CroppedImage::SetSourceRect(const std::optional<QRectF>& rect) {
    // Compared bit for bit, so a NaN rectangle set twice does not load twice.
    const bool same = rect.has_value() == m_sourceRect.has_value() &&
                      (!rect || std::memcmp(&*rect, &*m_sourceRect, sizeof(QRectF)) == 0);
    if (same) return;
    m_sourceRect = rect;
    QueueLoad();
}

QRect CroppedImage::CropTransform(const std::optional<QRectF>& rect, QSize size) {
    const int w = size.width(), h = size.height();
    if (!rect) return QRect(0, 0, w, h);
    const int x = ClampTruncated(rect->x(), 0, w - 1);
    const int y = ClampTruncated(rect->y(), 0, h - 1);
    return QRect(x, y, ClampTruncated(rect->width(), 1, w - x), ClampTruncated(rect->height(), 1, h - y));
}

void CroppedImage::QueueLoad() {
    if (m_loadQueued) return;
    m_loadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_loadQueued = false;
        Platform::FireAndForget(LoadAsync(), QStringLiteral("CroppedImage"));
    });
}

Platform::Task<void> CroppedImage::LoadAsync() {
    const qint64 load = ++m_loadCounter;
    const QString path = m_source;
    const std::optional<QRectF> rect = m_sourceRect;
    if (path.isEmpty() || !QFileInfo(path).isFile()) co_return;
    QPointer<CroppedImage> self = this;
    QImage image = co_await Platform::RunOnPool([path, rect] { return Decode(path, rect); });
    // Back on the UI thread; a newer load owns the picture now, or the control is gone.
    if (!self || load != m_loadCounter || image.isNull()) co_return;
    m_image = std::move(image);
    updateGeometry();
    update();
    emit ImageChanged();
}

QSize CroppedImage::sizeHint() const {
    return m_image.isNull() ? QSize(160, 90) : m_image.size().boundedTo(QSize(480, 270));
}

void CroppedImage::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) return;
    // Uniform: the whole picture, as large as fits, centred.
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(rect().center());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

void CroppedImage::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit DoubleClicked();
}

}  // namespace Lexiwand::Components
