#pragma once
// The one top-level window of the overlay: frameless, translucent, above every other window and
// never taking the focus by itself. It bypasses the window manager (override-redirect), so a
// focused full-screen game cannot be stacked above it, and is raised at every show. It covers
// exactly one monitor and hosts the overlay view. Created once; sessions only move, show and hide
// it; a close request closes the overlay's session instead. UI thread only.

#include "Lookups/ViewModels/IOverlayHost.h"
#include "Lookups/ViewModels/OverlayViewModel.h"

#include <QWidget>

namespace Lexiwand::Lookups::Views {
class OverlayView;
}

namespace Lexiwand::Lookups::Windows {

class OverlayWindow : public QWidget, public ViewModels::IOverlayHost {
    Q_OBJECT
public:
    explicit OverlayWindow(ViewModels::OverlayViewModel::Services services);
    ~OverlayWindow() override;

    Views::OverlayView& View() { return *m_view; }
    ViewModels::OverlayViewModel& VM();

    bool IsVisible() const override;
    double DpiScale() const override;
    bool IsMonitorChanged(const QRect& monitorRect) const override;
    void MoveToMonitorToRect(const QRect& monitorRect) override;
    void ShowWindow(std::function<void()> afterFirstFrame) override;
    void HideWindow() override;
    void AfterNextFrame(std::function<void()> action) override;
    void HideForCapture() override;
    void SetNoActivate(bool noActivate) override;
    void FocusOverlay() override;
    void SetBackgroundImage(const cv::Mat& image) override;
    void SetDarkTheme(bool dark) override;
    void ToggleTint(bool show, bool animate) override;
    bool IsTintShown() const override;
    void ShowFailurePanel(const QString& title, const QString& text, std::function<void()> onClosed) override;
    void CloseFailurePanel() override;
    void CopySelection() override;

    // Ahead of the first session, while hidden: moves to the monitor, creates the X window and
    // sizes and touches its backing store, which the first show would otherwise do while the user
    // waits. Nothing reaches the screen. UI thread.
    void PrepareFirstShow(const QRect& monitorRect);

    bool IsDarkTheme() const { return m_dark; }
    // The monitor rectangle (physical pixels) the window was last moved to.
    const QRect& AppliedMonitorRect() const { return m_appliedRect; }

signals:
    void Hidden();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Views::OverlayView* m_view = nullptr;
    QRect m_appliedRect;
    bool m_dark = false;
    bool m_themeApplied = false;
};

}  // namespace Lexiwand::Lookups::Windows
