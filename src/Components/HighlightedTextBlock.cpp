#include "Components/HighlightedTextBlock.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Lexiwand::Components {

namespace {
// The light theme's transparent yellow behind highlighted runs.
const QString kHighlightColor = QStringLiteral("rgba(255,235,59,0.45)");
}  // namespace

HighlightedTextBlock::HighlightedTextBlock(QWidget* parent) : QWidget(parent), m_label(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    m_label->setWordWrap(true);
    // Built from escaped text only (HighlightedText::ToQtHtml), so outside text cannot add markup.
    m_label->setTextFormat(Qt::RichText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void HighlightedTextBlock::SetText(const QString& text) {
    if (text == m_text && !m_text.isNull()) return;
    m_text = text;
    m_runs = HighlightedText::Parse(text);
    m_label->setText(HighlightedText::ToQtHtml(m_runs, kHighlightColor));
}

}  // namespace Lexiwand::Components
