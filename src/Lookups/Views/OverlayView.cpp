/*
 * Paints the overlay's background image and tint, and keeps its child widgets in step with an
 * OverlayViewModel. Signals of the view model add and reset word outlines, translation boxes and
 * cards; a change to outlines or boxes drops the cached tint path, and the next paint that shows
 * the tint cuts new holes. Clicks go back to the view model as detached tasks. Outline controls
 * are reused through a pool, whereas cards are borrowed and have to be unparented before the view
 * deletes its children. New children land on top of their siblings, so the methods that add some
 * raise the cards again afterwards.
 */
#include "Lookups/Views/OverlayView.h"

#include "Components/AiReportDialog.h"
#include "Components/ProUsageButton.h"
#include "Lookups/Views/CursorRectangleControl.h"
#include "Lookups/Views/TranslationRectangleControl.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"
#include "Platform/Tasks.h"
#include "Platform/LookupTrace.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <cmath>

namespace Lexiwand::Lookups::Views {

using Models::CursorRectangle;
using ViewModels::OverlayViewModel;

OverlayView::OverlayView(ViewModels::IOverlayHost& host, OverlayViewModel::Services services, QWidget* parent)
    : QWidget(parent), m_viewModel(std::make_unique<OverlayViewModel>(host, std::move(services))) {
    setAttribute(Qt::WA_TranslucentBackground);
    QEasingCurve curve;
    curve.setCustomType(ExponentialEaseOut);
    m_tintFade.setEasingCurve(curve);
    connect(&m_tintFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_tintOpacity = v.toDouble();
        update();
    });
    OverlayViewModel* vm = m_viewModel.get();
    connect(vm, &OverlayViewModel::RectanglesAdded, this, &OverlayView::OnRectanglesAdded);
    connect(vm, &OverlayViewModel::RectanglesRemoved, this, &OverlayView::OnRectanglesRemoved);
    connect(vm, &OverlayViewModel::RectanglesReset, this, &OverlayView::OnRectanglesReset);
    connect(vm, &OverlayViewModel::TipAdded, this, &OverlayView::OnTipAdded);
    connect(vm, &OverlayViewModel::TipRemoved, this, &OverlayView::OnTipRemoved);
    connect(vm, &OverlayViewModel::TipsReset, this, &OverlayView::OnTipsReset);
    connect(vm, &OverlayViewModel::TranslationRectanglesAdded, this, &OverlayView::OnTranslationRectanglesAdded);
    connect(vm, &OverlayViewModel::TranslationRectanglesReset, this, &OverlayView::OnTranslationRectanglesReset);
    connect(vm, &OverlayViewModel::InteractionStateRequested, this, &OverlayView::UpdateInteractionStates);
    connect(vm, &Platform::ObservableObject::PropertyChanged, this, &OverlayView::OnViewModelPropertyChanged);

    // The background rule is bound to the object name, so the labels inside do not inherit the
    // frame's box.
    const auto banner = [this](const QString& name, const QString& style) {
        auto* frame = new QFrame(this);
        frame->setObjectName(name);
        frame->setStyleSheet(QStringLiteral("#%1 { %2 border-radius: 6px; } QLabel { color: black; }").arg(name, style));
        // A layout constructed with a widget installs itself there, which is why the label helper
        // below can fetch it through frame->layout().
        new QVBoxLayout(frame);
        frame->hide();
        return frame;
    };
    const auto label = [](QFrame* frame) {
        auto* text = new QLabel(frame);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        frame->layout()->addWidget(text);
        return text;
    };
    m_quotaBanner = banner(QStringLiteral("TranslatorQuotaBanner"), QStringLiteral("background: #fff4ce;"));
    m_quotaTitle = label(m_quotaBanner);
    QFont bold = m_quotaTitle->font();
    bold.setBold(true);
    m_quotaTitle->setFont(bold);
    m_quotaMessage = label(m_quotaBanner);
    m_errorBanner = banner(QStringLiteral("TranslatorErrorBanner"), QStringLiteral("background: #fde7e9;"));
    m_blockedMark = label(m_errorBanner);
    m_blockedMark->setObjectName(QStringLiteral("TranslatorContentBlocked"));
    m_blockedMark->setText(QStringLiteral("⚠"));
    m_errorMessage = label(m_errorBanner);

    m_translationBar = new QFrame(this);
    m_translationBar->setObjectName(QStringLiteral("TranslationBar"));
    m_translationBar->setStyleSheet(QStringLiteral("#TranslationBar { background: palette(window); border-radius: 6px; }"));
    auto* barLayout = new QHBoxLayout(m_translationBar);
    barLayout->setContentsMargins(4, 2, 4, 2);
    auto* report = new QToolButton(m_translationBar);
    report->setObjectName(QStringLiteral("ReportTranslationsButton"));
    report->setAutoRaise(true);
    report->setText(QStringLiteral("⚠"));
    report->setToolTip(Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("TranslationRectangleControl_ReportAI")));
    connect(report, &QToolButton::clicked, this, &OverlayView::ReportTranslations);
    barLayout->addWidget(report);
    m_translationBar->hide();
    // An empty name means that everything may have changed. This reads the state the view model
    // already has, which no signal will report again.
    OnViewModelPropertyChanged({});
}

void OverlayView::ReportTranslations() {
    const auto [sources, settings] = m_viewModel->TranslationReport();
    const QString details = Components::AiReportDialog::FormatLookupInfo({std::nullopt, std::nullopt, sources, settings, std::nullopt});
    Platform::FireAndForget(Components::AiReportDialog::ShowOnOverlay(details), QStringLiteral("OverlayView.ReportTranslations"));
}

OverlayView::~OverlayView() {
    // Cards own their widgets: hand them back before the children are deleted.
    OnTipsReset();
}

void OverlayView::ToggleTint(bool show, bool animate) {
    // Comes before the early returns below, so the highlights follow the call even when the tint
    // has nothing to do.
    FadeAllCursorHighlights(show, animate, 250);
    const double target = show ? kTintOpacity : 0.0;
    if (show && m_tintVisible && std::abs(m_tintOpacity - target) < 0.01) return;
    if (!show && (!m_tintVisible || m_tintOpacity < 0.01)) return;
    m_tintFade.stop();
    // Also removes the finished handler of an earlier fade-out, which would otherwise switch the
    // tint off at the end of a fade-in. The valueChanged connection is lost with it and is made
    // again next.
    m_tintFade.disconnect(this, nullptr);
    connect(&m_tintFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_tintOpacity = v.toDouble();
        update();
    });
    if (animate) {
        // Set for a fade-out too: paintEvent skips the tint while this is false, so it may be
        // cleared only when the fade has finished.
        m_tintVisible = true;
        // Starting from the current opacity lets a fade turn round halfway without a jump: hidden
        // again at 0.3, it runs from 0.3 down to 0.
        m_tintFade.setStartValue(m_tintOpacity);
        m_tintFade.setEndValue(target);
        m_tintFade.setDuration(250);
        if (!show)
            connect(&m_tintFade, &QVariantAnimation::finished, this, [this] {
                m_tintVisible = false;
                update();
            });
        m_tintFade.start();
    } else {
        m_tintOpacity = target;
        m_tintVisible = show;
        update();
    }
}

// Highlights come back at once and fade only on the way out, whatever the caller asks for when
// showing.
void OverlayView::FadeAllCursorHighlights(bool show, bool animate, int durationMs) {
    for (CursorRectangleControl* control : BoundControls())
        control->SetHighlightOpacity(show ? 1.0 : 0.0, animate && !show, durationMs);
}

void OverlayView::SetBackgroundImage(const QImage& image) {
    m_background = image;
    update();
}

void OverlayView::AfterNextPaint(std::function<void()> action) {
    m_afterPaint.push_back(std::move(action));
    // Any paint of the view will do: a pixel asks for one without repainting the monitor, and
    // joins whatever else is waiting to be painted. Should an opaque panel cover that pixel, the
    // view is repainted whole a moment later instead.
    update(QRect(0, 0, 1, 1));
    // If the paint has come by then, the list is empty and nothing happens. With this as the
    // context object, the timer does not fire after the view is gone.
    QTimer::singleShot(50, this, [this] {
        if (!m_afterPaint.empty()) update();
    });
}

QPainterPath OverlayView::TintPath() const {
    // Subtracting hundreds of rounded lines from the screen costs milliseconds: the path is made
    // again only when the outlines, the boxes or the size changed.
    if (!m_tintPath || m_tintPathSize != size()) {
        m_tintPath = BuildTintPath();
        // A resize is noticed by this comparison. Changes to outlines or boxes are not, and have
        // to be announced through InvalidateTint.
        m_tintPathSize = size();
    }
    return *m_tintPath;
}

QPainterPath OverlayView::BuildTintPath() const {
    QPainterPath full;
    full.addRect(rect());
    QPainterPath holes;
    // Neighbouring holes may overlap. With the default odd-even rule the shared area would count
    // as outside and be tinted again; winding fill makes it part of the hole.
    holes.setFillRule(Qt::WindingFill);
    const auto& boxes = m_viewModel->TranslationRectangles();
    const auto& rectangles = m_viewModel->CursorRectangles();
    if (!boxes.empty()) {
        // Translation mode: the boxes stand out, not the lines under them.
        for (const auto& box : boxes) holes.addRoundedRect(QRectF(box->X(), box->Y(), box->Width(), box->Height()), 8, 8);
    } else if (!rectangles.empty()) {
        const double scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
        // The holes follow whole recognised lines, not single outlines, so one rectangle is enough
        // to reach the complete recognition result.
        for (const auto& paragraph : rectangles.front()->OcrResult().Paragraphs()) {
            for (const auto& line : paragraph.Lines()) {
                const cv::RotatedRect& box = line.RotatedRect();
                // Recognition works in device pixels, painting in logical ones. At a scale of 1.5,
                // a line of 300 by 30 becomes 200 by 20, and the extra 16 leaves a margin of 8 on
                // each side: 216 by 36.
                const double w = box.size.width / scale + 16, h = box.size.height / scale + 16;
                QPainterPath hole;
                hole.addRoundedRect(QRectF(-w / 2, -h / 2, w, h), 8, 8);
                QTransform transform;
                // QTransform applies the later call first: the hole, built around the origin, is
                // turned about its own centre and then moved into place. The other order would
                // swing it around the corner of the view.
                transform.translate(box.center.x / scale, box.center.y / scale);
                transform.rotate(box.angle);
                holes.addPath(transform.map(hole));
            }
        }
    } else {
        // With neither boxes nor outlines there is nothing to spare, and the whole view is tinted.
        return full;
    }
    return full.subtracted(holes.simplified());
}

void OverlayView::InvalidateTint() {
    // Dropped even while the tint is hidden, so that the next time it shows it does not use holes
    // of an earlier lookup.
    m_tintPath.reset();
    // A hidden tint changes nothing on screen: repainting the whole monitor for it would put a
    // full-screen paint in the way of the card after every lookup.
    if (m_tintVisible && m_tintOpacity > 0) update();
}

void OverlayView::paintEvent(QPaintEvent* event) {
    // Updates asked for while the window was still being mapped come back as posted "update
    // later" events after the first paint, which already painted them: a second paint of the whole
    // monitor, while recognition runs, for nothing.
    if (event->rect() == rect() && event->region().rectCount() == 1) {
        QCoreApplication::removePostedEvents(this, QEvent::UpdateLater);
        if (QWidget* top = window(); top != this) QCoreApplication::removePostedEvents(top, QEvent::UpdateLater);
    }
    QPainter painter(this);
    if (!m_background.isNull()) painter.drawImage(rect(), m_background);
    if (m_tintVisible && m_tintOpacity > 0) {
        painter.setOpacity(m_tintOpacity);
        painter.fillPath(TintPath(), Qt::black);
    }
    if (!m_afterPaint.empty()) {
        // The list is emptied before the actions run, so an action may ask for another paint and
        // wait for that one. They are posted, not called, because they should not run inside the
        // paint; if the view is deleted first, they are dropped with its events.
        auto actions = std::move(m_afterPaint);
        m_afterPaint.clear();
        QMetaObject::invokeMethod(this, [actions] { for (const auto& action : actions) action(); }, Qt::QueuedConnection);
    }
    Platform::LookupTrace::StampAfterPaint();
}

void OverlayView::mousePressEvent(QMouseEvent* event) {
    // Accepted before the tests below, so a press that is ignored here does not travel on to a
    // parent widget.
    event->accept();
    // Alt and Ctrl hold the outline modes; a press a card, an outline or a panel let through (onto
    // a label, say) is not a press on empty space.
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) return;
    if (childAt(event->position().toPoint())) return;
    Platform::FireAndForget(m_viewModel->EmptySpacePressed(), QStringLiteral("OverlayPointerPressed"));
}

// m_controls also lists the pooled controls, which are told apart by having no rectangle. The
// result is a separate vector on purpose: ReleaseControl can erase from m_controls while a caller
// is still looping.
std::vector<CursorRectangleControl*> OverlayView::BoundControls() const {
    std::vector<CursorRectangleControl*> bound;
    for (CursorRectangleControl* control : m_controls)
        if (control->Rectangle()) bound.push_back(control);
    return bound;
}

void OverlayView::OnRectanglesAdded(const std::vector<CursorRectangle::Ptr>& added) {
    for (const auto& rectangle : added) {
        CursorRectangleControl* control = nullptr;
        if (!m_pool.empty()) {
            control = m_pool.back();
            m_pool.pop_back();
        } else {
            control = new CursorRectangleControl(this);
            connect(control, &CursorRectangleControl::Clicked, this, &OverlayView::OnControlClicked);
            m_controls.push_back(control);
        }
        control->Rebind(rectangle);
        control->raise();
    }
    // Cards stay above the outlines.
    for (const auto& tip : m_shownTips)
        if (QWidget* widget = tip->Widget()) widget->raise();
    if (m_failurePanel) m_failurePanel->raise();
    // Outside word mode the outlines have to exist without being seen, so they are switched off as
    // soon as they are bound.
    if (!m_viewModel->IsWordMode())
        for (CursorRectangleControl* control : BoundControls()) control->SetShown(false, false);
    InvalidateTint();
}

void OverlayView::ReleaseControl(CursorRectangleControl* control) {
    control->Release();
    // A pooled control stays in m_controls and is found there again once it is rebound. Beyond the
    // limit it leaves the list before it is deleted, so no stale pointer remains. deleteLater
    // allows for a release that happens while the control is still handling an event.
    if (m_pool.size() < kPoolLimit) {
        m_pool.push_back(control);
    } else {
        std::erase(m_controls, control);
        control->deleteLater();
    }
}

void OverlayView::OnRectanglesRemoved(const std::vector<CursorRectangle::Ptr>& removed) {
    for (CursorRectangleControl* control : BoundControls())
        if (std::find(removed.begin(), removed.end(), control->Rectangle()) != removed.end()) ReleaseControl(control);
    InvalidateTint();
}

void OverlayView::OnRectanglesReset() {
    for (CursorRectangleControl* control : BoundControls()) ReleaseControl(control);
    InvalidateTint();
}

void OverlayView::OnTipAdded(const ViewModels::WordTeachingTipPtr& tip) {
    // Recorded even without a widget, since UpdateInteractionStates asks the cards themselves
    // whether one is open.
    m_shownTips.push_back(tip);
    if (QWidget* widget = tip->Widget()) {
        // setParent hides the widget, so the show below is needed even if it was visible before.
        // The position is then relative to this view.
        widget->setParent(this);
        widget->move(tip->Position().toPoint());
        widget->show();
        widget->raise();
    }
}

void OverlayView::OnTipRemoved(const ViewModels::WordTeachingTipPtr& tip) {
    if (QWidget* widget = tip->Widget()) {
        widget->hide();
        // Gives the widget back to its card. If it kept this parent, the view would delete it
        // along with its other children. It is hidden first because a widget without a parent is a
        // window of its own.
        widget->setParent(nullptr);
    }
    std::erase(m_shownTips, tip);
}

void OverlayView::OnTipsReset() {
    // Loops over a copy, since OnTipRemoved erases from m_shownTips.
    for (const auto& tip : std::vector<ViewModels::WordTeachingTipPtr>(m_shownTips)) OnTipRemoved(tip);
}

void OverlayView::OnControlClicked(CursorRectangleControl* control) {
    const auto rectangle = control->Rectangle();
    // A control that has gone back to the pool has no rectangle, and a click on it is ignored.
    if (!rectangle) return;
    // Asks the keyboard for its present state; keyboardModifiers() would give the state as of the
    // last event received. With Ctrl held in word mode, the click toggles the selection and starts
    // nothing else.
    if (m_viewModel->IsWordMode() && (QApplication::queryKeyboardModifiers() & Qt::ControlModifier)) {
        rectangle->SetSelected(!rectangle->IsSelected());
        return;
    }
    Platform::FireAndForget(m_viewModel->RectangleClicked(rectangle), QStringLiteral("OverlayRectangleClicked"));
}

void OverlayView::OnTranslationRectanglesAdded(const std::vector<ViewModels::TranslationRectangle::Ptr>& added) {
    for (const auto& box : added) {
        auto* control = new TranslationRectangleControl(box, this);
        m_boxControls.push_back(control);
    }
    // The meter joins the bar on the first boxes: the gateway is set up after the overlay.
    if (!m_usageMeter && Utils::Gateway::GatewayAPIService::IsConfigured()) {
        m_usageMeter = new Components::ProUsageButton(m_translationBar);
        m_usageMeter->setObjectName(QStringLiteral("OverlayUsageMeter"));
        m_translationBar->layout()->addWidget(m_usageMeter);
    }
    m_translationBar->setVisible(!m_boxControls.empty());
    // Follows the meter, which makes the bar wider and moves its left edge.
    PlaceBanners();
    KeepOverlaysOnTop();
    InvalidateTint();
}

void OverlayView::OnTranslationRectanglesReset() {
    for (TranslationRectangleControl* control : m_boxControls) control->deleteLater();
    // deleteLater waits for the event loop, so hiding is what takes the boxes off the screen at
    // once.
    for (TranslationRectangleControl* control : m_boxControls) control->hide();
    m_boxControls.clear();
    m_translationBar->hide();
    InvalidateTint();
}

// The order of the calls is the stacking order: whatever is raised last lies on top, which puts
// the failure panel above the cards, the banners and the bar.
void OverlayView::KeepOverlaysOnTop() {
    for (const auto& tip : m_shownTips)
        if (QWidget* widget = tip->Widget()) widget->raise();
    m_quotaBanner->raise();
    m_errorBanner->raise();
    m_translationBar->raise();
    if (m_failurePanel) m_failurePanel->raise();
}

void OverlayView::UpdateInteractionStates(bool showRectangles) {
    const bool unpinnedCardOpen = std::any_of(m_shownTips.begin(), m_shownTips.end(), [](const auto& tip) {
        return tip->IsOpen() && !tip->IsPinned();
    });
    // While a card that is not pinned is open, outlines and boxes stay as they are. Pinned cards
    // do not hold up the switch.
    if (unpinnedCardOpen) return;
    for (CursorRectangleControl* control : BoundControls()) control->SetShown(showRectangles, true);
    // Boxes are the counterpart of outlines: showing one kind hides the other.
    for (TranslationRectangleControl* control : m_boxControls) control->SetShown(!showRectangles, true);
}

void OverlayView::OnViewModelPropertyChanged(const QString& name) {
    const bool all = name.isEmpty();
    OverlayViewModel& vm = *m_viewModel;
    if (all || name == QLatin1String("TranslatorQuotaTitle") || name == QLatin1String("TranslatorQuotaMessage")) {
        m_quotaTitle->setText(vm.TranslatorQuotaTitle());
        m_quotaMessage->setText(vm.TranslatorQuotaMessage());
        // Visibility depends on the message; a title alone does not bring up the banner.
        m_quotaBanner->setVisible(!vm.TranslatorQuotaMessage().isEmpty());
    }
    if (all || name == QLatin1String("TranslatorErrorMessage") || name == QLatin1String("IsTranslatorContentBlocked")) {
        m_errorMessage->setText(vm.TranslatorErrorMessage());
        m_blockedMark->setVisible(vm.IsTranslatorContentBlocked());
        m_errorBanner->setVisible(!vm.TranslatorErrorMessage().isEmpty());
    }
    // Placed after the texts are set, because the height of a banner depends on how its text
    // wraps.
    PlaceBanners();
}

// Stacks the visible banners from the top. With a first banner 60 high, the second starts at 16 +
// 60 + 8 = 84; if the first is hidden, the second moves up to 16.
void OverlayView::PlaceBanners() {
    int top = 16;
    for (QFrame* banner : {m_quotaBanner, m_errorBanner}) {
        // isHidden() looks at the banner's own flag, so the placement also works from the
        // constructor, when the view itself is not on screen yet.
        if (banner->isHidden()) continue;
        // The width stays between 240 and 520: a view 1920 wide gives 520, one of 500 gives 460,
        // and one of 200 still gives 240. It is fixed before adjustSize because wrapped labels
        // need a width to work out their height.
        banner->setFixedWidth(std::min(520, std::max(240, width() - 40)));
        banner->adjustSize();
        banner->move((width() - banner->width()) / 2, top);
        banner->raise();
        top += banner->height() + 8;
    }
    m_translationBar->adjustSize();
    m_translationBar->move(width() - m_translationBar->width() - 16, 16);
}

QWidget* OverlayView::FailurePanel() const {
    return m_failurePanel;
}

void OverlayView::CloseFailurePanel() {
    if (!m_failurePanel) return;
    m_failurePanel->hide();
    // The OK button lives inside this panel and calls this method from its own click, so deleting
    // at once would destroy the sender in the middle of its signal.
    m_failurePanel->deleteLater();
    m_failurePanel = nullptr;
}

void OverlayView::ShowFailurePanel(const QString& title, const QString& text, std::function<void()> onClosed) {
    // There is one panel at a time. A panel replaced in this way closes without its onClosed being
    // called, since that callback belongs to the OK button.
    CloseFailurePanel();
    m_failurePanel = new QFrame(this);
    m_failurePanel->setObjectName(QStringLiteral("OverlayFailurePanel"));
    m_failurePanel->setStyleSheet(QStringLiteral(
        "#OverlayFailurePanel { background: #202020; border: 1px solid #505050; border-radius: 8px; }"
        "QLabel { color: white; }"));
    auto* layout = new QVBoxLayout(m_failurePanel);
    // The reason may be a system or library message: shown as it is, never as markup.
    auto* heading = new QLabel(title, m_failurePanel);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    auto* body = new QLabel(text, m_failurePanel);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    const QString okText = Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("Overlay_FailurePanel_Close"));
    // A missing resource string would leave a button without a caption, hence the fixed fallback.
    auto* ok = new QPushButton(okText.isEmpty() ? QStringLiteral("OK") : okText, m_failurePanel);
    ok->setDefault(true);
    layout->addWidget(heading);
    layout->addWidget(body);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // As with the banners, the width comes before the size: a view 400 wide gives 360. The
    // centring below then uses the final width and height.
    m_failurePanel->setFixedWidth(std::min(480, std::max(240, width() - 40)));
    m_failurePanel->adjustSize();
    m_failurePanel->move((width() - m_failurePanel->width()) / 2, (height() - m_failurePanel->height()) / 2);
    m_failurePanel->show();
    m_failurePanel->raise();
    connect(ok, &QPushButton::clicked, this, [this, onClosed] {
        // Closing first clears m_failurePanel, so the callback may open a new panel without this
        // handler taking it down again.
        CloseFailurePanel();
        if (onClosed) onClosed();
    });
}

}  // namespace Lexiwand::Lookups::Views
