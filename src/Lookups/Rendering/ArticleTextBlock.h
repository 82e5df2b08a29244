#pragma once
// The rich text block that shows one drawn article section: a read-only, selectable QTextBrowser
// without frame or scroll bars whose height follows its text at the width it is given. Clicked
// anchors run the document's actions. UI thread only.

#include "Lookups/Rendering/ArticleTextDocument.h"

#include <QTextBrowser>

#include <memory>

namespace Lexiwand::Lookups::Rendering {

class ArticleTextBlock : public QTextBrowser {
    Q_OBJECT
public:
    // Shows and owns the document.
    explicit ArticleTextBlock(std::unique_ptr<ArticleTextDocument> document, QWidget* parent = nullptr);

    ArticleTextDocument* Document() const { return m_document; }
    // As a click on the anchor with this address.
    bool Activate(const QString& href) { return m_document->Activate(href); }

protected:
    bool event(QEvent* event) override;
    // The block never scrolls, and Ctrl+wheel zooms the whole card, not this block's text (a
    // read-only QTextEdit zooms itself): the wheel goes on to the card.
    void wheelEvent(QWheelEvent* event) override;

private:
    ArticleTextDocument* m_document;
};

}  // namespace Lexiwand::Lookups::Rendering
