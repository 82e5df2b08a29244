#pragma once
// The catalogue dialog: the vendor's dictionaries as a tree (source language → language pair →
// dictionary, with marks for the installed ones and for those that need a newer program), the
// information control for the selected dictionary, and Install and Close. The catalogue is
// fetched on the first showing that finds the tree empty (so a failed fetch is tried again on the
// next), with a loading bar meanwhile and an error bar when it fails (saying when online services
// are not configured, otherwise offering to try again at once); installed marks are
// refreshed on every showing. The dialog keeps 80 % of its host window's size as that resizes.
//
// Clicking a folder selects and expands it; clicking the selected folder again toggles it.
// Install adds the selected dictionary unless it is installed or needs a newer program; either
// way the dialog closes. UI thread only; the controller must outlive the dialog.

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Dictionaries/Models/RootFolder.h"

#include <QDialog>

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace Lexiwand::Core::Dictionaries::Views {

class DictionaryInfoControl;

class ManageDictionariesContentDialog : public QDialog {
public:
    enum Role { kNodeKindRole = Qt::UserRole + 1, kInstalledRole, kRequiresNewerAppRole };
    enum class NodeKind { Root = 1, Sub, Dictionary };

    // host: the window whose size the dialog follows (and its parent).
    ManageDictionariesContentDialog(DictionariesDataController& controller, QWidget* host);
    ~ManageDictionariesContentDialog() override;

    QTreeView* Tree() const { return m_tree; }
    QStandardItemModel* TreeModel() const { return m_model; }
    DictionaryInfoControl* Info() const { return m_info; }
    QPushButton* InstallButton() const { return m_install; }
    QLabel* ErrorBar() const { return m_errorBar; }
    // Shown beside the error bar after a failure that trying again may mend.
    QPushButton* RetryButton() const { return m_retry; }
    QProgressBar* LoadingIndicator() const { return m_loading; }
    // Whether a catalogue fetch is running.
    bool IsLoading() const { return m_fetching; }

    // The dictionary of a tree index, or null for folders.
    Models::DictionaryPtr DictionaryAt(const QModelIndex& index) const;
    void UpdateLayoutSize();
    void MarkInstalledDictionaries();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static Platform::Task<void> LoadAndMarkAsync(QPointer<ManageDictionariesContentDialog> self);
    void SetTree(std::vector<Models::RootFolderPtr> tree);
    void ShowFailure(DictionariesDataController::CatalogFailure failure);
    void OnSelectionChanged();
    void OnItemClicked(const QModelIndex& index);
    void Install();
    Models::DictionaryPtr Fallback() const;
    void RefreshMarks(const QModelIndex& index);

    DictionariesDataController& m_controller;
    QPointer<QWidget> m_host;
    std::vector<Models::RootFolderPtr> m_roots;
    std::vector<Models::DictionaryPtr> m_dictionaries;  // the tree's leaves, in tree order
    std::vector<QPersistentModelIndex> m_leafIndexes;   // their items
    Models::DictionaryPtr m_fallback;
    bool m_pressedWasSelected = false;
    bool m_fetching = false;

    QTreeView* m_tree;
    QStandardItemModel* m_model;
    DictionaryInfoControl* m_info;
    QLabel* m_placeholder;
    QPushButton* m_install;
    QPushButton* m_close;
    QPushButton* m_retry;
    QProgressBar* m_loading;
    QLabel* m_errorBar;
};

}  // namespace Lexiwand::Core::Dictionaries::Views
