#pragma once
// The tray icon's menu. A click on an item marked with SetKeepsMenuOpen runs the item and leaves
// the menu open, so the user sees the check mark move; every other item closes it as usual.
// (A D-Bus tray host draws its own menu from the actions and closes it on any click.)

#include <QMenu>

namespace Lexiwand::App {

class TrayMenu : public QMenu {
public:
    using QMenu::QMenu;
    static void SetKeepsMenuOpen(QAction* action);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // True when it ran an item that keeps the menu open.
    bool TriggerKeepingOpen(QAction* action);
};

}  // namespace Lexiwand::App
