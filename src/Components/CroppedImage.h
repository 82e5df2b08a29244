#pragma once
// Shows a rectangle of an image file, such as the part of a card's screenshot the user cropped,
// without writing a cropped copy. The file is decoded on a pool thread with the crop applied in the
// decoder and EXIF orientation respected; the picture is then shown on the UI thread. Setting the
// path and the rectangle in one go decodes once, and the newest request always wins over an older
// one that finishes late. A missing or unreadable file leaves the previous picture in place.
// UI thread.

#include "Platform/Task.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace Lexiwand::Components {

class CroppedImage : public QWidget {
    Q_OBJECT
public:
    explicit CroppedImage(QWidget* parent = nullptr);

    const QString& Source() const { return m_source; }
    void SetSource(const QString& path);
    // In the file's pixels; none shows the whole picture.
    const std::optional<QRectF>& SourceRect() const { return m_sourceRect; }
    void SetSourceRect(const std::optional<QRectF>& rect);

    // The picture shown; null before the first successful load.
    const QImage& Image() const { return m_image; }
    // How many loads have started.
    qint64 LoadCounter() const { return m_loadCounter; }

    // The part of a picture of `size` that `rect` selects: each corner clamped into the picture and
    // truncated, at least one pixel wide and high. Without a rectangle, the whole picture.
    static QRect CropTransform(const std::optional<QRectF>& rect, QSize size);

    QSize sizeHint() const override;

signals:
    // A load replaced the picture.
    void ImageChanged();
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void QueueLoad();
    Platform::Task<void> LoadAsync();

    QString m_source;
    std::optional<QRectF> m_sourceRect;
    bool m_loadQueued = false;
    qint64 m_loadCounter = 0;
    QImage m_image;
};

}  // namespace Lexiwand::Components
