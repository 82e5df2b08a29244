/*
 * Handles mouse releases and selection keys before QMenu does, because QMenu's own handlers would
 * close the menu; whatever TriggerKeepingOpen declines goes on to them.
 */
#include "App/TrayMenu.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace Lexiwand::App {

namespace {
constexpr const char* kKeepsMenuOpen = "lexiwandKeepsMenuOpen";
}

void TrayMenu::SetKeepsMenuOpen(QAction* action) {
    action->setProperty(kKeepsMenuOpen, true);
}

bool TrayMenu::TriggerKeepingOpen(QAction* action) {
    // Null (no item under the pointer), disabled and unmarked actions are declined; an action
    // without the property reads as false.
    if (!action || !action->isEnabled() || !action->property(kKeepsMenuOpen).toBool()) return false;
    action->trigger();
    update();
    return true;
}

void TrayMenu::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && TriggerKeepingOpen(actionAt(event->position().toPoint()))) {
        event->accept();
        return;
    }
    QMenu::mouseReleaseEvent(event);
}

void TrayMenu::keyPressEvent(QKeyEvent* event) {
    // Return, Enter and Space act on the highlighted item just as a click does.
    const bool select = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (select && TriggerKeepingOpen(activeAction())) {
        event->accept();
        return;
    }
    QMenu::keyPressEvent(event);
}

}  // namespace Lexiwand::App
