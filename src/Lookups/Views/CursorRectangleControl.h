#pragma once
// The visual of one word outline: a small child widget of the overlay, masked to the rotated
// rectangle, that paints the hover, selection, active and visited states with short fades and
// reports clicks. Pooled by the overlay view: rebound to another rectangle instead of recreated.
// UI thread only.

#include "Lookups/Models/CursorRectangle.h"

#include <QImage>
#include <QMetaObject>
#include <QMutex>
#include <QPolygonF>
#include <QVariantAnimation>
#include <QWidget>

#include <atomic>
#include <memory>

namespace Lexiwand::Lookups::Views {

class CursorRectangleControl : public QWidget {
    Q_OBJECT
public:
    explicit CursorRectangleControl(QWidget* parent);

    // Shows the control for `rectangle` at full opacity, its visuals as the rectangle's state says,
    // without animation.
    void Rebind(const Models::CursorRectangle::Ptr& rectangle);
    // Forgets the rectangle and hides the control.
    void Release();
    // Shown controls take clicks; hidden ones let them through.
    void SetShown(bool show, bool animate);
    // The tint-coupled highlight (the outline's fill).
    void SetHighlightOpacity(double opacity, bool animate, int durationMs = 250);

    const Models::CursorRectangle::Ptr& Rectangle() const { return m_rectangle; }
    double ActiveOpacity() const { return m_active; }
    double VisitedOpacity() const { return m_visited; }
    double Opacity() const { return m_opacity; }
    // The rotated outline in the parent's coordinates.
    static QPolygonF Outline(const Models::CursorRectangle& rectangle, double margin = 0);
    // Blocks until the looks being drawn off the UI thread are done (before the application
    // object goes away, and in tests).
    static void WaitForDrawnLooks();

signals:
    void Clicked(Lexiwand::Lookups::Views::CursorRectangleControl* control);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The looks the outline can take, each drawn at full opacity and blended at its own.
    enum Layer { Base, Visited, Active, Hovered, Selected, LayerCount };
    static constexpr double kMaskMargin = 2;  // half the 4-px band the looks are stroked in
    void OnPropertyChanged(const QString& name);
    void Fade(QVariantAnimation& animation, double& value, double target, int durationMs);
    const QImage& LayerImage(Layer layer);
    static QImage DrawLayer(Layer layer, const QPolygonF& outline, QSize pixels, qreal ratio);
    // Looks drawn on a pool thread after a rebind, taken by the first paint that finds them ready.
    struct Prepared {
        QMutex Mutex;
        QImage Layers[LayerCount];
        std::atomic<bool> Wanted{true};  // false once the outline is hidden or released
    };
    void DropPrepared();
    std::shared_ptr<Prepared> m_prepared;

    Models::CursorRectangle::Ptr m_rectangle;
    QMetaObject::Connection m_connection;
    QPolygonF m_outline;
    // Stroking a wide antialiased pen costs the raster engine far more than blending an image, and
    // the fades repaint every frame: each look is drawn once per outline and then only blended.
    // The looks a new outline shows first are drawn off this thread while the card is built.
    QImage m_layers[LayerCount];
    double m_opacity = 1, m_highlight = 1, m_active = 0, m_visited = 0;
    QVariantAnimation m_opacityFade, m_highlightFade, m_activeFade, m_visitedFade;
};

// WinUI's exponential ease-out with exponent 4.
double ExponentialEaseOut(double progress);

}  // namespace Lexiwand::Lookups::Views
