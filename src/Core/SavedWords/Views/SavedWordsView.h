#pragma once
// The saved-words page, as far as it is built: the search box (filtered 180 ms after typing, at
// once on Enter), the order, the grouped card list with extended selection, the result count and
// deleting the selection (asking first for two or more). The card editor, completions, export and
// Anki synchronisation join later. UI thread.

#include "Core/SavedWords/ViewModels/SavedWordsViewModel.h"
#include "Core/SavedWords/Views/GroupedCardsModel.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;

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
    QListView* CardList() const { return m_list; }
    // Deletes the selected cards; two or more only after the user confirmed. Completes when done
    // or declined.
    Platform::Task<void> RemoveSelectedItemsAsync();
    std::vector<ViewModels::CardViewModelPtr> SelectedCards() const;
    // Pops up the languages of the saved cards at `globalPos`; choosing one sets the language of
    // the card in `row`. Returns the menu (null for a header row); it deletes itself on closing.
    QMenu* ShowLanguageMenu(int row, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BindList();
    void UpdateSummary();
    void SelectViewModelsCard();

    Services::CardsService& m_service;
    std::unique_ptr<ViewModels::SavedWordsViewModel> m_vm;
    std::unique_ptr<GroupedCardsModel> m_model;
    std::function<void(ViewModels::CardSort)> m_onSortChanged;
    QLineEdit* m_search = nullptr;
    QComboBox* m_sort = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_delete = nullptr;
    bool m_syncingSelection = false;
    bool m_relayoutPending = false;
};

}  // namespace Lexiwand::Core::SavedWords::Views
