#pragma once
// Shows tagged text read-only with the highlighted runs marked (see HighlightedText for what is
// read as markup; everything else shows literally). UI thread only.

#include "Components/HighlightedText.h"

#include <QWidget>

class QLabel;

namespace Lexiwand::Components {

class HighlightedTextBlock : public QWidget {
    Q_OBJECT
public:
    explicit HighlightedTextBlock(QWidget* parent = nullptr);

    const QString& Text() const { return m_text; }
    void SetText(const QString& text);
    // What is shown, and where the highlights are in it.
    QString ShownText() const { return HighlightedText::PlainText(m_runs); }
    QList<HighlightRange> Highlights() const { return HighlightedText::Highlights(m_runs); }
    QLabel* Label() const { return m_label; }

private:
    QString m_text;
    QList<HighlightedRun> m_runs;
    QLabel* m_label;
};

}  // namespace Lexiwand::Components
