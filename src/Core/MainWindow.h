#pragma once
// The program's one ordinary window: a menu of three pages (dictionaries, saved words, settings)
// beside the selected page, a header over the page that holds the usage meter of the AI features
// when the program has one, an update button shown only while an update is required, and a size
// and position remembered between runs. The window manager draws the title bar, so there are no
// drag regions to keep. Closing deletes the window (WA_DeleteOnClose) and never ends the program;
// the next request builds a new one, which restores the saved placement. UI thread only.

#include "Core/MainPage.h"

#include <QMainWindow>
#include <functional>

class QHBoxLayout;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace Lexiwand::Platform {
class SettingsContainer;
}

namespace Lexiwand::Core {

class MainWindow : public QMainWindow {
public:
    static constexpr int kMinimumWidth = 900;
    static constexpr int kMinimumHeight = 600;
    // The settings key of the saved placement (Qt's saveGeometry, base64).
    static constexpr const char* kPersistenceId = "MainWindowPersistanceId";

    // Builds the page of a menu item; a null page (and the default factory) gives a placeholder
    // until the page's view exists.
    using PageFactory = std::function<QWidget*(MainPage page)>;

    // placementStore: where the placement is kept (the program's settings container by default).
    explicit MainWindow(Platform::SettingsContainer* placementStore = nullptr, PageFactory pages = {},
                        QWidget* parent = nullptr);

    // Selects the menu item of `page`; the page follows the selection. Selecting the current page
    // again changes nothing.
    void NavigateTo(MainPage page);
    std::optional<MainPage> CurrentPage() const;
    // Shows the update button for status Required (2), hides it otherwise.
    void SetUpdateButtonVisibility(int updateStatus);
    // Puts the usage meter at the end of the header (the window owns it); null removes it.
    void SetUsageMeter(QWidget* meter);
    QWidget* UsageMeter() const { return m_usageMeter; }
    // Called when the update button is clicked.
    std::function<void()> OnUpdateClicked;
    // Shows the window and brings it to the front, also over another program's window.
    void ActivateFromCode();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RestorePlacement();
    void SavePlacement();
    void OnSelectionChanged(int row);

    Platform::SettingsContainer& m_placementStore;
    PageFactory m_pages;
    QListWidget* m_menu;
    QStackedWidget* m_content;
    QPushButton* m_updateButton;
    QHBoxLayout* m_header;
    QWidget* m_usageMeter = nullptr;
};

}  // namespace Lexiwand::Core
