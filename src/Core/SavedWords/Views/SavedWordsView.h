#pragma once
// The saved-words page, as far as it is built: the search box (filtered 180 ms after typing, at
// once on Enter) with its completion list, the order, the grouped card list with extended selection, the result count,
// deleting the selection (asking first for two or more), and beside the list the editor of the
// selected card (hidden while several are selected) with a movable split. Without cards a hint
// takes the list's place. Export and Anki synchronisation join later. UI thread.

#include "Core/SavedWords/ViewModels/SavedWordsViewModel.h"
#include "Core/SavedWords/Views/EditCardView.h"
#include "Core/SavedWords/Views/GroupedCardsModel.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;

namespace Lexiwand::Core::SavedWords::Views {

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BindList();
    void UpdateSummary();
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
    std::function<void(double)> m_onFractionChanged;
    bool m_syncingSelection = false;
    bool m_relayoutPending = false;
};

}  // namespace Lexiwand::Core::SavedWords::Views
