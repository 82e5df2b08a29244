#pragma once
// The drawn text of one article section with what its links do. Links are anchors with internal
// addresses ("action:N") that run the document's own actions; nothing is ever opened by a
// browser. UI thread only.

#include <QTextDocument>

#include <functional>
#include <vector>

namespace Lexiwand::Lookups::Rendering {

class ArticleTextDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

    // Registers what a click on an anchor does; returns the anchor's address.
    QString AddAction(std::function<void()> action);
    // Runs the action behind an anchor address; false for an address of no action.
    bool Activate(const QString& href);

private:
    std::vector<std::function<void()>> m_actions;
};

}  // namespace Lexiwand::Lookups::Rendering
