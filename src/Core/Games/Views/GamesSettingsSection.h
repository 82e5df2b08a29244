#pragma once
// The games section of the settings page: one row per game profile, most recently used first,
// with its icon, name, freeze mode, focus permission, a borderless-window command and removal,
// and a button that adds the game whose window the user clicks. Rows follow the profiles and the
// list as they change; every edit marks the profile as the user's and saves in the background
// through the games service. Choosing suspension checks whether the program can reach the game
// and starts the privileged helper when only it can.
//
// A standalone widget: the settings page adds it as one of its sections. UI thread only.

#include "Core/Games/GamesService.h"
#include "Helpers/System/SuspendReach.h"
#include "Platform/Task.h"
#include "Platform/X11/X11Connection.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace Lexiwand::Components {
class BindingTable;
}

class QComboBox;
class QToolButton;
class QVBoxLayout;

namespace Lexiwand::Core::Games {

class ElevatedFreezeService;

namespace Views {

// A window the user picked, with its process's names; empty names when nothing was picked.
struct PickedWindow {
    Platform::X11::WindowId Window = 0;
    QString ExecutableName;
    QString ExecutablePath;
    QString Title;
};

class GamesSettingsSection : public QWidget {
    Q_OBJECT
public:
    // Everything the section asks of the desktop; empty members take the X11 ones.
    struct Services {
        ElevatedFreezeService* Freeze = nullptr;
        // Lets the user click a window (crosshair pointer, Esc cancels); runs on the pool.
        std::function<PickedWindow()> PickWindow;
        // How far the program reaches the running game of an executable; runs on the pool.
        std::function<Helpers::System::SuspendReach(const QString& executableName)> ReachOf;
        // The game's main window, 0 when it is not running.
        std::function<Platform::X11::WindowId(const QString& executableName)> FindMainWindow;
        // Whether the program may change that window's process (its owner can be opened).
        std::function<bool(Platform::X11::WindowId)> CanReachWindow;
        // Makes the window borderless.
        std::function<Platform::Task<void>(Platform::X11::WindowId)> MakeBorderless;
        // Shows a message; the program's dialog line when empty.
        std::function<void(const QString& title, const QString& text)> ShowDialog;
    };

    GamesSettingsSection(GamesService& games, Services services, QWidget* parent = nullptr);
    ~GamesSettingsSection() override;

    bool IsExpanded() const;
    void SetExpanded(bool expanded);

    // The row handlers, also what tests drive.
    Platform::Task<void> AddGameAsync();
    Platform::Task<void> ChangeFreezeModeAsync(const GameProfilePtr& profile, int index);
    void ChangeFocusOverlay(const GameProfilePtr& profile, bool allowed);
    Platform::Task<void> MakeBorderlessAsync(const GameProfilePtr& profile);
    void RemoveGame(const GameProfilePtr& profile);

    // The row widget of a profile (tests find its controls by object name), or null.
    QWidget* RowOf(const GameProfilePtr& profile) const;
    int RowCount() const;

    // The freeze-mode box's index of a mode, and whether the warning icon shows.
    static int FreezeModeIndex(GameFreezeMode mode) { return static_cast<int>(mode); }
    static bool SuspendWarningVisible(GameFreezeMode mode, bool blocked) { return mode == GameFreezeMode::Process && blocked; }

    // The X11 picker: grabs the pointer until a click and names the clicked window's process.
    static PickedWindow PickWindowOnScreen();

private:
    struct Row {
        GameProfilePtr Profile;
        QWidget* Widget;
        std::unique_ptr<Components::BindingTable> Bindings;
    };
    void Rebuild();
    Row MakeRow(const GameProfilePtr& profile);

    GamesService& m_games;
    Services m_services;
    QToolButton* m_expander = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    std::vector<Row> m_rowWidgets;
    int m_subscription = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace Views
}  // namespace Lexiwand::Core::Games
