/*
 * Shows a message with a severity colour, an action button and a close button, with room for a
 * progress stage and bar below. The constructor builds everything and leaves the bar hidden with
 * severity 0; Open and Close then control it, while the setters can be called in either state.
 */
#include "Core/SavedWords/Views/AnkiSyncInfoBar.h"

#include "Components/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Lexiwand::Core::SavedWords::Views {

AnkiSyncInfoBar::AnkiSyncInfoBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("AnkiSyncInfoBar"));
    setFrameShape(QFrame::StyledPanel);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    // Failure messages carry outside text.
    m_message->setTextFormat(Qt::PlainText);
    m_action = new QPushButton(this);
    m_close = new QToolButton(this);
    m_close->setText(QStringLiteral("✕"));
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, &AnkiSyncInfoBar::Close);

    m_progressPanel = new QWidget(this);
    m_stage = new QLabel(m_progressPanel);
    m_stage->setTextFormat(Qt::PlainText);
    m_progress = new QProgressBar(m_progressPanel);
    m_progress->setTextVisible(false);
    auto* progressLayout = new QVBoxLayout(m_progressPanel);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(m_stage);
    progressLayout->addWidget(m_progress);
    m_progressPanel->hide();

    auto* row = new QHBoxLayout;
    row->addWidget(m_message, 1);
    row->addWidget(m_action);
    row->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_progressPanel);
    SetSeverity(0);
    hide();
}

// m_open is kept apart from Qt's visibility, which is also false whenever a parent is hidden.
void AnkiSyncInfoBar::Open() {
    m_open = true;
    show();
}

void AnkiSyncInfoBar::Close() {
    m_open = false;
    hide();
}

// Values outside 0 to 3 are clamped before the cast to the enum: 7 becomes 3 and -2 becomes 0.
void AnkiSyncInfoBar::SetSeverity(int severity) {
    m_severity = std::clamp(severity, 0, 3);
    // 0..3 are informational, success, warning and error, in the palette's light or dark form.
    Components::ThemeColors::StyleInfoBar(this, Components::InfoBarSeverity(m_severity));
}

QString AnkiSyncInfoBar::Message() const { return m_message->text(); }

void AnkiSyncInfoBar::SetMessage(const QString& message) {
    m_message->setText(message);
    // An empty message hides its label.
    m_message->setVisible(!message.isEmpty());
}

// Asks isHidden and not isVisible, so the answer is right even while the bar itself is not shown.
bool AnkiSyncInfoBar::IsClosable() const { return !m_close->isHidden(); }

void AnkiSyncInfoBar::SetClosable(bool closable) { m_close->setVisible(closable); }

// A maximum of 0 or less means the length is unknown, and the value is then ignored. Otherwise 12
// of 10 is shown as 10.
void AnkiSyncInfoBar::SetProgress(const QString& stage, int value, int maximum) {
    m_stage->setText(stage);
    // A range of 0..0 is the bar's indeterminate form.
    m_progress->setRange(0, std::max(maximum, 0));
    if (maximum > 0) m_progress->setValue(std::clamp(value, 0, maximum));
}

}  // namespace Lexiwand::Core::SavedWords::Views
