/*
 * Lays a lookup card over the overlay beside the looked-up word, with a marker on the word and a
 * tail pointing at it. View-model changes come in through bindings. A new word rectangle runs
 * ApplySmartLayout, which computes m_layout, and then RefreshTeachingTipLayout, which sizes and
 * places the card, updates the mask and repaints. Header drags, grip drags and entry layout
 * changes enter at that second step, so they work from the m_layout computed last. Mouse input on
 * the child widgets arrives through eventFilter.
 */
#include "Lookups/Views/WordTeachingTip.h"

#include "Components/ZoomBar.h"
#include "Core/Settings/SettingsController.h"
#include "Helpers/Numeric.h"
#include "Lookups/Views/CardFocusNavigator.h"
#include "Lookups/Views/EntriesItemsControl.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"
#include "Platform/StringFormat.h"
#include "Platform/LookupTrace.h"
#include "Platform/Tasks.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace Lexiwand::Lookups::Views {

using Logic::CardLayout;
using Mode = Logic::TeachingTipPlacementMode;

namespace {

// Serves twice: CardRect receives it when the card is placed, and paintEvent uses it as half the
// width of the tail's base, which is therefore 16 wide.
constexpr double kTail = 8;

int ToInt(double value) { return Helpers::SaturatingCast<int>(value); }

// Auto counts as top. A mode in none of these three groups is treated as right by TailPoint and
// paintEvent; Center never gets that far, because IsTailVisible rules it out first.
bool IsTop(Mode m) { return m == Mode::Top || m == Mode::TopLeft || m == Mode::TopRight || m == Mode::Auto; }
bool IsBottom(Mode m) { return m == Mode::Bottom || m == Mode::BottomLeft || m == Mode::BottomRight; }
bool IsLeft(Mode m) { return m == Mode::Left || m == Mode::LeftTop || m == Mode::LeftBottom; }

// The card's face: the window colour in a rounded frame. Painted here rather than by a style
// sheet, which would put every widget of the card under Qt's style-sheet style and make each
// card's polish, layout and paint several times slower.
class CardFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x8a, 0x8a, 0x8a), 1));
        painter.setBrush(palette().window());
        // The pen is centred on the path, so the half-pixel inset keeps the whole stroke inside
        // the widget: at width 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

}  // namespace

// viewModel is moved from in the first initialiser, so the later ones read m_vm. Members are
// initialised in declaration order, so m_vm, m_card and m_header must stay declared ahead of the
// members built from them.
WordTeachingTip::WordTeachingTip(std::shared_ptr<ViewModels::LookupViewModel> viewModel,
                                 std::shared_ptr<const Rendering::IArticleResourceSource> resources, QWidget* overlay)
    : QWidget(overlay),
      m_vm(std::move(viewModel)),
      m_marker(new QWidget(this)),
      m_card(new CardFrame(this)),
      m_header(new QWidget(m_card)),
      m_headword(new QLabel(m_header)),
      m_rootScroll(new QScrollArea(m_card)),
      m_entries(new EntriesItemsControl(m_vm->Settings(), std::move(resources))),
      m_zoomBar(new Components::ZoomBar(m_vm->Settings(), m_card)),
      m_resizeGrip(new QWidget(m_card)),
      m_saveButton(new QToolButton(m_card)),
      m_savedCount(new QLabel(m_card)),
      m_markerSpring(new QVariantAnimation(this)),
      m_markerFade(new QVariantAnimation(this)) {
    // The tip spans the whole overlay so that marker, tail and card share one coordinate system;
    // the filter keeps it that size when the overlay is resized.
    if (overlay) {
        setGeometry(overlay->rect());
        overlay->installEventFilter(this);
    }
    // This widget draws nothing itself. It holds the word's rectangle, which paintEvent and
    // UpdateMask read back.
    m_marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_card->setObjectName(QStringLiteral("LookupCard"));
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(4);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    m_headword->setTextFormat(Qt::PlainText);  // a word read off the screen
    QFont big = m_headword->font();
    // pixelSize() is -1 for a font specified in points, hence the fallback to 18. Otherwise the
    // integer arithmetic enlarges by a third: 12 becomes 16, 13 becomes 17.
    big.setPixelSize(big.pixelSize() > 0 ? big.pixelSize() * 4 / 3 : 18);
    big.setWeight(QFont::DemiBold);
    m_headword->setFont(big);
    headerRow->addWidget(m_headword, 1);
    m_header->setCursor(Qt::SizeAllCursor);
    m_header->installEventFilter(this);
    column->addWidget(m_header);
    // m_entries was created without a parent; the scroll area takes ownership of it here.
    m_rootScroll->setWidget(m_entries);
    m_rootScroll->setWidgetResizable(true);
    m_rootScroll->setFrameShape(QFrame::NoFrame);
    m_rootScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wheel events over the entries reach the viewport, so the filter has to sit there to catch
    // Ctrl+wheel before the area scrolls.
    m_rootScroll->viewport()->installEventFilter(this);
    m_entries->installEventFilter(this);
    column->addWidget(m_rootScroll, 1);
    auto* footer = new QHBoxLayout();
    footer->addWidget(m_zoomBar);
    footer->addStretch(1);
    m_saveButton->setObjectName(QStringLiteral("SaveWordButton"));
    m_saveButton->setCheckable(true);
    m_saveButton->setText(QStringLiteral("\u2606"));
    m_saveButton->setFocusPolicy(Qt::StrongFocus);
    // The view model decides the state: a click asks it to toggle and the binding shows its answer.
    connect(m_saveButton, &QToolButton::clicked, this, [this] {
        // A checkable button has already flipped itself by the time clicked fires. Putting the
        // view model's state back first keeps the button right even when the command cannot
        // execute.
        m_saveButton->setChecked(m_vm->IsSaveWordButtonChecked());
        auto& command = m_vm->ToggleSaveWordCommand();
        if (command.CanExecute()) command.Execute();
    });
    m_savedCount->setObjectName(QStringLiteral("SavedCountBadge"));
    footer->addWidget(m_savedCount);
    footer->addWidget(m_saveButton);
    m_resizeGrip->setFixedSize(14, 14);
    m_resizeGrip->setCursor(Qt::SizeFDiagCursor);
    m_resizeGrip->installEventFilter(this);
    footer->addWidget(m_resizeGrip);
    column->addLayout(footer);

    m_markerSpring->setStartValue(1.1);
    m_markerSpring->setEndValue(1.0);
    m_markerSpring->setDuration(120);
    m_markerSpring->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_markerSpring, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_markerScale = v.toDouble();
        update();
    });
    m_markerFade->setDuration(100);
    m_markerFade->setEasingCurve(QEasingCurve::OutExpo);
    connect(m_markerFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_markerOpacity = v.toDouble();
        update();
    });

    m_bindings.Add({"IsVisible", "TeachingTipOpen"}, [this] { UpdateVisibility(); });
    m_bindings.Add({"IsPinned", "TipTailVisibility"}, [this] { update(); });
    m_bindings.Add({"Headword"}, [this] { m_headword->setText(m_vm->Headword()); });
    // The one binding that recomputes m_layout.
    m_bindings.Add({"ViewBoxRect"}, [this] { ApplySmartLayout(); });
    m_bindings.Add({"IsSaveWordButtonChecked", "SaveWordToolTipText", "SavedCardCount"}, [this] { UpdateSaveButton(); });
    m_entries->SetViewModel(m_vm->EntriesItemsVM());
    m_bindings.Attach(m_vm.get());
    PlaySpringEnterAnimation();
}

WordTeachingTip::~WordTeachingTip() = default;

QRectF WordTeachingTip::MonitorViewRect() const { return QRectF(QPointF(0, 0), m_layout.MonitorViewSize); }

void WordTeachingTip::ApplySmartLayout() {
    const auto& capture = m_vm->CaptureContext();
    if (!capture) return;
    const QRectF word = m_vm->ViewBoxRect();
    // A negative width or height is raised to zero while the top-left corner stays put.
    m_marker->setGeometry(QRectF(word.topLeft(), word.size().expandedTo(QSizeF(0, 0))).toRect());
    auto& settings = m_vm->Settings();
    // The saved width and maximum height go in with the word and monitor sizes, so a size stored
    // by OnResizeEnd also applies to the next word.
    m_layout = CardLayout::Compute({word, QSizeF(capture->MonitorRect().size()), capture->DpiScale(),
                                    settings.LookupContentWidth(), settings.LookupContentMaxHeight()});
    // These bounds last only while a grip drag is in progress. Otherwise RefreshTeachingTipLayout,
    // called below, replaces them at once with a fixed size.
    m_rootScroll->setMinimumSize(ToInt(Logic::CardLayoutResult::kMinContentWidth),
                                 ToInt(Logic::CardLayoutResult::kMinContentHeight));
    m_rootScroll->setMaximumSize(ToInt(m_layout.MaxContentWidth), ToInt(m_layout.ContentMaxHeight));
    RefreshTeachingTipLayout();
}

void WordTeachingTip::RefreshTeachingTipLayout() {
    if (!m_vm->CaptureContext()) return;
    // During a grip drag the pointer decides the size, through OnResizeMove; sizing from the
    // content here would undo each step.
    if (!m_resizing) {
        const int contentHeight = m_entries->sizeHint().height() + 2;
        m_rootScroll->setFixedWidth(ToInt(m_layout.ContentWidth));
        // The height follows the content between the two limits. With a minimum of 100 and a
        // maximum of 400, a content height of 250 is kept, 50 becomes 100 and 600 becomes 400. The
        // inner max keeps the upper bound from falling below the lower one, for which std::clamp
        // is undefined.
        m_rootScroll->setFixedHeight(std::clamp(contentHeight, ToInt(Logic::CardLayoutResult::kMinContentHeight),
                                                std::max(ToInt(Logic::CardLayoutResult::kMinContentHeight),
                                                         ToInt(m_layout.ContentMaxHeight))));
    }
    // Must follow the sizing above, because the card's size hint, which CardRect places, is built
    // from the scroll area's size.
    m_card->adjustSize();
    // The drag offset is added after placement, so a card the user has moved keeps its
    // displacement when its content grows or it is resized.
    const QRectF rect = CardLayout::CardRect(m_layout.Placement, m_vm->ViewBoxRect(), QSizeF(m_card->sizeHint()),
                                             MonitorViewRect(), kTail)
                            .translated(m_dragOffset);
    m_card->setGeometry(rect.toRect());
    // Reads the card's geometry, so it has to run after setGeometry.
    UpdateMask();
    update();
}

QRect WordTeachingTip::CardGeometry() const { return m_card->geometry(); }
QRect WordTeachingTip::MarkerGeometry() const { return m_marker->geometry(); }

bool WordTeachingTip::IsTailVisible() const {
    return m_vm->TipTail() == ViewModels::TipTailVisibility::Auto && m_layout.Placement != Mode::Center &&
           m_vm->CaptureContext() != nullptr;
}

// The mode names the side of the word the card is on, so a card above points at the word's top
// edge. Along the card the tip stays 12 pixels from the corners: for a card from x 100 to 400 and
// a word centred at 60, the tip is at 112. On a card narrower than 24 the max makes both bounds
// equal, which keeps std::clamp valid.
QPointF WordTeachingTip::TailPoint() const {
    const QRectF word = m_vm->ViewBoxRect();
    const QRectF card = m_card->geometry();
    const auto clampX = [&](double x) { return std::clamp(x, card.left() + 12, std::max(card.left() + 12, card.right() - 12)); };
    const auto clampY = [&](double y) { return std::clamp(y, card.top() + 12, std::max(card.top() + 12, card.bottom() - 12)); };
    const Mode m = m_layout.Placement;
    if (IsTop(m)) return {clampX(word.center().x()), word.top()};
    if (IsBottom(m)) return {clampX(word.center().x()), word.bottom()};
    if (IsLeft(m)) return {word.left(), clampY(word.center().y())};
    return {word.right(), clampY(word.center().y())};
}

// The tip covers the whole overlay, but a masked widget is painted and takes the mouse only inside
// its region. Limiting that to card, marker and tail leaves the rest of the overlay usable.
void WordTeachingTip::UpdateMask() {
    QRegion region(m_card->geometry());
    // The margin makes room for the outline and the enter animation: a word 60 wide at scale 1.1
    // grows 3 pixels on each side, and half of the 2-pixel pen adds one more.
    region += m_marker->geometry().adjusted(-4, -4, 4, 4);
    if (IsTailVisible()) {
        const QPointF tip = TailPoint();
        // The square reaches 10 pixels either way from the tip, covering the tail's 8 on each side
        // of it.
        region += QRect(QPoint(ToInt(tip.x()) - 10, ToInt(tip.y()) - 10), QSize(20, 20));
    }
    setMask(region);
}

void WordTeachingTip::paintEvent(QPaintEvent*) {
    Platform::LookupTrace::StampAfterPaint();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The word marker, springing in and fading once the card is dragged away.
    if (m_markerOpacity > 0) {
        const QRectF word = m_marker->geometry();
        const QPointF c = word.center();
        // Scales about the word's centre: a word from x 200 to 300 at scale 1.1 is drawn from 195
        // to 305.
        const QRectF scaled(c.x() - word.width() * m_markerScale / 2, c.y() - word.height() * m_markerScale / 2,
                            word.width() * m_markerScale, word.height() * m_markerScale);
        painter.setOpacity(m_markerOpacity);
        painter.setPen(QPen(QColor(0, 120, 215), 2));
        painter.setBrush(QColor(0, 120, 215, 40));
        painter.drawRoundedRect(scaled, 3, 3);
        // Restored so that the tail stays solid while the marker fades.
        painter.setOpacity(1);
    }
    if (!IsTailVisible()) return;
    const QRectF card = m_card->geometry();
    const QPointF tip = TailPoint();
    const Mode m = m_layout.Placement;
    QPolygonF tail;
    if (IsTop(m) || IsBottom(m)) {
        // The base lies one pixel inside the card. Children are painted over their parent, so the
        // card covers the base line and the tail appears to grow out of its frame.
        const double baseY = IsTop(m) ? card.bottom() - 1 : card.top() + 1;
        tail << QPointF(tip.x() - kTail, baseY) << tip << QPointF(tip.x() + kTail, baseY);
    } else {
        const double baseX = IsLeft(m) ? card.right() - 1 : card.left() + 1;
        tail << QPointF(baseX, tip.y() - kTail) << tip << QPointF(baseX, tip.y() + kTail);
    }
    painter.setPen(QPen(QColor(0x8a, 0x8a, 0x8a), 1));
    painter.setBrush(palette().window());
    painter.drawPolygon(tail);
}

void WordTeachingTip::ScrollBy(double verticalDelta) {
    // The stick scrolls a fraction of a pixel a frame when barely tilted: keep what does not make a
    // whole pixel for the next step instead of dropping it.
    m_scrollRemainder += verticalDelta;
    const int whole = ToInt(m_scrollRemainder);
    m_scrollRemainder -= whole;
    QScrollBar* bar = m_rootScroll->verticalScrollBar();
    // The bar limits the value to its range, yet the remainder has already dropped by the full
    // step, so pushing against either end builds up no backlog.
    bar->setValue(bar->value() + whole);
}

// The second line appears only for a saved word with a count of at least 2. It is built in two
// steps: the count is formatted into one string, and that result into the other.
QString WordTeachingTip::SaveWordDescription(const QString& toolTip, int32_t count, bool checked) {
    if (!checked || count <= 1) return toolTip;
    const auto& strings = Platform::AppHandles::ResourceLoader();
    const QString times = Platform::Format(strings.GetString(QStringLiteral("SavedWords_Repeats_Times")), count);
    return toolTip + u'\n' + Platform::Format(strings.GetString(QStringLiteral("SavedWords_Repeats_Tooltip")), times);
}

// A count below 2 gives an empty string, which UpdateSaveButton takes as the sign to hide the
// badge.
QString WordTeachingTip::SavedCountText(int32_t count) { return count < 2 ? QString() : Platform::GroupedNumber(qlonglong(count)); }

void WordTeachingTip::PlaySpringEnterAnimation() {
    // start() does nothing on a running animation, so stopping first is what makes a repeated call
    // begin again at 1.1.
    m_markerSpring->stop();
    m_markerSpring->start();
}

void WordTeachingTip::UpdateSaveButton() {
    const bool checked = m_vm->IsSaveWordButtonChecked();
    // setChecked does not emit clicked, so showing the state here cannot trigger the save command
    // again.
    m_saveButton->setChecked(checked);
    m_saveButton->setText(checked ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    // The tooltip names the overlay key that toggles the save.
    const QString toolTip = m_vm->SaveWordToolTipText();
    // Blank text clears the tooltip; otherwise a lone " (S)" would be shown.
    if (!toolTip.trimmed().isEmpty())
        m_saveButton->setToolTip(SaveWordDescription(toolTip + QStringLiteral(" (S)"), m_vm->SavedCardCount(), checked));
    else
        m_saveButton->setToolTip(QString());
    m_savedCount->setText(SavedCountText(m_vm->SavedCardCount()));
    m_savedCount->setVisible(!m_savedCount->text().isEmpty());
}

void WordTeachingTip::MoveCardFocus(int direction) {
    // The save toggle parks the keyboard focus while the gamepad focus is inside a page.
    if (!m_navigator) m_navigator = new CardFocusNavigator(m_rootScroll, m_saveButton, this);
    Platform::FireAndForget(m_navigator->Move(direction), QStringLiteral("WordTeachingTip.MoveCardFocus"));
}

void WordTeachingTip::UpdateVisibility() { setVisible(m_vm->IsVisible() && m_vm->TeachingTipOpen()); }

// ---- input ----

void WordTeachingTip::OnHeaderPress(const QPoint& globalPos) {
    m_vm->SetIsPinned(true);
    m_markerFade->stop();
    // Fading from the present opacity avoids a jump back to full strength when the header is
    // pressed again in mid-fade.
    m_markerFade->setStartValue(m_markerOpacity);
    m_markerFade->setEndValue(0.0);
    m_markerFade->start();
    m_dragging = true;
    m_dragLast = globalPos;
    emit HeaderDragStarted();
}

void WordTeachingTip::OnHeaderMove(const QPoint& globalPos) {
    // Adds only the movement since the last event, so the offset builds up across separate drags:
    // steps of 5 and 3 leave the card 8 from where it was placed.
    m_dragOffset += QPointF(globalPos - m_dragLast);
    m_dragLast = globalPos;
    RefreshTeachingTipLayout();
}

void WordTeachingTip::OnResizeStart(const QPoint& globalPos) {
    m_zoomBar->Show();
    m_zoomBar->SetKeepVisible(true);
    m_zoomBar->RestartHideTimer();
    m_rootScroll->setMaximumHeight(ToInt(m_layout.ContentHeightLimit));
    // The drag starts from the size on screen, which for short content is less than the stored
    // maximum height.
    m_resizeStartWidth = m_rootScroll->width();
    m_resizeStartHeight = m_rootScroll->height();
    m_rootScroll->setFixedSize(ToInt(m_resizeStartWidth), ToInt(m_resizeStartHeight));
    m_resizeStartCursor = globalPos;
    // From here until OnResizeEnd, RefreshTeachingTipLayout leaves the scroll area's size alone.
    m_resizing = true;
}

// The size is worked out from the start of the drag, not from the last step, so clamping leaves no
// drift when the pointer overshoots a limit and returns. At scale 1, a start of 400 by 300 with
// the pointer 20 right and 10 down asks for 440 by 310.
void WordTeachingTip::OnResizeMove(const QPoint& globalPos) {
    const double scale = window() ? window()->devicePixelRatioF() : 1.0;
    const QPointF delta = QPointF(globalPos - m_resizeStartCursor) / (scale > 0 ? scale : 1.0);
    // A centred card grows on both sides: the width follows twice the pointer's movement.
    const double width = CardLayout::ClampToDrag(m_resizeStartWidth + 2 * delta.x(), m_resizeStartWidth, 2 * delta.x(),
                                                 Logic::CardLayoutResult::kMinContentWidth, m_layout.MaxContentWidth);
    const double height = CardLayout::ClampToDrag(m_resizeStartHeight + delta.y(), m_resizeStartHeight, delta.y(),
                                                  Logic::CardLayoutResult::kMinContentHeight,
                                                  std::max(Logic::CardLayoutResult::kMinContentHeight, m_layout.ContentHeightLimit));
    m_rootScroll->setFixedSize(ToInt(width), ToInt(height));
    RefreshTeachingTipLayout();
}

void WordTeachingTip::OnResizeEnd() {
    m_resizing = false;
    auto& settings = m_vm->Settings();
    // Settings carry the size to later layouts, while the copy into m_layout serves the current
    // word: without it the next refresh would go back to the old size. The height is kept as a
    // maximum, so shorter content still gives a lower card.
    settings.SetLookupContentWidth(m_rootScroll->width());
    settings.SetLookupContentMaxHeight(m_rootScroll->height());
    m_layout.ContentWidth = m_rootScroll->width();
    m_layout.ContentMaxHeight = m_rootScroll->height();
    m_zoomBar->SetKeepVisible(false);
    m_zoomBar->RestartHideTimer();
}

bool WordTeachingTip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // Returning false lets the overlay handle its own resize too.
        return false;
    }
    // A filter runs before the watched widget handles the event, so the refresh is queued to read
    // the size hint afterwards. With this as the context object, a queued call is dropped if the
    // tip is destroyed first.
    if (watched == m_entries && event->type() == QEvent::LayoutRequest) {
        // Entries arrived or changed size: the card grows up to its limit and is placed again.
        QMetaObject::invokeMethod(this, [this] { RefreshTeachingTipLayout(); }, Qt::QueuedConnection);
        return false;
    }
    if (watched == m_rootScroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
        const int delta = wheel->angleDelta().y();
        // One step per event, whatever the size of the delta; a purely horizontal wheel movement
        // gives 0.
        m_zoomBar->StepZoom(delta > 0 ? 1 : delta < 0 ? -1 : 0);
        wheel->accept();
        return true;  // zooms, never scrolls
    }
    const bool header = watched == m_header, grip = watched == m_resizeGrip;
    if (!header && !grip) return QWidget::eventFilter(watched, event);
    // The filter sees every event of the header and grip; those that are not mouse events go on to
    // the widget untouched.
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse) return false;
    const QPoint global = mouse->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton) return false;
        header ? OnHeaderPress(global) : OnResizeStart(global);
        return true;
    case QEvent::MouseMove:
        // While the button is held, Qt keeps sending moves to the widget that was pressed, so a
        // drag continues after the pointer has left the header or grip.
        if (header && m_dragging) OnHeaderMove(global);
        if (grip && m_resizing) OnResizeMove(global);
        return m_dragging || m_resizing;
    case QEvent::MouseButtonRelease:
        if (header) m_dragging = false;
        if (grip && m_resizing) OnResizeEnd();
        return true;
    default:
        return false;
    }
}

}  // namespace Lexiwand::Lookups::Views
