#pragma once
// Tagged text that can be held back behind a reveal button; new text or a new hidden state hides
// it again. Revealing runs the reveal action once. UI thread only.

#include "Components/HighlightedTextBlock.h"

#include <functional>

class QPushButton;

namespace Lexiwand::Components {

class SpoilerTextBlock : public QWidget {
    Q_OBJECT
public:
    explicit SpoilerTextBlock(QWidget* parent = nullptr);

    const QString& Text() const { return m_textBlock->Text(); }
    void SetText(const QString& text);
    bool IsContentHidden() const { return m_isContentHidden; }
    void SetIsContentHidden(bool hidden);
    // Runs when the user reveals the text.
    void SetRevealCommand(std::function<void()> command) { m_revealCommand = std::move(command); }
    bool HasRevealCommand() const { return static_cast<bool>(m_revealCommand); }
    // Shown as hidden now (the button is up).
    bool IsHidden() const { return m_isContentHidden && !m_revealed; }
    void Reveal();

    HighlightedTextBlock* TextBlock() const { return m_textBlock; }
    QPushButton* RevealButton() const { return m_revealButton; }

private:
    void UpdateState();

    HighlightedTextBlock* m_textBlock;
    QPushButton* m_revealButton;
    bool m_isContentHidden = false;
    bool m_revealed = false;
    std::function<void()> m_revealCommand;
};

}  // namespace Lexiwand::Components
