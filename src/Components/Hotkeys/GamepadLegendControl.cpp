/*
 * Shows four button symbols with their texts and swaps the symbols to suit the connected pad. The
 * constructor builds both symbol sets into shared grid cells, and ApplyLayout asks the detector
 * which set to show, with m_showsShapes recording the answer. Widget events drive the rest:
 * showing the control refreshes it and starts the timer that repeats ApplyLayout, hiding it stops
 * the timer, and an enabled change resets the opacity. Both kinds of symbol have the same fixed
 * size, so a swap does not move the grid.
 */
#include "Components/Hotkeys/GamepadLegendControl.h"

#include "Core/Input/Gamepad/GamepadLayoutProbe.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace Lexiwand::Components::Hotkeys {

using Core::Input::Gamepad::GamepadLayout;

namespace {

enum class Shape { Cross, Circle, Square, Triangle };

// One PlayStation face-button symbol, drawn in the text colour.
class ShapeSymbol : public QWidget {
public:
    ShapeSymbol(Shape shape, const QString& name) : m_shape(shape) {
        // VisibleSymbols reads this name back, so it serves the control's own reporting as well as
        // screen readers.
        setAccessibleName(name);
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
        // In the 22 by 22 widget this leaves a 12 by 12 box from (5, 5) to (17, 17), so the
        // triangle runs through (11, 5), (17, 17) and (5, 17), inside the round outline.
        const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
        switch (m_shape) {
            case Shape::Cross:
                painter.drawLine(box.topLeft(), box.bottomRight());
                painter.drawLine(box.topRight(), box.bottomLeft());
                break;
            case Shape::Circle: painter.drawEllipse(box); break;
            case Shape::Square: painter.drawRect(box); break;
            case Shape::Triangle: {
                QPainterPath path;
                path.moveTo(box.center().x(), box.top());
                path.lineTo(box.bottomRight());
                path.lineTo(box.bottomLeft());
                path.closeSubpath();
                painter.drawPath(path);
                break;
            }
        }
        // The round button outline both sets share.
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    Shape m_shape;
};

QLabel* Glyph(const QString& letter) {
    auto* label = new QLabel(letter);
    label->setAccessibleName(letter);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(22, 22);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    // The radius is half of the fixed 22 pixel size, which turns the square border into a circle;
    // change the two together.
    label->setStyleSheet(QStringLiteral("border: 1px solid palette(mid); border-radius: 11px;"));
    return label;
}

}  // namespace

// An empty detector is replaced here because ApplyLayout calls m_detect unchecked, and calling an
// empty std::function throws. The timer is only set up; showEvent starts it.
GamepadLegendControl::GamepadLegendControl(LayoutDetector detect, QWidget* parent)
    : QWidget(parent),
      m_detect(detect ? std::move(detect) : LayoutDetector([] { return Core::Input::Gamepad::GamepadLayoutProbe::Detect(); })),
      m_timer(new QTimer(this)),
      m_opacity(new QGraphicsOpacityEffect(this)) {
    struct Row {
        const char* letter;
        Shape shape;
        const char* shapeName;
        const char* textKey;
    };
    const Row rows[4] = {{"A", Shape::Cross, "Cross", "GamepadLegend_Select"},
                         {"B", Shape::Circle, "Circle", "GamepadLegend_Back"},
                         {"X", Shape::Square, "Square", "GamepadLegend_Save"},
                         {"Y", Shape::Triangle, "Triangle", "GamepadLegend_Speak"}};
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    const Platform::ResourceLoader& strings = Platform::AppHandles::ResourceLoader();
    for (int i = 0; i < 4; ++i) {
        m_glyphs[size_t(i)] = Glyph(QLatin1String(rows[i].letter));
        m_shapes[size_t(i)] = new ShapeSymbol(rows[i].shape, QLatin1String(rows[i].shapeName));
        m_shapes[size_t(i)]->setVisible(false);  // starts as glyphs, as m_showsShapes says
        auto* text = new QLabel(strings.GetString(QLatin1String(rows[i].textKey)));
        text->setTextFormat(Qt::PlainText);
        // Each entry takes three columns: i = 0 and 1 put their symbols in row 0 at columns 0 and
        // 3, i = 2 and 3 do the same in row 1. Glyph and shape share a cell, which works because
        // the layout ignores hidden widgets.
        grid->addWidget(m_glyphs[size_t(i)], i / 2, (i % 2) * 3);
        grid->addWidget(m_shapes[size_t(i)], i / 2, (i % 2) * 3);
        grid->addWidget(text, i / 2, (i % 2) * 3 + 1);
    }
    // Columns 2 and 5 hold nothing and absorb spare width, so each text stays beside its symbol.
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(5, 1);
    setGraphicsEffect(m_opacity);
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &GamepadLegendControl::ApplyLayout);
}

void GamepadLegendControl::ApplyLayout() {
    const bool playStation = m_detect() == GamepadLayout::PlayStation;
    // m_showsShapes must match what is visible, since an unchanged answer leaves the widgets
    // alone.
    if (playStation == m_showsShapes) return;
    m_showsShapes = playStation;
    for (QWidget* glyph : m_glyphs) glyph->setVisible(!playStation);
    for (QWidget* shape : m_shapes) shape->setVisible(playStation);
}

void GamepadLegendControl::ApplyEnabledLook() { m_opacity->setOpacity(isEnabled() ? 1.0 : 0.4); }

double GamepadLegendControl::Opacity() const { return m_opacity->opacity(); }

bool GamepadLegendControl::IsWatching() const { return m_timer->isActive(); }

// Picks the set by m_showsShapes rather than by widget visibility, so the answer also holds while
// the control itself is hidden.
QStringList GamepadLegendControl::VisibleSymbols() const {
    QStringList names;
    for (QWidget* symbol : m_showsShapes ? m_shapes : m_glyphs) names << symbol->accessibleName();
    return names;
}

void GamepadLegendControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The effect's own default opacity is not 1.0, so it has to be set before the first paint.
    ApplyEnabledLook();
    // The first timeout comes a full interval after start, so without this call a pad changed
    // while hidden would show the old symbols for 3 s.
    ApplyLayout();
    m_timer->start();
}

void GamepadLegendControl::hideEvent(QHideEvent* event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}

void GamepadLegendControl::changeEvent(QEvent* event) {
    // Qt also sends this event when an ancestor is enabled or disabled, so the look follows the
    // surrounding card.
    if (event->type() == QEvent::EnabledChange) ApplyEnabledLook();
    QWidget::changeEvent(event);
}

}  // namespace Lexiwand::Components::Hotkeys
