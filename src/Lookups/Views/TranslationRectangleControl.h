#pragma once
// Draws one translation box on the overlay: the translation fitted to the box by bisection on font
// size and line height, a skeleton of bars that pulses while the translation loads, fades in and
// out, zoom with the mouse wheel, the box's own notice bar, and a report entry in the text's menu.
// A child widget of the overlay's canvas, bound to its TranslationRectangle. UI thread only.

#include "Components/AiReportDialog.h"
#include "Lookups/ViewModels/TranslationRectangle.h"

#include <QAbstractAnimation>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>


class QFrame;
class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QTextDocument;
class QTextEdit;
class QVariantAnimation;

namespace Lexiwand::Lookups::Views {

class TranslationRectangleControl : public QWidget {
    Q_OBJECT
public:
    struct Fit {
        double FontSize = 0;
        double LineHeight = 0;
        double LineFactor = 0;  // the factor of the fit that was used (1.2, or 1.0 for small text)
    };
    struct SkeletonBar {
        QRectF Rect;
        double Radius = 0;
    };

    static constexpr int kFadeMs = 150;
    static constexpr int kPulseHalfMs = 700;
    static constexpr double kSkeletonOpacity = 0.25;

    // parent: the overlay's canvas, whose size is the window's for zoom and placement.
    TranslationRectangleControl(ViewModels::TranslationRectangle::Ptr viewModel, QWidget* parent);
    ~TranslationRectangleControl() override;

    const ViewModels::TranslationRectangle::Ptr& ViewModel() const { return m_viewModel; }
    double BoxZoom() const { return m_boxZoom; }
    double BoxWidth() const;
    double BoxHeight() const;
    bool IsVertical() const { return m_isVertical; }
    int PulseDelayMs() const { return m_pulseDelayMs; }
    const std::vector<SkeletonBar>& SkeletonBars() const { return m_bars; }
    // The last fit applied to the text; none before the first.
    const std::optional<Fit>& LastFit() const { return m_lastFit; }
    double BorderOpacity() const { return m_borderOpacity; }
    double TextOpacity() const { return m_textOpacity; }
    double SkeletonOpacity() const { return m_skeletonOpacity; }
    bool IsPulsing() const { return m_pulse != nullptr; }
    QTextEdit* TextBlock() const { return m_text; }
    QFrame* InfoBar() const { return m_infoBar; }
    // Closes the notice bar as its close button does.
    void CloseInfoBar();
    // The text's context menu: the standard text actions and the report entry, which opens the AI
    // report over the overlay. The caller owns the menu.
    QMenu* CreateTextMenu();
    // What a report of this box carries: no title and no word, the source paragraph as the context,
    // "engine=N; translateTo=TAG" as the settings, and the translation.
    Components::AiReportDialog::LookupInfo ReportInfo() const;
    // Zooms as the mouse wheel does by `delta` (120 per notch).
    void ZoomBy(int delta);
    // Shown boxes take the pointer; hidden ones (while Alt shows the word outlines) let it through.
    void SetShown(bool show, bool animate);
    double ShownOpacity() const { return m_shownOpacity; }

    // left/right = (width − 40) / 10 within 2..8; top/bottom = (height − 40) / 10 within 0..8.
    static QMarginsF ComputePadding(double width, double height);
    // The largest font, then the tallest lines, with which `text` fits w × h.
    static Fit FitText(const QString& text, const QFont& font, Qt::LayoutDirection direction, double w, double h);
    // Height and width `text` takes at this font size and line height, width w, unlimited height.
    static QSizeF Measure(QTextDocument& document, double fontSize, double lineHeight, double w);
    // The detached document FitText measures with.
    static void PrepareMeasuringDocument(QTextDocument& document, const QString& text, const QFont& font,
                                         Qt::LayoutDirection direction, const QMarginsF& padding);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void OnPropertyChanged(const QString& name);
    void ApplyTranslation();
    void ApplyColors();
    void ApplyStatus();
    void ApplyVisibility();
    void AdjustTextSize();
    void ApplyZoom();
    // Boxes stack in the order they were made, zoomed ones over the others.
    void ApplyStacking();
    bool StacksAbove(const TranslationRectangleControl& other) const;
    void BuildSkeleton();
    void UpdateVisualState();
    void StartPulse();
    void StopPulse();
    // Animates `value` to target after delayMs over durationMs (cubic ease-out in, ease-in out),
    // stopping `previous`; sets it at once when it is within 0.01. Returns the running fade.
    QAbstractAnimation* FadeTo(double& value, QAbstractAnimation* previous, double target, int durationMs, int delayMs);
    void SetOpacities();
    Qt::Alignment LastBarAlignment() const;

    ViewModels::TranslationRectangle::Ptr m_viewModel;
    QMetaObject::Connection m_connection;
    QTextEdit* m_text = nullptr;
    QGraphicsOpacityEffect* m_textEffect = nullptr;
    QFrame* m_infoBar = nullptr;
    QLabel* m_infoText = nullptr;
    double m_boxZoom = 1;
    uint64_t m_order = 0;  // creation order among the boxes
    bool m_stackedZoomed = false;
    bool m_isVertical = false;
    int m_pulseDelayMs = 250;
    std::vector<SkeletonBar> m_bars;
    std::optional<Fit> m_lastFit;
    double m_borderOpacity = 0;
    double m_textOpacity = 0;
    double m_skeletonOpacity = kSkeletonOpacity;
    double m_shownOpacity = 1;
    QPointer<QAbstractAnimation> m_borderFade;
    QPointer<QAbstractAnimation> m_textFade;
    QPointer<QAbstractAnimation> m_pulse;
    QPointer<QAbstractAnimation> m_shownFade;
};

}  // namespace Lexiwand::Lookups::Views
