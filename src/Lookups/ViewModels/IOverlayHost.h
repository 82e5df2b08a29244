#pragma once
// What the overlay's state asks of its window and page: showing, hiding and moving the window,
// the frozen background, the tint and the failure panels. The overlay window implements it;
// tests give their own. UI thread only.

#include <QRect>
#include <QString>
#include <functional>
#include <opencv2/core/mat.hpp>

namespace Lexiwand::Lookups::ViewModels {

class IOverlayHost {
public:
    virtual ~IOverlayHost() = default;
    virtual bool IsVisible() const = 0;
    // Device pixels per view unit on the window's monitor (1.0 when unknown).
    virtual double DpiScale() const = 0;
    // Whether the window does not cover exactly this monitor (physical pixels) yet.
    virtual bool IsMonitorChanged(const QRect& monitorRect) const = 0;
    virtual void MoveToMonitorToRect(const QRect& monitorRect) = 0;
    // Shows the window without taking the focus; afterFirstFrame runs once after it painted.
    virtual void ShowWindow(std::function<void()> afterFirstFrame) = 0;
    virtual void HideWindow() = 0;
    // Runs the action once after the window's next painted frame.
    virtual void AfterNextFrame(std::function<void()> action) = 0;
    // Unmaps the window and returns once the X server has unmapped it, and nothing else: a capture
    // taken next sees what lies beneath the overlay (X has no way to leave a window out of a
    // screenshot). The session shows the window again with ShowWindow.
    virtual void HideForCapture() = 0;
    // Whether the window may take the keyboard focus; a session sets it before it shows the window
    // (focus is taken only through FocusOverlay).
    virtual void SetNoActivate(bool noActivate) = 0;
    // Takes the keyboard focus from the window below.
    virtual void FocusOverlay() = 0;
    // The captured frame drawn under the overlay's content (none clears it).
    virtual void SetBackgroundImage(const cv::Mat& image) = 0;
    virtual void SetDarkTheme(bool dark) = 0;
    virtual void ToggleTint(bool show, bool animate) = 0;
    // The tint is shown or fading (false once it is collapsed).
    virtual bool IsTintShown() const = 0;
    // A failure panel inside the overlay; onClosed runs once when the user dismisses it.
    virtual void ShowFailurePanel(const QString& title, const QString& text, std::function<void()> onClosed) = 0;
    // Removes the failure panel, if one is shown, without running its onClosed.
    virtual void CloseFailurePanel() = 0;
    // Overlay key 1: copies the text selected in the cards to the clipboard (nothing when none is).
    virtual void CopySelection() = 0;
};

}  // namespace Lexiwand::Lookups::ViewModels
