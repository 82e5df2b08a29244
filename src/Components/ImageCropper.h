#pragma once
// A picture with a selection rectangle the user moves (drag inside it, or the arrow keys) and
// resizes (drag a corner or an edge; Shift+arrows). The selection never leaves the picture and is
// never shorter than the minimum cropped pixel length on a side (or the picture's own side, when
// that is shorter). Outside the selection the picture is dimmed by the mask colour; around the
// picture the backdrop shows. UI thread.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

namespace Lexiwand::Components {

class ImageCropper : public QWidget {
    Q_OBJECT
public:
    explicit ImageCropper(QWidget* parent = nullptr);

    // The picture at `path` upright (EXIF orientation respected); null when the file cannot be
    // read as a picture. Any thread.
    static QImage ReadImage(const QString& path);
    // Shows the picture and selects all of it; a null picture is ignored.
    void SetImage(const QImage& image);
    const QImage& Image() const { return m_image; }

    int MinCroppedPixelLength() const { return m_minLength; }
    void SetMinCroppedPixelLength(int length);
    QColor Background() const { return m_background; }
    void SetBackground(const QColor& color);
    QColor Mask() const { return m_mask; }
    void SetMask(const QColor& color);

    // The selection in the picture's pixels.
    QRectF CroppedRegion() const { return m_region; }
    // Selects `region`, moved and sized into the picture as needed.
    void SetCroppedRegion(const QRectF& region);

    // Where the picture and the selection are drawn, in this widget's coordinates.
    QRectF ImageArea() const;
    QRectF SelectionArea() const;

signals:
    void CroppedRegionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Which edges a drag moves; all four for a move of the whole selection.
    enum Edge { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, Move = 15 };
    int EdgesAt(QPointF point) const;
    void UpdateCursor(int edges);
    QSizeF MinimumSize() const;
    QRectF Clamped(QRectF region) const;
    // The selection's start with the dragged edges moved by `delta` picture pixels.
    QRectF Dragged(QPointF delta) const;
    void SetRegion(const QRectF& region);

    QImage m_image;
    QRectF m_region;
    int m_minLength = 40;
    QColor m_background = Qt::transparent;
    QColor m_mask = QColor(0, 0, 0, 179);
    int m_dragEdges = None;
    QPointF m_dragStart;
    QRectF m_regionAtStart;
};

}  // namespace Lexiwand::Components
