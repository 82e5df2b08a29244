#include "Lookups/Windows/OverlayWindow.h"

#include "Components/ThemeColors.h"
#include "Helpers/System/GlobalCursorHelper.h"
#include "Helpers/System/ProcessBoostHelper.h"
#include "Lookups/Views/OverlayView.h"
#include "Platform/Tasks.h"
#include "Utils/CrashReporting/CrashReports.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QPainter>
#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>
#include <cmath>

#include "Lookups/Views/OverlaySelectionCopier.h"
#include "Services/MediaPlayerService.h"

#include <X11/Xlib.h>  // last: its macros clash with Qt's names

namespace Lexiwand::Lookups::Windows {

OverlayWindow::OverlayWindow(ViewModels::OverlayViewModel::Services services)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowDoesNotAcceptFocus | Qt::Tool) {
    setWindowTitle(QString::fromLatin1(ViewModels::OverlayViewModel::kOverlayTitle));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_view = new Views::OverlayView(*this, std::move(services), this);
}

OverlayWindow::~OverlayWindow() = default;

ViewModels::OverlayViewModel& OverlayWindow::VM() {
    return m_view->VM();
}

bool OverlayWindow::IsVisible() const {
    return isVisible();
}

double OverlayWindow::DpiScale() const {
    const double ratio = devicePixelRatioF();
    return ratio > 0 ? ratio : 1.0;
}

bool OverlayWindow::IsMonitorChanged(const QRect& monitorRect) const {
    // Compared in physical pixels: logical geometry rounds at fractional scales.
    return m_appliedRect != monitorRect;
}

void OverlayWindow::MoveToMonitorToRect(const QRect& monitorRect) {
    try {
        hide();
        // A screen's logical origin is its physical one; only its size is divided by the scale.
        QScreen* target = nullptr;
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->geometry().topLeft() == monitorRect.topLeft()) target = screen;
        if (!target) target = QGuiApplication::screenAt(monitorRect.center());
        const double ratio = target ? target->devicePixelRatio() : DpiScale();
        if (target) setScreen(target);
        setGeometry(QRect(monitorRect.topLeft(), QSize(int(std::ceil(monitorRect.width() / ratio)),
                                                       int(std::ceil(monitorRect.height() / ratio)))));
        m_appliedRect = monitorRect;
    } catch (...) {
        Utils::CrashReporting::CrashReports::CaptureException(std::current_exception(),
                                                              [](Utils::CrashReporting::CrashScope& scope) {
                                                                  scope.SetTag(QStringLiteral("Context"),
                                                                               QStringLiteral("OverlayMonitorMove"));
                                                              });
    }
}

void OverlayWindow::PrepareFirstShow(const QRect& monitorRect) {
    if (isVisible()) return;
    if (IsMonitorChanged(monitorRect)) MoveToMonitorToRect(monitorRect);
    ensurePolished();
    winId();
    QBackingStore* store = backingStore();
    if (!store) return;
    // The size the first paint asks for: it then reuses this buffer instead of making one.
    store->resize(size());
    const QRegion all(rect());
    store->beginPaint(all);
    if (QPaintDevice* device = store->paintDevice()) {
        QPainter painter(device);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
    }
    store->endPaint();
}

void OverlayWindow::ShowWindow(std::function<void()> afterFirstFrame) {
    if (afterFirstFrame) m_view->AfterNextPaint(std::move(afterFirstFrame));
    show();
    raise();
}

void OverlayWindow::HideWindow() {
    Services::MediaPlayerService::Instance().StopMedia();
    VM().StopInputListening();
    Helpers::System::GlobalCursorHelper::ForceRestore();
    hide();
    Helpers::System::ProcessBoostHelper::Restore();
    emit Hidden();
}

void OverlayWindow::AfterNextFrame(std::function<void()> action) {
    m_view->AfterNextPaint(std::move(action));
}

void OverlayWindow::HideForCapture() {
    if (!isVisible()) return;
    hide();
    // The round trip returns once the server has unmapped the window (Qt's requests go out first).
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        if (Display* display = x11->display()) XSync(display, False);
}

void OverlayWindow::SetNoActivate(bool noActivate) {
    if (windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus) == noActivate) return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, noActivate);  // hides a shown window
    if (shown) {
        show();
        raise();
    }
}

void OverlayWindow::FocusOverlay() {
    // The window refuses focus on its own; taking it is an explicit act.
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
    show();
    raise();
    activateWindow();
}

void OverlayWindow::SetBackgroundImage(const cv::Mat& image) {
    if (image.empty() || image.type() != CV_8UC4) {
        m_view->SetBackgroundImage({});
        return;
    }
    // 8-bit B,G,R,A in memory with alpha 255 (as captures are) is Qt's RGB32 on little-endian
    // machines, which paints onto the window's buffer without a conversion. The picture shares the
    // frame's pixels, which nobody writes after the capture, and holds them until Qt drops it: no
    // copy of the whole monitor per session.
    auto* held = new cv::Mat(image);
    QImage picture(held->data, held->cols, held->rows, int(held->step), QImage::Format_RGB32,
                   [](void* mat) { delete static_cast<cv::Mat*>(mat); }, held);
    m_view->SetBackgroundImage(picture);
}

void OverlayWindow::SetDarkTheme(bool dark) {
    // Cards take the theme of the screen under them; their controls and article pages follow the palette.
    if (m_themeApplied && m_dark == dark) return;
    m_dark = dark;
    m_themeApplied = true;
    setPalette(Components::ThemeColors::CardPalette(dark));
    // Style sheets resolve palette(...) when polished: polish again those that use it.
    for (QWidget* child : findChildren<QWidget*>())
        if (child->styleSheet().contains(QStringLiteral("palette("))) child->setStyleSheet(child->styleSheet());
}

void OverlayWindow::ToggleTint(bool show, bool animate) {
    m_view->ToggleTint(show, animate);
}

bool OverlayWindow::IsTintShown() const {
    return m_view->IsTintVisible();
}

void OverlayWindow::CloseFailurePanel() {
    m_view->CloseFailurePanel();
}

void OverlayWindow::CopySelection() {
    Views::OverlaySelectionCopier::CopySelection(m_view);
}

void OverlayWindow::ShowFailurePanel(const QString& title, const QString& text, std::function<void()> onClosed) {
    m_view->ShowFailurePanel(title, text, std::move(onClosed));
}

void OverlayWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    Platform::FireAndForget(VM().CloseAsync(), QStringLiteral("OverlayCloseRequest"));
}

void OverlayWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
}

}  // namespace Lexiwand::Lookups::Windows
