/*
 * Keeps a QTextEdit and a tagged string in step. Text set from outside is parsed into runs and
 * inserted with or without a highlight background; edits are read back character by character, put
 * into tagged form and announced when that differs from the last one. m_suppress silences the
 * editor's signals during a load, m_pointerDown holds the button back during a mouse drag, and
 * m_removeMode carries the choice made in ShowButton over to ApplyAction. m_taggedText is what a
 * reload starts from, m_lastSerialized what later edits are compared with.
 */
#include "Components/HighlightEditBox.h"

#include "Components/HighlightedText.h"
#include "Platform/AppHandles.h"

#include <QEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Lexiwand::Components {

namespace {
const QColor kLight(255, 255, 153);
const QColor kDark(128, 128, 26);

bool IsHighlighted(const QTextCharFormat& format) {
    return format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush &&
           HighlightEditBox::IsHighlightColor(format.background().color());
}
}  // namespace

HighlightEditBox::HighlightEditBox(QWidget* parent) : QWidget(parent) {
    m_editor = new QTextEdit(this);
    // Pasted formatting would be markup the tagged form cannot hold.
    m_editor->setAcceptRichText(false);
    m_editor->installEventFilter(this);
    m_editor->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    m_button = new QToolButton(this);
    m_button->setCheckable(true);
    m_button->setText(QStringLiteral("U"));
    // Taking the focus would send the editor a FocusOut, and the event filter would hide the
    // button before its click arrived.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->hide();
    connect(m_button, &QToolButton::clicked, this, [this] { ApplyAction(); });
    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        if (!m_suppress) PushTaggedText();
    });
    connect(m_editor, &QTextEdit::selectionChanged, this, [this] {
        if (!m_suppress && !m_pointerDown) UpdateActionButton();
    });
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!m_suppress && !m_pointerDown) UpdateActionButton();
    });
    LoadDocument();
}

QColor HighlightEditBox::HighlightColor() const {
    return palette().color(QPalette::Base).lightness() < 128 ? kDark : kLight;
}

bool HighlightEditBox::IsHighlightColor(const QColor& color) {
    const QRgb rgb = color.rgb();
    return rgb == kLight.rgb() || rgb == kDark.rgb();
}

void HighlightEditBox::SetTaggedText(const QString& taggedText) {
    // A stored text in another spelling of what is shown ("&#233;", a raw "<") comes back unchanged
    // from its binding: reloading it would throw away the caret.
    if (taggedText == m_taggedText && !m_editor->document()->isEmpty()) return;
    m_taggedText = taggedText;
    LoadDocument();
}

void HighlightEditBox::LoadDocument() {
    m_suppress = true;
    m_editor->document()->clear();
    QTextCursor cursor(m_editor->document());
    QTextCharFormat plain;
    plain.setBackground(Qt::NoBrush);
    QTextCharFormat highlighted;
    highlighted.setBackground(HighlightColor());
    for (const HighlightedRun& run : HighlightedText::Parse(m_taggedText))
        cursor.insertText(run.Text, run.Highlighted ? highlighted : plain);
    m_suppress = false;
    // The baseline is what the editor gives back, not m_taggedText, so another spelling of the
    // same text is not announced as an edit.
    m_lastSerialized = Serialize();
    HideButton();
}

bool HighlightEditBox::IsHighlightedAt(int position) const {
    const QTextDocument* document = m_editor->document();
    // Positions outside the text count as not highlighted, so callers may probe one before the
    // start or one past the end, and the loops in ApplyAction stop there. The - 1 leaves out the
    // document's closing paragraph mark.
    if (position < 0 || position >= document->characterCount() - 1) return false;
    if (document->characterAt(position) == QChar::ParagraphSeparator)
        return IsHighlightedAt(position - 1) && IsHighlightedAt(position + 1);
    const QTextBlock block = document->findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(position)) return IsHighlighted(fragment.charFormat());
    }
    return false;
}

// Neighbouring characters of equal state share a run: "abc" with "b" highlighted gives three runs
// and "a<u>b</u>c". Light and dark highlights join, as just the yes or no is compared.
QString HighlightEditBox::Serialize() const {
    QList<HighlightedRun> runs;
    const QTextDocument* document = m_editor->document();
    const int length = document->characterCount() - 1;  // without the closing paragraph mark
    for (int position = 0; position < length; ++position) {
        const bool highlighted = IsHighlightedAt(position);
        if (runs.isEmpty() || runs.back().Highlighted != highlighted) runs.append({QString(), highlighted, {}});
        const QChar c = document->characterAt(position);
        runs.back().Text += c == QChar::ParagraphSeparator || c == QChar::LineSeparator ? QChar(u'\n') : c;
    }
    return HighlightedText::ToTaggedHtml(runs);
}

void HighlightEditBox::PushTaggedText() {
    const QString text = Serialize();
    if (text == m_lastSerialized) return;
    // Both fields are set before the signal, so a slot that hands the same text back to
    // SetTaggedText finds it equal and does not reload a filled editor.
    m_lastSerialized = text;
    m_taggedText = text;
    emit TaggedTextChanged(text);
}

void HighlightEditBox::UpdateActionButton() {
    if (!m_editor->hasFocus()) return HideButton();
    const QTextCursor cursor = m_editor->textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    if (start < end) {
        bool all = true;
        // One plain character is enough to make the button add, so a mixed selection becomes
        // highlighted as a whole.
        for (int position = start; position < end && all; ++position) all = IsHighlightedAt(position);
        return ShowButton(all);
    }
    // The caret needs highlighted text on both sides: for a run at positions 2 to 4 the button
    // shows at 3 and 4, not at 2 or 5.
    if (start > 0 && IsHighlightedAt(start - 1) && IsHighlightedAt(start)) return ShowButton(true);
    HideButton();
}

void HighlightEditBox::ShowButton(bool removeMode) {
    m_removeMode = removeMode;
    m_button->setChecked(removeMode);
    m_button->setToolTip(Platform::AppHandles::ResourceLoader().GetString(
        removeMode ? QStringLiteral("HighlightEditBox_RemoveHighlight") : QStringLiteral("HighlightEditBox_AddHighlight")));
    m_button->adjustSize();
    m_button->show();
    m_button->raise();
    // Over the selection, or under it when there is no room above.
    QTextCursor cursor = m_editor->textCursor();
    QTextCursor startCursor(cursor);
    startCursor.setPosition(cursor.selectionStart());
    QTextCursor endCursor(cursor);
    endCursor.setPosition(cursor.selectionEnd());
    const QPoint offset = m_editor->viewport()->mapTo(this, QPoint(0, 0));
    const QRect rect = m_editor->cursorRect(startCursor).united(m_editor->cursorRect(endCursor)).translated(offset);
    const QSize size = m_button->size();
    // Centred on the selection, then kept inside: x 190, width 4, button 24 and widget 200 give
    // 180, cut to 176. The inner max keeps the upper bound from falling below 0, the lower one,
    // which std::clamp requires.
    const int x = std::clamp(rect.x() + (rect.width() - size.width()) / 2, 0, std::max(0, width() - size.width()));
    int y = rect.top() - size.height() - 6;
    if (y < 0) y = std::min(rect.bottom() + 6, std::max(0, height() - size.height()));
    m_button->move(x, y);
}

void HighlightEditBox::HideButton() {
    m_button->hide();
    m_button->setChecked(false);
}

void HighlightEditBox::ApplyAction() {
    QTextCursor cursor = m_editor->textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QTextCharFormat format;
    if (m_removeMode) {
        format.setBackground(Qt::NoBrush);
        int from = start;
        int to = end;
        if (start == end) {
            // The whole run around the caret.
            if (!IsHighlightedAt(start)) return;
            // With positions 2 to 4 highlighted and the caret at 3, from goes back to 2 and to
            // ends at 5, one past the run.
            to = start + 1;
            while (IsHighlightedAt(from - 1)) --from;
            while (IsHighlightedAt(to)) ++to;
        }
        QTextCursor range(m_editor->document());
        range.setPosition(from);
        range.setPosition(to, QTextCursor::KeepAnchor);
        range.mergeCharFormat(format);
    } else {
        format.setBackground(HighlightColor());
        cursor.mergeCharFormat(format);
        cursor.setPosition(end);
        m_editor->setTextCursor(cursor);
    }
    // The format change raises textChanged, so the text has normally been pushed by now and this
    // call finds nothing new. HideButton comes last because moving the cursor can show the button
    // again.
    PushTaggedText();
    HideButton();
}

// Selection signals are ignored while the pointer is down, and the release evaluates the result
// once. m_pointerDown is cleared before the editor handles the release, so a selection change made
// there still updates the button. Events are watched here, not consumed.
bool HighlightEditBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_pointerDown = true;
            HideButton();
        } else if (event->type() == QEvent::MouseButtonRelease && m_pointerDown) {
            m_pointerDown = false;
            UpdateActionButton();
        }
    } else if (watched == m_editor && event->type() == QEvent::FocusOut) {
        HideButton();
    }
    return QWidget::eventFilter(watched, event);
}

// The reload starts from m_taggedText, which PushTaggedText keeps current, so edits survive it.
void HighlightEditBox::changeEvent(QEvent* event) {
    // Runs take the colour of the new theme.
    if (event->type() == QEvent::PaletteChange) LoadDocument();
    QWidget::changeEvent(event);
}

}  // namespace Lexiwand::Components
