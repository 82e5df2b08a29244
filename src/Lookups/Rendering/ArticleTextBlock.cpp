#include "Lookups/Rendering/ArticleTextBlock.h"

#include <QAbstractTextDocumentLayout>
#include <QHelpEvent>
#include <QtMath>
#include <QToolTip>

namespace Lexiwand::Lookups::Rendering {

namespace {
const QString kActionPrefix = QStringLiteral("action:");
}

ArticleTextBlock::ArticleTextBlock(QWidget* parent) : QTextBrowser(parent) {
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
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { Activate(url.toString()); });
    // The text browser lays the text out at its own width; the block is exactly as high as that.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF& size) { setFixedHeight(qCeil(size.height())); });
}

QString ArticleTextBlock::AddAction(std::function<void()> action) {
    m_actions.push_back(std::move(action));
    return kActionPrefix + QString::number(m_actions.size() - 1);
}

bool ArticleTextBlock::Activate(const QString& href) {
    if (!href.startsWith(kActionPrefix)) return false;
    bool ok = false;
    const qsizetype index = href.mid(kActionPrefix.size()).toLongLong(&ok);
    if (!ok || index < 0 || index >= static_cast<qsizetype>(m_actions.size())) return false;
    // A copy: the action may redraw the article and so replace this block's actions.
    const std::function<void()> action = m_actions[static_cast<size_t>(index)];
    if (action) action();
    return true;
}

bool ArticleTextBlock::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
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

}  // namespace Lexiwand::Lookups::Rendering
