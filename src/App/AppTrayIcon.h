#pragma once
// The program's icon in the notification area, with tooltip "Lexiwand". A left click runs the open
// action; the context menu offers Open, Recognize words (showing the lookup shortcut), the two app
// modes as an exclusive pair with a check on the current one, and Exit. The menu is rebuilt every time it opens, so it
// always shows the current shortcut and mode. UI thread only.

#include "App/TrayMenu.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QSystemTrayIcon;

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::App {

class AppTrayIcon : public QObject {
public:
    using Action = std::function<void()>;

    // Throws ArgumentError "Failed to load icon from <path>" when the icon file cannot be loaded.
    // The icon is resolved against the installed folder, never the working folder.
    AppTrayIcon(Action open, Action recognize, Action exit, Core::Settings::SettingsController& settings,
                QObject* parent = nullptr);
    ~AppTrayIcon() override;

    static QString IconPath();
    QSystemTrayIcon* Icon() const { return m_icon.get(); }
    TrayMenu* Menu() const { return m_menu.get(); }

    // Clears and refills the menu; runs when it is about to show.
    void BuildMenu();
    // Checks the item of the current mode and unchecks the others.
    void UpdateModeGlyphs();
    // Tells the user something that needs their attention: the tray's balloon where a tray shows the
    // icon, otherwise a message box that does not block. Plain text.
    void ShowWarning(const QString& message);
    // Takes the icon out of the notification area; idempotent.
    void Dispose();

private:
    QAction* BuildModeItem(const QString& key, const char* fallback, int mode);

    Action m_open, m_recognize, m_exit;
    Core::Settings::SettingsController& m_settings;
    std::unique_ptr<TrayMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::vector<std::pair<QAction*, int>> m_modeItems;
    QActionGroup* m_modeGroup = nullptr;  // owned by the menu
};

}  // namespace Lexiwand::App
