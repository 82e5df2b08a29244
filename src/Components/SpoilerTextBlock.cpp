/*
 * Swaps a text block and a button in one layout, so that one of the two is visible at a time.
 * Setters and Reveal only change the two flags behind IsHidden, then call UpdateState, which must
 * follow every such change.
 */
#include "Components/SpoilerTextBlock.h"

#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace Lexiwand::Components {

SpoilerTextBlock::SpoilerTextBlock(QWidget* parent)
    : QWidget(parent), m_textBlock(new HighlightedTextBlock(this)), m_revealButton(new QPushButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textBlock);
    layout->addWidget(m_revealButton);
    m_revealButton->setText(Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("SpoilerTextBlock_Reveal")));
    connect(m_revealButton, &QPushButton::clicked, this, &SpoilerTextBlock::Reveal);
    UpdateState();
}

void SpoilerTextBlock::SetText(const QString& text) {
    m_textBlock->SetText(text);
    m_revealed = false;
    UpdateState();
}

void SpoilerTextBlock::SetIsContentHidden(bool hidden) {
    m_isContentHidden = hidden;
    m_revealed = false;
    UpdateState();
}

void SpoilerTextBlock::Reveal() {
    m_revealed = true;
    // Runs before the command, so the command already finds the text visible and IsHidden false.
    UpdateState();
    if (m_revealCommand) m_revealCommand();
}

void SpoilerTextBlock::UpdateState() {
    const bool hidden = IsHidden();
    m_textBlock->setVisible(!hidden);
    m_revealButton->setVisible(hidden);
}

}  // namespace Lexiwand::Components
