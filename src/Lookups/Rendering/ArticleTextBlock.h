#pragma once
// The rich text block of one drawn article section: a read-only, selectable QTextBrowser without
// frame or scroll bars whose height follows its text at the width it is given. Links inside it are
// anchors with internal addresses ("action:N") that run the block's own actions; nothing is ever
// opened by the browser itself. UI thread only.

#include <QTextBrowser>

#include <functional>
#include <vector>

namespace Lexiwand::Lookups::Rendering {

class ArticleTextBlock : public QTextBrowser {
    Q_OBJECT
public:
    explicit ArticleTextBlock(QWidget* parent = nullptr);

    // Registers what a click on an anchor does; returns the anchor's address.
    QString AddAction(std::function<void()> action);
    // Runs the action behind an anchor address; false for an address of no action.
    bool Activate(const QString& href);

protected:
    bool event(QEvent* event) override;

private:
    std::vector<std::function<void()>> m_actions;
};

}  // namespace Lexiwand::Lookups::Rendering
