/*
 * Turns a laid-out article document into a widget without scrolling of its own. The constructor
 * takes over the document, starts at height zero and lets the layout's size signal set the height.
 * Clicks on anchors go to the document's actions, tooltips come from the character format under
 * the mouse, and wheel turns are passed up.
 */
#include "Lookups/Rendering/ArticleTextBlock.h"

#include <QAbstractTextDocumentLayout>
#include <QHelpEvent>
#include <QtMath>
#include <QToolTip>
#include <QWheelEvent>

namespace Lexiwand::Lookups::Rendering {

ArticleTextBlock::ArticleTextBlock(std::unique_ptr<ArticleTextDocument> document, QWidget* parent)
    : QTextBrowser(parent), m_document(document.release()) {
    m_document->setParent(this);
    setDocument(m_document);
    // With link opening off the browser only emits anchorClicked; otherwise it would try to load
    // an address such as "action:0" as its next document.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { Activate(url.toString()); });
    // The text browser lays the text out at its own width; the block is exactly as high as that.
    connect(m_document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF& size) { setFixedHeight(qCeil(size.height())); });
}

bool ArticleTextBlock::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The help position is relative to the widget, while cursorForPosition expects viewport
        // coordinates.
        const QPoint inViewport = viewport()->mapFrom(this, help->pos());
        const QString tip = cursorForPosition(inViewport).charFormat().toolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QTextBrowser::event(event);
}

void ArticleTextBlock::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

}  // namespace Lexiwand::Lookups::Rendering
