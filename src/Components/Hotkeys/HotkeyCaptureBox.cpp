/*
 * Displays a hotkey and turns the window's raw input into signals while a capture runs. A click or
 * key press on the box calls SetIsCapturing, which installs an application-wide event filter;
 * eventFilter then narrows the events to this window, reports keys and buttons, and swallows them.
 * The box does not interpret keys other than Escape: its owner decides when a combination is
 * complete and ends the capture. m_capturing is the shared state, and every start or stop goes
 * through SetIsCapturing so that filter, indicator and listeners agree.
 */
#include "Components/Hotkeys/HotkeyCaptureBox.h"

#include "Components/Hotkeys/KeyEventKeys.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QToolButton>

namespace Lexiwand::Components::Hotkeys {

HotkeyCaptureBox::HotkeyCaptureBox(QWidget* parent)
    : QWidget(parent),
      m_glyph(new QLabel(this)),
      m_text(new QLabel(this)),
      m_placeholder(new QLabel(this)),
      m_indicator(new QLabel(QStringLiteral("●"), this)),
      m_layout(new QHBoxLayout(this)) {
    setFocusPolicy(Qt::StrongFocus);
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // Disabled only to draw the placeholder in the greyed text colour.
    m_placeholder->setEnabled(false);
    m_indicator->setObjectName(QStringLiteral("CaptureIndicator"));
    m_layout->addWidget(m_glyph);
    m_layout->addWidget(m_text, 1);
    m_layout->addWidget(m_placeholder, 1);
    m_layout->addWidget(m_indicator);
    UpdateTexts();
}

HotkeyCaptureBox::~HotkeyCaptureBox() {
    if (m_capturing) qApp->removeEventFilter(this);
}

QString HotkeyCaptureBox::Glyph() const { return m_glyph->text(); }
void HotkeyCaptureBox::SetGlyph(const QString& glyph) {
    m_glyph->setText(glyph);
    UpdateTexts();
}
QString HotkeyCaptureBox::Text() const { return m_text->text(); }
void HotkeyCaptureBox::SetText(const QString& text) {
    m_text->setText(text);
    UpdateTexts();
}
QString HotkeyCaptureBox::PlaceholderText() const { return m_placeholder->text(); }
void HotkeyCaptureBox::SetPlaceholderText(const QString& text) {
    m_placeholder->setText(text);
    UpdateTexts();
}

void HotkeyCaptureBox::SetActionContent(QWidget* content) {
    // Setting the same widget again must stop here, or the next line would delete the widget about
    // to be added.
    if (m_actionContent == content) return;
    delete m_actionContent;
    m_actionContent = content;
    if (content) m_layout->addWidget(content);
}

void HotkeyCaptureBox::SetIsCapturing(bool capturing) {
    // Also ends the round trip with a view model: a listener that reacts to IsCapturingChanged by
    // setting the same state back finds nothing to do, as m_capturing is updated before the
    // signal.
    if (m_capturing == capturing) return;
    m_capturing = capturing;
    // Window-wide: the application's filter sees every event before its receiver, handled or not.
    if (capturing)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    UpdateTexts();
    emit IsCapturingChanged(capturing);
}

void HotkeyCaptureBox::UpdateTexts() {
    m_glyph->setVisible(!m_glyph->text().isEmpty());
    m_text->setVisible(!m_text->text().isEmpty());
    // Text and placeholder share the stretch of the row, and just one of them is visible at a
    // time.
    m_placeholder->setVisible(m_text->text().isEmpty());
    m_indicator->setVisible(m_capturing);
}

bool HotkeyCaptureBox::InOurWindow(QObject* watched) const {
    // Widgets only: each event also passes the window's QWindow first.
    return watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window();
}

bool HotkeyCaptureBox::eventFilter(QObject* watched, QEvent* event) {
    if (!m_capturing || !InOurWindow(watched)) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // An owner that listens for buttons gets the click as input and the window does not.
            // KeyboardHotkeyBox leaves the signal unconnected, so there a click ends the capture.
            if (isSignalConnected(QMetaMethod::fromSignal(&HotkeyCaptureBox::ButtonPressed))) {
                emit ButtonPressed(mouse->button());
                return true;
            }
            SetIsCapturing(false);  // the click lands where it was meant to
            return false;
        }
        case QEvent::MouseButtonRelease:
            // The click that starts a capture is released after the filter is installed, so an
            // owner can receive a release without its press.
            emit ButtonReleased(static_cast<QMouseEvent*>(event)->button());
            return true;
        case QEvent::ShortcutOverride:
            event->accept();  // keeps the window's shortcuts from running; the key press follows
            return true;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The Escape press is swallowed as well, so it ends the capture without also closing a
            // dialog.
            if (key->key() == Qt::Key_Escape)
                SetIsCapturing(false);
            else
                emit KeyPressed(VirtualKeyOf(*key));
            return true;
        }
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeat can send releases for a key that is still down; reporting them would
            // make a held key look let go.
            if (!key->isAutoRepeat()) emit KeyReleased(VirtualKeyOf(*key));
            return true;
        }
        default: return false;
    }
}

void HotkeyCaptureBox::mousePressEvent(QMouseEvent* event) {
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    // Starting here means the filter did not see this press: it is not taken as input.
    SetIsCapturing(true);
    // Accepting stops the press from travelling on to the parent, where the filter installed just
    // now would see it as input.
    event->accept();
}

void HotkeyCaptureBox::keyPressEvent(QKeyEvent* event) {
    // Only starts a capture; once one runs, the filter takes these keys before they get here, so
    // Enter and Space can be recorded.
    if (!m_capturing && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        SetIsCapturing(true);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HotkeyCaptureBox::hideEvent(QHideEvent* event) {
    // A hidden box would otherwise go on swallowing the window's keys, and listeners would not
    // learn that recording has stopped.
    SetIsCapturing(false);
    QWidget::hideEvent(event);
}

// Needs a parent widget that has no layout yet, because it installs one there.
QToolButton* HotkeyCaptureBox::FillParent(const QString& glyph, const QString& actionText) {
    auto* layout = new QHBoxLayout(parentWidget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
    auto* button = new QToolButton;
    button->setText(actionText);
    SetActionContent(button);
    SetGlyph(glyph);
    return button;
}

}  // namespace Lexiwand::Components::Hotkeys
