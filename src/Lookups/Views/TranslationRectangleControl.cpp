/*
 * Shows one translated paragraph as a box lying over its source text: a coloured background,
 * pulsing skeleton bars while the translation loads, then the text in the largest type that fits,
 * with a status strip at the bottom when needed. Changes in the view model come in through
 * OnPropertyChanged, which passes them to the Apply methods and to UpdateVisualState. Text is
 * measured in a separate document and the resulting size is then set on the visible one. The wheel
 * changes a zoom factor, and ApplyZoom derives position, stacking and text size from it. Several
 * opacity factors are multiplied together, so hiding the box, fading it in and fading its text can
 * overlap.
 */
#include "Lookups/Views/TranslationRectangleControl.h"

#include "Lookups/Views/BindingTable.h"
#include "Lookups/Views/CursorRectangleControl.h"
#include "Platform/AppHandles.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPauseAnimation>
#include <QSequentialAnimationGroup>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace Lexiwand::Lookups::Views {

namespace {

// Object name that marks the report entry, so that CreateTextMenu can tell whether a menu already
// has one.
constexpr auto kReportTag = "ReportAI";

// The text widget: plain, frameless, no scroll bars, its menu the control's.
class TranslationTextEdit : public QTextEdit {
public:
    TranslationTextEdit(TranslationRectangleControl* owner) : QTextEdit(owner), m_owner(owner) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        // popup() returns at once, so the menu must outlive this call; it deletes itself on
        // closing because nobody else keeps the pointer.
        QMenu* menu = m_owner->CreateTextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
    // The wheel zooms the box, never scrolls the text.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

private:
    TranslationRectangleControl* m_owner;
};

// The whole pixels that cover a box in view units: a box rounded inwards would leave a sliver of
// the source text showing at its edges.
QRect Covering(double x, double y, double w, double h) {
    constexpr double kSlack = 1e-6;  // products like 70 × 1.4 must not grow a pixel
    // toAlignedRect rounds left and top down, right and bottom up: x 10.2 with width 20.5 ends at
    // 30.7 and covers pixels 10 to 31, 21 wide. The slack pulls both edges in slightly, so an end
    // at 98.0000000001 stays at 98 instead of taking pixel 99.
    return QRectF(x + kSlack, y + kSlack, w - 2 * kSlack, h - 2 * kSlack).toAlignedRect();
}

// Example: 16 view units are 12 points.
double PointSize(double pixels) {
    // Sizes are in view units (1/96 inch); fonts take points.
    return pixels * 72.0 / 96.0;
}

// Sets a fixed line height, in view units, on all paragraphs. Merging changes this one property
// and keeps the others, such as the alignment from SetAlignment.
void SetLineHeight(QTextDocument& document, double lineHeight) {
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(format);
}

// QTextEdit::setAlignment aligns only the cursor's paragraph: a translation of several paragraphs
// is aligned block by block.
void SetAlignment(QTextDocument& document, Qt::Alignment alignment) {
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    cursor.mergeBlockFormat(format);
}

// Makes the root frame's margins the only padding. The document margin has to be cleared first,
// because setting it also writes the root frame's margins and would undo the four values below.
void SetPadding(QTextDocument& document, const QMarginsF& padding) {
    document.setDocumentMargin(0);
    QTextFrameFormat frame = document.rootFrame()->frameFormat();
    frame.setLeftMargin(padding.left());
    frame.setRightMargin(padding.right());
    frame.setTopMargin(padding.top());
    frame.setBottomMargin(padding.bottom());
    document.rootFrame()->setFrameFormat(frame);
}

}  // namespace

TranslationRectangleControl::TranslationRectangleControl(ViewModels::TranslationRectangle::Ptr viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)) {
    static uint64_t created = 0;  // UI thread only
    // Creation number, later boxes getting higher ones. StacksAbove uses it to find a box's place
    // again after a zoom.
    m_order = ++created;
    setAttribute(Qt::WA_TranslucentBackground);
    m_isVertical = m_viewModel->IsVerticalSource();
    // Boxes further down start later, which makes the skeletons appear as a wave: a relative top
    // of 0.5 gives 250 + 140 = 390 ms.
    m_pulseDelayMs = 250 + static_cast<int>(std::lround(280 * m_viewModel->RelativeTop()));

    m_text = new TranslationTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    m_text->setFrameStyle(QFrame::NoFrame);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setLineWrapMode(QTextEdit::WidgetWidth);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The text widget stays see-through, since the box colour behind it is painted by this
    // control's paintEvent.
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_text->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Set before the first ApplyTranslation, because the fitting measures with the text widget's
    // layout direction.
    if (IsRightToLeftLanguage(m_viewModel->TranslationLanguageTag())) m_text->setLayoutDirection(Qt::RightToLeft);
    // The text is a child widget and paints itself, so the painter opacity in paintEvent does not
    // reach it. This effect carries the same fade over to the text.
    m_textEffect = new QGraphicsOpacityEffect(m_text);
    m_text->setGraphicsEffect(m_textEffect);

    m_infoBar = new QFrame(this);
    m_infoBar->setObjectName(QStringLiteral("TranslationInfoBar"));
    auto* layout = new QHBoxLayout(m_infoBar);
    layout->setContentsMargins(6, 2, 2, 2);
    m_infoText = new QLabel(m_infoBar);
    m_infoText->setTextFormat(Qt::PlainText);
    m_infoText->setWordWrap(true);
    layout->addWidget(m_infoText, 1);
    auto* close = new QToolButton(m_infoBar);
    close->setObjectName(QStringLiteral("TranslationInfoBarClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    layout->addWidget(close);
    connect(close, &QToolButton::clicked, this, &TranslationRectangleControl::CloseInfoBar);
    m_infoBar->hide();

    setGeometry(Covering(m_viewModel->X(), m_viewModel->Y(), BoxWidth(), BoxHeight()));
    m_text->setGeometry(0, 0, width(), height());
    BuildSkeleton();
    ApplyColors();
    ApplyStatus();
    // Connected before the translation is first applied; the calls around it bring in the state
    // the view model already has.
    m_connection = connect(m_viewModel.get(), &Platform::ObservableObject::PropertyChanged, this,
                           &TranslationRectangleControl::OnPropertyChanged);
    ApplyTranslation();
    // Needed although ApplyTranslation also calls it: with an empty translation that method
    // returns early, and a loading box would get no skeleton.
    UpdateVisualState();
    ApplyVisibility();
}

// Disconnects first, so that a view model outliving the control cannot call into it during
// destruction.
TranslationRectangleControl::~TranslationRectangleControl() {
    disconnect(m_connection);
    StopPulse();
}

double TranslationRectangleControl::BoxWidth() const {
    return m_viewModel->Width() * m_boxZoom;
}

// Boxes over vertical text grow in width only: 100 × 300 at zoom 1.4 becomes 140 × 300. Others
// grow both ways: 100 × 300 at 1.15 becomes 115 × 345.
double TranslationRectangleControl::BoxHeight() const {
    return m_isVertical ? m_viewModel->Height() : m_viewModel->Height() * m_boxZoom;
}

// An empty name means that everything may have changed. Visibility comes last, after text and
// loading state have been applied.
void TranslationRectangleControl::OnPropertyChanged(const QString& name) {
    const bool all = name.isEmpty();
    if (all || name == QLatin1String("BackBrush") || name == QLatin1String("FrontBrush")) ApplyColors();
    if (all || name == QLatin1String("StatusMessage") || name == QLatin1String("StatusSeverity") ||
        name == QLatin1String("IsStatusMessageOpen"))
        ApplyStatus();
    if (all || name == QLatin1String("Translation")) ApplyTranslation();
    if (all || name == QLatin1String("IsLoading")) UpdateVisualState();
    if (all || name == QLatin1String("Translation") || name == QLatin1String("IsLoading")) ApplyVisibility();
}

void TranslationRectangleControl::ApplyTranslation() {
    const QString& translation = m_viewModel->Translation();
    // Unchanged text is left alone, since setting it again would drop the user's selection and
    // repeat the costly fitting.
    if (m_text->toPlainText() == translation) return;
    m_text->setPlainText(translation);
    // Alignment is stored per paragraph, so it can be applied only once the new text has created
    // its paragraphs.
    SetAlignment(*m_text->document(), m_viewModel->TextAlignment());
    AdjustTextSize();
    UpdateVisualState();
}

void TranslationRectangleControl::ApplyColors() {
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::Text, m_viewModel->FrontBrush());
    m_text->setPalette(palette);
    // The background colour is read from the view model while painting, so a repaint is enough for
    // it.
    update();
}

void TranslationRectangleControl::ApplyStatus() {
    m_infoText->setText(m_viewModel->StatusMessage());
    const bool error = m_viewModel->StatusSeverity() == 3;
    m_infoBar->setStyleSheet(error ? QStringLiteral("#TranslationInfoBar { background: #fde7e9; color: #5c0f16; border-radius: 4px; }")
                                   : QStringLiteral("#TranslationInfoBar { background: #e6f0fb; color: #0b2a4a; border-radius: 4px; }"));
    m_infoBar->setVisible(m_viewModel->IsStatusMessageOpen());
    // isVisibleTo ignores whether the box itself is hidden. With isVisible a strip opened in a
    // hidden box would not be laid out.
    if (m_infoBar->isVisibleTo(this)) {
        // The width is fixed before adjustSize because the message wraps and its height depends on
        // the width. The strip then sits on the bottom edge, or starts at the top if it is taller
        // than the box: 30 − 44 gives 0, not −14.
        m_infoBar->setFixedWidth(std::max(width(), 160));
        m_infoBar->adjustSize();
        m_infoBar->move(0, std::max(0, height() - m_infoBar->height()));
        m_infoBar->raise();
    }
}

void TranslationRectangleControl::CloseInfoBar() {
    m_viewModel->SetIsStatusMessageOpen(false);
    // Hidden here too, so closing does not depend on the view model announcing the change.
    m_infoBar->hide();
}

void TranslationRectangleControl::ApplyVisibility() {
    // A finished box without text is collapsed; a loading one shows its skeleton.
    setVisible(m_viewModel->IsLoading() || !m_viewModel->Translation().isEmpty());
}

// Padding grows with the box: a width of 60 or less gives 2 at each side, 100 gives 6, 120 and
// more give 8. Top and bottom follow the same slope but go down to 0 at a height of 40, leaving
// small boxes all their height for text.
QMarginsF TranslationRectangleControl::ComputePadding(double width, double height) {
    const double side = std::clamp((width - 40) / 10, 2.0, 8.0);
    const double top = std::clamp((height - 40) / 10, 0.0, 8.0);
    return QMarginsF(side, top, side, top);
}

// Wrap mode, direction, font and padding must match those of the visible text widget. If they
// differ, a size that fits here can overflow there.
void TranslationRectangleControl::PrepareMeasuringDocument(QTextDocument& document, const QString& text, const QFont& font,
                                                           Qt::LayoutDirection direction, const QMarginsF& padding) {
    document.setPlainText(text);
    document.setDefaultFont(font);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(direction);
    document.setDefaultTextOption(option);
    SetPadding(document, padding);
}

// Lays the text out at width w and returns the space it takes. The width can exceed w when
// something cannot be broken to fit. Font size, line height and width are set anew on each call,
// so one document serves a whole search.
QSizeF TranslationRectangleControl::Measure(QTextDocument& document, double fontSize, double lineHeight, double w) {
    QFont font = document.defaultFont();
    font.setPointSizeF(PointSize(fontSize));
    document.setDefaultFont(font);
    SetLineHeight(document, lineHeight);
    document.setTextWidth(w);
    return QSizeF(document.idealWidth(), document.size().height());
}

TranslationRectangleControl::Fit TranslationRectangleControl::FitText(const QString& text, const QFont& font,
                                                                      Qt::LayoutDirection direction, double w, double h) {
    QTextDocument document;
    PrepareMeasuringDocument(document, text, font, direction, ComputePadding(w, h));
    // Halves the range between 4 and the box height until it is at most 0.5 wide: for a height of
    // 100, eight steps. low is the last size that fitted, so the result errs on the small side; if
    // no tried size fits, it stays 4.
    const auto bestFit = [&](double factor) {
        double low = 4, high = h;
        while (high - low > 0.5) {
            const double mid = (low + high) / 2;
            const QSizeF size = Measure(document, mid, mid * factor, w);
            if (size.height() <= h + 0.1 && size.width() <= w + 0.1)
                low = mid;
            else
                high = mid;
        }
        return Fit{low, low * factor, factor};
    };
    Fit fit = bestFit(1.2);
    // Small type gives up the extra line spacing, so that the same height can hold a larger font.
    if (fit.FontSize < 13) fit = bestFit(1.0);
    // Widen the lines to fill the box at that size.
    double low = fit.LineHeight, high = h;
    // The font size is now fixed and only the line height grows, so checking the height is enough.
    // Two lines at 24 in a box 60 high, with padding 2 above and below, have 56 to share and end
    // just under 28 each.
    while (high - low > 0.5) {
        const double mid = (low + high) / 2;
        if (Measure(document, fit.FontSize, mid, w).height() <= h + 0.1)
            low = mid;
        else
            high = mid;
    }
    fit.LineHeight = low;
    return fit;
}

void TranslationRectangleControl::AdjustTextSize() {
    const QString text = m_text->toPlainText();
    // With no text or a tiny box there is nothing to fit, and the font stays as it was.
    if (text.trimmed().isEmpty() || m_viewModel->Width() <= 4 || m_viewModel->Height() <= 4) return;
    const double w = BoxWidth(), h = BoxHeight();
    const QMarginsF padding = ComputePadding(w, h);
    // Only the family and style of the passed font matter, since Measure replaces its size.
    const Fit fit = FitText(text, m_text->font(), m_text->layoutDirection(), w, h);
    m_lastFit = fit;
    QTextDocument* document = m_text->document();
    QFont font = m_text->font();
    font.setPointSizeF(PointSize(fit.FontSize));
    m_text->setFont(font);
    // The new font, padding and line height go onto the visible document in the same form as they
    // were measured.
    document->setDefaultFont(font);
    SetPadding(*document, padding);
    SetLineHeight(*document, fit.LineHeight);
    m_text->setGeometry(0, 0, width(), height());
}

// A delta of 120 is one wheel notch. The power makes notches multiply and lets fine touchpad steps
// add up to the same zoom: two notches give 1.15 × 1.15 = 1.3225.
void TranslationRectangleControl::ZoomBy(int delta) {
    if (delta == 0) return;
    const double windowWidth = parentWidget() ? parentWidget()->width() : width();
    const double step = m_isVertical ? 1.4 : 1.15;
    // A vertical box may widen to 60% of the window: 60 units in a window of 1920 allow 1152 / 60
    // = 19.2. The lower bound of 1 keeps the clamp range valid when the box is already wider than
    // that.
    const double maximum = m_isVertical ? std::max(1.0, windowWidth * 0.6 / m_viewModel->Width()) : 4.0;
    const double zoom = std::clamp(m_boxZoom * std::pow(step, delta / 120.0), 1.0, maximum);
    // Further turning at either limit changes nothing, so the layout work is skipped.
    if (std::abs(zoom - m_boxZoom) < 0.001) return;
    m_boxZoom = zoom;
    ApplyZoom();
}

// The text widget ignores wheel events, which is how they arrive here. Purely sideways scrolling
// is passed on to the parent; vertical scrolling is consumed even when the zoom is at its limit.
void TranslationRectangleControl::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    event->accept();
    ZoomBy(delta);
}

// Zoomed boxes go above unzoomed ones; within each group the later created box is on top,
// whichever was zoomed last.
bool TranslationRectangleControl::StacksAbove(const TranslationRectangleControl& other) const {
    const bool zoomed = m_boxZoom > 1, otherZoomed = other.m_boxZoom > 1;
    return zoomed != otherZoomed ? zoomed : m_order > other.m_order;
}

void TranslationRectangleControl::ApplyStacking() {
    QWidget* parent = parentWidget();
    if (!parent) return;
    // A parent's children are in stacking order, bottom first; only the boxes are reordered, every
    // other widget keeps its place.
    const QObjectList& siblings = parent->children();
    TranslationRectangleControl* below = nullptr;
    for (QObject* sibling : siblings) {
        auto* box = qobject_cast<TranslationRectangleControl*>(sibling);
        if (!box || box == this) continue;
        // The other boxes are taken to be in order already, so the first one that belongs above
        // this box marks its place. With boxes 1, 2 and 3, box 1 returning from a zoom goes under
        // box 2.
        if (!StacksAbove(*box)) {
            // Restacking reorders the very list being walked, so the loop must end here.
            stackUnder(box);
            return;
        }
        below = box;
    }
    if (!below) return;
    // Above every other box: right over the highest of them.
    const qsizetype next = siblings.indexOf(below) + 1;
    // Looks for the next widget over the highest box, passing over this box and children that are
    // not widgets. Going under that widget keeps whatever lies above the boxes on top; raise() is
    // left for when there is none.
    QWidget* above = nullptr;
    for (qsizetype i = next; i < siblings.size() && !above; ++i)
        if (siblings[i] != this) above = qobject_cast<QWidget*>(siblings[i]);
    if (above)
        stackUnder(above);
    else
        raise();
}

void TranslationRectangleControl::ApplyZoom() {
    // A zoomed box lies over its neighbours; back at its size it returns to its place among them.
    if (const bool zoomed = m_boxZoom > 1; zoomed != m_stackedZoomed) {
        // Remembers which group the box was last stacked in, so that only leaving or reaching zoom
        // 1 restacks it, not every wheel step.
        m_stackedZoomed = zoomed;
        ApplyStacking();
    }
    const QWidget* window = parentWidget();
    const double windowWidth = window ? window->width() : width();
    const double windowHeight = window ? window->height() : height();
    // Grows the box around its centre, then pushes it back inside the window. Going from 100 to
    // 140 at origin 10 gives −10, moved to 0; at origin 890 in a window of 1000 it gives 870,
    // moved to 860.
    const auto place = [](double origin, double box, double unzoomed, double extent) {
        const double x = origin - (box - unzoomed) / 2;
        return x + std::max(0.0, -x) - std::max(0.0, x + box - extent);
    };
    setGeometry(Covering(place(m_viewModel->X(), BoxWidth(), m_viewModel->Width(), windowWidth),
                         place(m_viewModel->Y(), BoxHeight(), m_viewModel->Height(), windowHeight), BoxWidth(),
                         BoxHeight()));
    m_text->setGeometry(0, 0, width(), height());
    // Text and status strip are laid out after the resize, because both take their measures from
    // the new box size.
    AdjustTextSize();
    ApplyStatus();
    update();
}

// Lets the short last bar sit where the last line of the translation will.
Qt::Alignment TranslationRectangleControl::LastBarAlignment() const {
    return m_viewModel->TextAlignment();
}

void TranslationRectangleControl::BuildSkeleton() {
    const double width = m_viewModel->Width(), height = m_viewModel->Height();
    if (width <= 4 || height <= 4) return;
    const QMarginsF padding = ComputePadding(width, height);
    const double innerHeight = height - padding.top() - padding.bottom();
    const double innerWidth = width - padding.left() - padding.right();
    const int lines = std::max<int>(1, static_cast<int>(m_viewModel->Paragraph().Lines().size()));
    // One bar per source line, but no more than one per 11 units of height, and at least one so
    // the division below is valid. Ten lines in a box 80 high: padding 4 leaves 72, so 6 bars in
    // slots of 12, each 6.6 high.
    const int count = std::min(lines, std::max(1, static_cast<int>(innerHeight / 11)));
    const double slot = innerHeight / count;
    const double barHeight = std::max(3.0, slot * 0.55);
    const double gap = slot - barHeight;
    double top = padding.top() + gap / 2;
    for (int i = 0; i < count; ++i) {
        double barWidth = innerWidth;
        double left = padding.left();
        if (count >= 2 && i == count - 1) {
            // The last of several bars is shortened like a paragraph's last line, to 60% but not
            // under 24 unless the box is narrower: 184 gives 110.4, 30 gives 24.
            barWidth = std::min(innerWidth, std::max(24.0, innerWidth * 0.6));
            const Qt::Alignment align = LastBarAlignment();
            if (align & Qt::AlignHCenter)
                left += (innerWidth - barWidth) / 2;
            else if (align & Qt::AlignRight)
                left += innerWidth - barWidth;
        }
        m_bars.push_back({QRectF(left, top, barWidth, barHeight), std::min(3.0, barHeight / 2)});
        top += barHeight + gap;
    }
}

// Moves value to target after an optional delay and returns the running animation, or null if
// value is already there. value must be a member of this control, because the animation keeps
// writing to it after the call returns.
QAbstractAnimation* TranslationRectangleControl::FadeTo(double& value, QAbstractAnimation* previous, double target,
                                                        int durationMs, int delayMs) {
    if (previous) {
        // Stopping leaves value where the old fade had brought it, and the new one starts from
        // there without a jump.
        previous->stop();
        previous->deleteLater();
    }
    if (std::abs(value - target) <= 0.01) {
        value = target;
        SetOpacities();
        return nullptr;
    }
    auto* group = new QSequentialAnimationGroup(this);
    if (delayMs > 0) group->addPause(delayMs);
    auto* fade = new QVariantAnimation(group);
    fade->setStartValue(value);
    fade->setEndValue(target);
    fade->setDuration(durationMs);
    fade->setEasingCurve(target > value ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    double* slot = &value;
    connect(fade, &QVariantAnimation::valueChanged, this, [this, slot](const QVariant& v) {
        *slot = v.toDouble();
        SetOpacities();
    });
    connect(group, &QAbstractAnimation::finished, this, [this, slot, target] {
        *slot = target;
        SetOpacities();
    });
    group->addAnimation(fade);
    group->start(QAbstractAnimation::DeleteWhenStopped);
    return group;
}

// The text gets the product of all three factors, while paintEvent uses the first two for the
// background. Code that changes a factor has to call this, or text and background drift apart.
void TranslationRectangleControl::SetOpacities() {
    m_textEffect->setOpacity(std::clamp(m_shownOpacity * m_borderOpacity * m_textOpacity, 0.0, 1.0));
    update();
}

void TranslationRectangleControl::SetShown(bool show, bool animate) {
    // Takes effect at once, not at the end of the fade, so a box that is fading out no longer
    // catches the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents, !show);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents, !show);
    if (m_shownFade) m_shownFade->stop();
    const double target = show ? 1.0 : 0.0;
    if (!animate || std::abs(m_shownOpacity - target) < 0.01) {
        m_shownOpacity = target;
        SetOpacities();
        return;
    }
    auto* fade = new QVariantAnimation(this);
    // Starts from the current opacity, so reversing a fade halfway does not make the box flash.
    fade->setStartValue(m_shownOpacity);
    fade->setEndValue(target);
    fade->setDuration(250);
    QEasingCurve curve;
    curve.setCustomType(ExponentialEaseOut);
    fade->setEasingCurve(curve);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shownOpacity = v.toDouble();
        SetOpacities();
    });
    m_shownFade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TranslationRectangleControl::UpdateVisualState() {
    const bool hasTranslation = !m_viewModel->Translation().isEmpty();
    const bool loading = m_viewModel->IsLoading();
    // Read before FadeTo, which can change the border opacity immediately.
    const bool wasVisible = m_borderOpacity > 0.01;
    const double target = hasTranslation || loading ? 1 : 0;
    // Only a box that appears without text waits for its turn in the wave; a finished translation
    // is shown without delay.
    const int delay = !wasVisible && target > 0 && !hasTranslation ? m_pulseDelayMs : 0;
    m_borderFade = FadeTo(m_borderOpacity, m_borderFade, target, kFadeMs, delay);
    if (!hasTranslation) {
        if (loading)
            StartPulse();
        else
            StopPulse();
        return;
    }
    StopPulse();
    m_skeletonOpacity = 0;
    // If the skeleton was on view, the text fades in over the standing background. Otherwise the
    // background's fade already brings the text in, and a second one would multiply with it and
    // darken the start.
    if (wasVisible) {
        m_textFade = FadeTo(m_textOpacity, m_textFade, 1, kFadeMs, 0);
    } else {
        if (m_textFade) m_textFade->stop();
        m_textOpacity = 1;
        SetOpacities();
    }
}

void TranslationRectangleControl::StartPulse() {
    // Repeated loading notices must not restart a pulse that is already running.
    if (m_pulse) return;
    m_skeletonOpacity = kSkeletonOpacity;
    auto* group = new QSequentialAnimationGroup(this);
    // Waits out the box's own delay and fade-in, so the pulsing begins on a fully visible
    // skeleton.
    group->addPause(m_pulseDelayMs + kFadeMs);
    auto* loop = new QSequentialAnimationGroup(group);
    // The second half ends at the value where the first begins, so the endless loop has no visible
    // seam.
    for (const auto& [from, to] : {std::pair{kSkeletonOpacity, kSkeletonOpacity * 0.45},
                                   std::pair{kSkeletonOpacity * 0.45, kSkeletonOpacity}}) {
        auto* half = new QVariantAnimation(loop);
        half->setStartValue(from);
        half->setEndValue(to);
        half->setDuration(kPulseHalfMs);
        half->setEasingCurve(QEasingCurve::InOutSine);
        connect(half, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_skeletonOpacity = v.toDouble();
            update();
        });
        loop->addAnimation(half);
    }
    loop->setLoopCount(-1);
    group->addAnimation(loop);
    m_pulse = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void TranslationRectangleControl::StopPulse() {
    // The skeleton keeps the opacity it had.
    if (m_pulse) m_pulse->stop();
    // Cleared so that StartPulse can begin again if the box goes back to loading.
    m_pulse = nullptr;
}

Components::AiReportDialog::LookupInfo TranslationRectangleControl::ReportInfo() const {
    const QString settings =
        QStringLiteral("engine=%1; translateTo=%2").arg(m_viewModel->Engine()).arg(m_viewModel->TranslationLanguageTag());
    return {std::nullopt, std::nullopt, m_viewModel->Paragraph().Text(), settings, m_viewModel->Translation()};
}

// The caller owns the returned menu and has to see to its deletion.
QMenu* TranslationRectangleControl::CreateTextMenu() {
    QMenu* menu = m_text->createStandardContextMenu();
    const auto actions = menu->actions();
    const bool present = std::any_of(actions.begin(), actions.end(),
                                     [](const QAction* a) { return a->objectName() == QLatin1String(kReportTag); });
    if (!present) {
        menu->addSeparator();
        QAction* report = menu->addAction(QIcon::fromTheme(QStringLiteral("dialog-warning")),
                                          Platform::AppHandles::ResourceLoader().GetString(
                                              QStringLiteral("TranslationRectangleControl_ReportAI")));
        report->setObjectName(QLatin1String(kReportTag));
        // The details are collected on the click, so they hold the translation as it is then. With
        // this control as the connection's context, the handler is dropped if the box is destroyed
        // while the menu is open.
        connect(report, &QAction::triggered, this, [this] {
            const QString details = Components::AiReportDialog::FormatLookupInfo(ReportInfo());
            Platform::FireAndForget(Components::AiReportDialog::ShowOnOverlay(details),
                                    QStringLiteral("TranslationRectangleControl.Report"));
        });
    }
    return menu;
}

void TranslationRectangleControl::paintEvent(QPaintEvent*) {
    if (m_borderOpacity <= 0 || m_shownOpacity <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_shownOpacity * m_borderOpacity);
    painter.fillRect(rect(), m_viewModel->BackBrush());
    // The bars are left out as soon as there is a translation, even if their opacity is still
    // above zero.
    if (m_skeletonOpacity > 0 && m_viewModel->Translation().isEmpty()) {
        // The pulse multiplies with the box's own fades, so the bars never look more solid than
        // the background they lie on.
        painter.setOpacity(m_shownOpacity * m_borderOpacity * m_skeletonOpacity);
        const QColor front = m_viewModel->FrontBrush();
        for (const SkeletonBar& bar : m_bars) {
            QPainterPath path;
            path.addRoundedRect(bar.Rect, bar.Radius, bar.Radius);
            painter.fillPath(path, front);
        }
    }
}

}  // namespace Lexiwand::Lookups::Views
