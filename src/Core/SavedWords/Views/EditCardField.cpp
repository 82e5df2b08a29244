/*
 * Keeps one editor field's widgets in step with five flags. Each flag setter stores its value and
 * calls Update, which works out visibility, arrow and enabled state from the flags together, so
 * the setters can be called in any order. The content is a replaceable child of the body, above
 * the marks and the busy bar. An event filter on it passes its resizes to MatchMarksToContent,
 * which holds the widths of what sits below.
 */
#include "Core/SavedWords/Views/EditCardField.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Lexiwand::Core::SavedWords::Views {

namespace {
QFrame* NewMark(QWidget* parent, const char* color) {
    auto* mark = new QFrame(parent);
    mark->setFixedHeight(2);
    mark->setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(color)));
    return mark;
}
}  // namespace

EditCardField::EditCardField(QWidget* parent) : QWidget(parent) {
    m_headerButton = new QToolButton(this);
    m_headerButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_headerButton->setAutoRaise(true);
    m_requiredMark = new QLabel(QStringLiteral("*"), this);
    m_body = new QWidget(this);
    m_missingMark = NewMark(m_body, "#d13438");
    m_aiFilledMark = NewMark(m_body, "#8764b8");
    m_progress = new QProgressBar(m_body);
    m_progress->setRange(0, 0);  // indeterminate
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_headerButton);
    header->addWidget(m_requiredMark);
    header->addStretch(1);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    for (QWidget* under : {static_cast<QWidget*>(m_missingMark), static_cast<QWidget*>(m_aiFilledMark),
                           static_cast<QWidget*>(m_progress)})
        body->addWidget(under, 0, Qt::AlignLeft);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(header);
    layout->addWidget(m_body);

    connect(m_headerButton, &QToolButton::clicked, this, [this] { SetIsExpanded(!m_isExpanded); });
    Update();
}

QString EditCardField::Header() const { return m_headerButton->text(); }
void EditCardField::SetHeader(const QString& header) { m_headerButton->setText(header); }

// Passing the current content again must return early, or the widget would be deleted just before
// being inserted. Null is allowed and leaves the body with the marks and bar alone.
void EditCardField::SetFieldContent(QWidget* content) {
    if (content == m_content) return;
    if (m_content) {
        m_content->removeEventFilter(this);
        delete m_content;
    }
    m_content = content;
    if (m_content) {
        // Index 0 keeps the content above the marks, and inserting it into the layout makes m_body
        // its parent and owner.
        static_cast<QVBoxLayout*>(m_body->layout())->insertWidget(0, m_content);
        m_content->installEventFilter(this);
    }
    // The filter reports later resizes only, so the width the content already has is applied here.
    // Update then gives the new content the enabled state of the current loading flag.
    MatchMarksToContent();
    Update();
}

void EditCardField::SetIsExpanded(bool value) { m_isExpanded = value; Update(); }
void EditCardField::SetIsRequired(bool value) { m_isRequired = value; Update(); }
void EditCardField::SetIsMissing(bool value) { m_isMissing = value; Update(); }
void EditCardField::SetIsAiFilled(bool value) { m_isAiFilled = value; Update(); }
void EditCardField::SetIsLoading(bool value) { m_isLoading = value; Update(); }

// Loading hides the two marks without clearing their flags, so they come back by themselves when
// loading ends.
void EditCardField::Update() {
    m_headerButton->setArrowType(m_isExpanded ? Qt::DownArrow : Qt::RightArrow);
    m_requiredMark->setVisible(m_isRequired);
    m_body->setVisible(m_isExpanded);
    if (m_content) m_content->setEnabled(!m_isLoading);
    m_missingMark->setVisible(m_isMissing && !m_isLoading);
    m_aiFilledMark->setVisible(m_isAiFilled && !m_isLoading);
    m_progress->setVisible(m_isLoading);
}

void EditCardField::MatchMarksToContent() {
    // Content 300 wide gives 298. No content gives 0 - 2, which the lower bound turns into 0.
    const int width = std::max(0, (m_content ? m_content->width() : 0) - 2);
    for (QWidget* under : {static_cast<QWidget*>(m_missingMark), static_cast<QWidget*>(m_aiFilledMark),
                           static_cast<QWidget*>(m_progress)})
        under->setFixedWidth(width);
}

bool EditCardField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::Resize) MatchMarksToContent();
    return QWidget::eventFilter(watched, event);
}

}  // namespace Lexiwand::Core::SavedWords::Views
