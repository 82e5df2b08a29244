#pragma once
// The dictionaries page of the main window: the user's dictionaries in the order cards ask them
// (one row each: position, name, switch, busy ring or error mark, AI badge), the information
// control for the selected one, and an add menu (import an archive, browse the catalogue). Rows
// are reordered by dragging or with the context menu (Up, Down, Delete); either is one move of the
// controller's list, which saves it. A dictionary added to the list becomes the selected one.
//
// The page owns no data: the list is the controller's ActiveDictionaries. Nothing blocks the UI
// thread: the archive picker and the dialogs are opened with open(), and imports run in the
// controller. UI thread only; the controller must outlive the page.

#include "Core/Dictionaries/Models/Dictionary.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QFileDialog;
class QListView;
class QMenu;
class QToolButton;

namespace Lexiwand::Core::Dictionaries {
class DictionariesDataController;
}

namespace Lexiwand::Core::Dictionaries::Views {

class DictionariesListModel;
class DictionaryInfoControl;
class DictionaryRowWidget;
class ManageDictionariesContentDialog;

class DictionariesView : public QWidget {
public:
    // controller: null means DictionariesDataController::Instance().
    explicit DictionariesView(DictionariesDataController* controller = nullptr, QWidget* parent = nullptr);
    ~DictionariesView() override;

    DictionariesDataController& Controller() const { return m_controller; }
    QListView* List() const { return m_list; }
    DictionariesListModel* ListModel() const { return m_model; }
    DictionaryInfoControl* Info() const { return m_info; }
    QMenu* ContextMenu() const { return m_contextMenu; }
    QMenu* AddMenu() const { return m_addMenu; }
    DictionaryRowWidget* RowWidget(int row) const;
    // The catalogue dialog, once it was opened.
    ManageDictionariesContentDialog* CatalogDialog() const;
    // The archive picker while it is open.
    QFileDialog* ArchivePicker() const;

    // Opens the context menu for the row at `row` (none for -1) at a point of the list's viewport;
    // `popup` false prepares its items without showing it.
    void OpenContextMenu(int row, const QPoint& viewportPoint, bool popup = true);
    void MoveContextMenuTarget(int delta);
    void DeleteContextMenuTarget();
    // Shows the archive picker; the chosen archive is imported.
    void ImportCustomDictionary();
    void ImportArchive(const QString& path);
    void OpenManagementDialog();

private:
    void AddRowWidgets(int first, int last);
    void ScheduleRenumbering();
    void Renumber();
    void OnCurrentChanged();
    void SelectDictionary(const Models::Dictionary* dictionary);

    DictionariesDataController& m_controller;
    DictionariesListModel* m_model;
    QListView* m_list;
    DictionaryInfoControl* m_info;
    QToolButton* m_addButton;
    QMenu* m_addMenu;
    QMenu* m_contextMenu;
    QAction* m_upAction;
    QAction* m_downAction;
    QAction* m_deleteAction;
    Models::DictionaryPtr m_contextTarget;
    bool m_renumberPending = false;
    QPointer<ManageDictionariesContentDialog> m_catalog;
    QPointer<QFileDialog> m_picker;
};

}  // namespace Lexiwand::Core::Dictionaries::Views
