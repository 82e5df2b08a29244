#pragma once
// The page of the overlay window: creates and owns the overlay's view model and shows its state on
// one canvas: the frozen screenshot (when no compositor blends the window), the tint (a dark veil
// with holes where the text lines are), a pooled outline control per word, the cards, the
// failure panels, and in translation mode a corner bar with the usage meter (when a gateway is
// configured) and the report of the screen's translations. UI thread only.

#include "Lookups/ViewModels/OverlayViewModel.h"

#include <QImage>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include <QFrame>
#include <QLabel>


namespace Lexiwand::Lookups::Views {

class CursorRectangleControl;
class TranslationRectangleControl;

class OverlayView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPoolLimit = 1024;
    static constexpr double kTintOpacity = 0.3;

    OverlayView(ViewModels::IOverlayHost& host, ViewModels::OverlayViewModel::Services services, QWidget* parent);
    ~OverlayView() override;

    ViewModels::OverlayViewModel& VM() { return *m_viewModel; }

    void ToggleTint(bool show, bool animate);
    void FadeAllCursorHighlights(bool show, bool animate, int durationMs);
    void SetBackgroundImage(const QImage& image);
    void ShowFailurePanel(const QString& title, const QString& text, std::function<void()> onClosed);
    // Removes the panel without running its onClosed.
    void CloseFailurePanel();
    // Runs once after the next paint.
    void AfterNextPaint(std::function<void()> action);

    double TintOpacity() const { return m_tintOpacity; }
    bool IsTintVisible() const { return m_tintVisible; }
    // The part of the view the tint darkens, as painted now: the whole view but the text lines
    // (rounded, 8 units around each) or, in translation mode, the boxes.
    QPainterPath TintPath() const;
    // The controls showing outlines now, and the released ones waiting for reuse.
    std::vector<CursorRectangleControl*> BoundControls() const;
    size_t PooledControls() const { return m_pool.size(); }
    QWidget* FailurePanel() const;
    const std::vector<TranslationRectangleControl*>& TranslationControls() const { return m_boxControls; }
    // Word outlines take the pointer and the boxes hide (true), or the reverse; nothing while an
    // unpinned card is open.
    void UpdateInteractionStates(bool showRectangles);
    // The translator's banners: quota (title and message), error, and the refusal mark.
    QWidget* QuotaBanner() const { return m_quotaBanner; }
    QWidget* ErrorBanner() const { return m_errorBanner; }
    QWidget* ContentBlockedMark() const { return m_blockedMark; }
    // The translation mode's corner bar: the usage meter (null without a gateway) and the report
    // of all boxes' translations.
    QWidget* TranslationBar() const { return m_translationBar; }
    QWidget* UsageMeter() const { return m_usageMeter; }
    void ReportTranslations();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnRectanglesAdded(const std::vector<Models::CursorRectangle::Ptr>& added);
    void OnRectanglesRemoved(const std::vector<Models::CursorRectangle::Ptr>& removed);
    void OnRectanglesReset();
    void OnTipAdded(const ViewModels::WordTeachingTipPtr& tip);
    void OnTipRemoved(const ViewModels::WordTeachingTipPtr& tip);
    void OnTipsReset();
    void OnControlClicked(CursorRectangleControl* control);
    void ReleaseControl(CursorRectangleControl* control);
    void OnTranslationRectanglesAdded(const std::vector<ViewModels::TranslationRectangle::Ptr>& added);
    void OnTranslationRectanglesReset();
    void OnViewModelPropertyChanged(const QString& name);
    void PlaceBanners();
    QPainterPath BuildTintPath() const;
    void InvalidateTint();
    void KeepOverlaysOnTop();

    std::unique_ptr<ViewModels::OverlayViewModel> m_viewModel;
    QImage m_background;
    double m_tintOpacity = 0;
    bool m_tintVisible = false;
    QVariantAnimation m_tintFade;
    std::vector<CursorRectangleControl*> m_controls;  // every control made, bound or pooled
    std::vector<CursorRectangleControl*> m_pool;
    std::vector<ViewModels::WordTeachingTipPtr> m_shownTips;
    QFrame* m_failurePanel = nullptr;
    std::vector<TranslationRectangleControl*> m_boxControls;
    QFrame* m_quotaBanner = nullptr;
    QLabel* m_quotaTitle = nullptr;
    QLabel* m_quotaMessage = nullptr;
    QFrame* m_errorBanner = nullptr;
    QLabel* m_errorMessage = nullptr;
    QLabel* m_blockedMark = nullptr;
    QFrame* m_translationBar = nullptr;
    QWidget* m_usageMeter = nullptr;
    std::vector<std::function<void()>> m_afterPaint;
    mutable std::optional<QPainterPath> m_tintPath;
    mutable QSize m_tintPathSize;
};

}  // namespace Lexiwand::Lookups::Views
