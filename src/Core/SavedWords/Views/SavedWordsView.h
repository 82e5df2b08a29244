#pragma once
// The saved-words page: the search box (filtered 180 ms after typing, at once on Enter) with its
// completion list, the order, the grouped card list with extended and drag selection, the result
// count, deleting the selection (asking first for two or more), and beside the list the editor of
// the one selected card with its error, quota and autofill controls, or for several selected cards
// a panel acting on all of them; a movable split between the two. Without cards a hint takes the
// list's place. Export and Anki synchronisation show once their implementation is installed
// (Export::ExportEntryPoints); the sync bar reports a synchronisation started here. Two lasting
// bars report the word database: one for saved words the load could not read, one while changes
// cannot be written (with a button to try again now).
//
// Keys: Ctrl+F search, Ctrl+A select all, Delete or Shift+Delete delete the selection, Ctrl+E the
// export menu, Escape keeps the first of several selected cards. UI thread.

#include "Core/SavedWords/Export/ExportEntryPoints.h"
#include "Core/SavedWords/ViewModels/SavedWordsViewModel.h"
#include "Core/SavedWords/Views/EditCardView.h"
#include "Core/SavedWords/Views/GroupedCardsModel.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;

namespace Lexiwand::Core::SavedWords::Views {

class AnkiSyncInfoBar;
class EditCardStatusPanel;

class SavedWordsView : public QWidget {
    Q_OBJECT
public:
    // `initialSort`: the stored order; `onSortChanged` stores a new one (may be empty).
    SavedWordsView(Services::CardsService& service, ViewModels::CardSort initialSort,
                   std::function<void(ViewModels::CardSort)> onSortChanged = {}, QWidget* parent = nullptr);
    ~SavedWordsView() override;

    ViewModels::SavedWordsViewModel& VM() { return *m_vm; }
    QLineEdit* SearchBox() const { return m_search; }
    // The completions under the search box; open only while it has some.
    QListWidget* SuggestionList() const { return m_suggestionList; }
    QPushButton* ClearSearchLink() const { return m_clearSearch; }
    // Takes the completion in `row` of the open list, as clicking it does.
    void ChooseSuggestion(int row);
    QListView* CardList() const { return m_list; }
    // Deletes the selected cards; two or more only after the user confirmed. Completes when done
    // or declined.
    Platform::Task<void> RemoveSelectedItemsAsync();
    std::vector<ViewModels::CardViewModelPtr> SelectedCards() const;
    // Pops up the languages of the saved cards at `globalPos`; choosing one sets the language of
    // the card in `row`. Returns the menu (null for a header row); it deletes itself on closing.
    QMenu* ShowLanguageMenu(int row, const QPoint& globalPos);

    // The share of the width the list takes (the rest is the editor's); `onChanged` stores the
    // share the user drags to (may be empty).
    void SetListPaneFraction(double fraction, std::function<void(double)> onChanged = {});
    // The empty-list hint suits the program's mode: 0 screen translator, otherwise pop-up dictionary.
    void SetLexiwandMode(int32_t mode);
    // The row menu for a context request at `pos` in the list's viewport: the row's card becomes
    // the selection unless it is already selected. Null (nothing opened) off the card rows.
    QMenu* ShowRowMenu(const QPoint& pos);
    QSplitter* Splitter() const { return m_splitter; }
    EditCardView* Editor() const { return m_editor; }
    QLabel* EmptyHint() const { return m_emptyHint; }
    // "n of m" while a search narrows the list.
    QLabel* ResultsSummaryLabel() const { return m_summary; }
    EditCardStatusPanel* StatusPanel() const { return m_statusPanel; }
    // The editor with its status panel; hidden without cards and while several are selected.
    QWidget* EditorPane() const { return m_editorPane; }
    QWidget* MultiSelectionPanel() const { return m_multiPanel; }
    QLabel* SelectionSummary() const { return m_selectionSummary; }
    QToolButton* ExportButton() const { return m_export; }
    QToolButton* SyncButton() const { return m_sync; }
    AnkiSyncInfoBar* SyncBar() const { return m_syncBar; }
    // Open while the start-up load failed or left unreadable saved words out.
    AnkiSyncInfoBar* LoadBar() const { return m_loadBar; }
    // Open while changed cards cannot be written; its button flushes them again.
    AnkiSyncInfoBar* SaveBar() const { return m_saveBar; }

    // Export: kind 0 Anki package, 1 Quizlet lines, 2 word list; of every listed card, or of the
    // selection only. Nothing without listed cards.
    Platform::Task<void> ShowExportDialogAsync(Export::ExportKind kind, bool selectionOnly);
    // The sync button: ignored while a synchronisation runs; the first one goes through the dialog.
    Platform::Task<void> RequestAnkiSyncAsync();
    Platform::Task<void> ShowAnkiSyncDialogAsync();
    // Runs one synchronisation, reporting it in the sync bar.
    Platform::Task<void> SyncToAnkiAsync();
    // The sync bar's button: cancels the running synchronisation, else opens the sync dialog.
    void OnAnkiSyncInfoBarAction();
    void ShowSyncBar(int severity, const QString& message, bool busy);
    void UpdateAnkiSyncTooltip();

    // The page's bindings.
    static QString SortLabel(int sort);
    static QString EmptyHint(int mode);
    static QString SelectedSummary(int count);
    static bool IsMultiSelectionVisibility(int selected);
    static bool IsCardPaneVisibility(int total, int selected);
    static bool IsListEmpty(int total);
    static bool IsListNotEmpty(int total);
    static bool IsListNotEmptyVisibility(int results);
    static bool IsProgressIndeterminate(int maximum);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // While the page is out of the window (another page shown) its list does not follow the cards;
    // it catches up when shown again. Minimising the window changes nothing.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* BuildRightPane();
    void BuildExportAndSync(QHBoxLayout* bar);
    QMenu* NewExportMenu(bool selectionOnly);
    void StartExport(Export::ExportKind kind, bool selectionOnly);
    void StartDelete();
    void BindSyncProgress();
    void BindList();
    void UpdateSummary();
    void UpdateStorageBars();
    void SelectViewModelsCard();
    void UpdateEditor();
    void StorePaneFraction();
    void ShowSuggestions(const QString& text);
    void HideSuggestions();
    bool HandleSearchKey(QKeyEvent* event);
    void PlaceSuggestionList();
    void FocusProgrammatically(QWidget* widget);

    Services::CardsService& m_service;
    std::unique_ptr<ViewModels::SavedWordsViewModel> m_vm;
    std::unique_ptr<GroupedCardsModel> m_model;
    std::function<void(ViewModels::CardSort)> m_onSortChanged;
    QLineEdit* m_search = nullptr;
    QListWidget* m_suggestionList = nullptr;
    QPushButton* m_clearSearch = nullptr;
    bool m_focusingProgrammatically = false;
    QComboBox* m_sort = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_delete = nullptr;
    QSplitter* m_splitter = nullptr;
    EditCardView* m_editor = nullptr;
    QLabel* m_emptyHint = nullptr;
    QWidget* m_editorPane = nullptr;
    EditCardStatusPanel* m_statusPanel = nullptr;
    QWidget* m_multiPanel = nullptr;
    QWidget* m_rightPane = nullptr;  // holds the two above
    QLabel* m_selectionSummary = nullptr;
    Export::ExportEntryPoints m_exports;
    QToolButton* m_export = nullptr;
    QToolButton* m_sync = nullptr;
    AnkiSyncInfoBar* m_syncBar = nullptr;
    AnkiSyncInfoBar* m_loadBar = nullptr;
    AnkiSyncInfoBar* m_saveBar = nullptr;
    Platform::Event<>::Subscription m_storageSubscription;
    bool m_syncBusy = false;
    std::shared_ptr<Platform::CancellationTokenSource> m_syncCancellation;
    std::function<void(double)> m_onFractionChanged;
    bool m_syncingSelection = false;
    bool m_detached = false;
    bool m_relayoutPending = false;
};

}  // namespace Lexiwand::Core::SavedWords::Views
