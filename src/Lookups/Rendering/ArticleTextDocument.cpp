/*
 * Keeps link actions in a list and hands out their positions as anchor addresses; actions are only
 * appended, so an address stays valid as long as the document lives.
 */
#include "Lookups/Rendering/ArticleTextDocument.h"

namespace Lexiwand::Lookups::Rendering {

namespace {
const QString kActionPrefix = QStringLiteral("action:");
}

QString ArticleTextDocument::AddAction(std::function<void()> action) {
    m_actions.push_back(std::move(action));
    return kActionPrefix + QString::number(m_actions.size() - 1);
}

bool ArticleTextDocument::Activate(const QString& href) {
    if (!href.startsWith(kActionPrefix)) return false;
    bool ok = false;
    const qsizetype index = href.mid(kActionPrefix.size()).toLongLong(&ok);
    // With two actions "action:0" and "action:1" run, while "action:2", "action:-1" and "action:x"
    // give false.
    if (!ok || index < 0 || index >= static_cast<qsizetype>(m_actions.size())) return false;
    // A copy: the action may redraw the article and so replace this document.
    const std::function<void()> action = m_actions[static_cast<size_t>(index)];
    if (action) action();
    return true;
}

}  // namespace Lexiwand::Lookups::Rendering
