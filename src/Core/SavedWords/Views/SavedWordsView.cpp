/*
 * Shows the saved words as a searchable, sortable list beside an editor, and turns user input into
 * calls on one view model. Search text, sort order and list selection go into the view model, and
 * its PropertyChanged signal comes back to refresh the summary, the selected row and the right
 * pane. The list's model is built over the view model's grouped cards, so it is made after Init
 * and destroyed before the view model. Selection travels both ways, and a flag stops a change made
 * for the view model from being reported back to it. Storage trouble reaches the page separately,
 * through the card service's state event.
 */
#include "Core/SavedWords/Views/SavedWordsView.h"

#include "Components/DialogHost.h"
#include "Components/LanguageFlag.h"
#include "Components/ListViewDragSelector.h"
#include "Core/SavedWords/Search/SearchSuggestions.h"
#include "Core/SavedWords/Views/AnkiSyncInfoBar.h"
#include "Core/SavedWords/Views/EditCardStatusPanel.h"
#include "Core/SavedWords/Views/SavedWordListDelegate.h"
#include "Core/Settings/AppMode.h"
#include "Services/MediaPlayerService.h"
#include "Platform/AppHandles.h"
#include "Platform/StringFormat.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Lexiwand::Core::SavedWords::Views {

using Platform::LocalizedText;

using ViewModels::CardSort;
using ViewModels::CardViewModelPtr;

// Creates the widgets first, then connects them, and fills the view model last. The view model's
// signal is connected before Init, so the refresh methods may run while there is no list model
// yet; SelectViewModelsCard and SelectedCards check for that.
SavedWordsView::SavedWordsView(Services::CardsService& service, CardSort initialSort,
                               std::function<void(CardSort)> onSortChanged, QWidget* parent)
    : QWidget(parent),
      m_service(service),
      m_vm(std::make_unique<ViewModels::SavedWordsViewModel>(service, initialSort)),
      m_onSortChanged(std::move(onSortChanged)),
      m_exports(Export::ExportEntryPoints::Installed()) {
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(LocalizedText("SavedWords_SearchBox_Placeholder", "Search saved words"));
    m_search->setClearButtonEnabled(true);
    // Wide enough for its placeholder: a narrow window squeezes the list, never the box to "Sear…".
    m_search->setMinimumWidth(m_search->fontMetrics().horizontalAdvance(m_search->placeholderText()) + 48);
    // The filter sees the box's keys and focus changes first, which is how the arrows, Enter and
    // Escape work the suggestion list while the box keeps the focus.
    m_search->installEventFilter(this);
    // A window of its own so it may reach past the page, but one that never takes the focus: the
    // user goes on typing in the box while it is open.
    m_suggestionList = new QListWidget(this);
    m_suggestionList->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    m_suggestionList->setAttribute(Qt::WA_ShowWithoutActivating);
    m_suggestionList->setFocusPolicy(Qt::NoFocus);
    m_suggestionList->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_suggestionList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ChooseSuggestion(m_suggestionList->row(item)); });
    m_sort = new QComboBox(this);
    m_sort->addItem(SortLabel(0));
    m_sort->addItem(SortLabel(1));
    // The index doubles as the CardSort value, here and in the change handler, so the items must
    // stand in the enum's order. It is set before that handler is connected, so the starting order
    // is not reported as the user's choice.
    m_sort->setCurrentIndex(int(initialSort));
    m_summary = new QLabel(this);
    m_clearSearch = new QPushButton(LocalizedText("SavedWords_ClearSearch", "Clear search"), this);
    m_clearSearch->setFlat(true);
    m_clearSearch->setCursor(Qt::PointingHandCursor);
    m_clearSearch->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); text-decoration: underline; border: none; }"));
    m_clearSearch->setVisible(false);
    m_list = new QListView(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows differ in height, for example with and without a translation, so the list must measure
    // each one.
    m_list->setUniformItemSizes(false);
    m_list->installEventFilter(this);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ShowRowMenu(pos); });
    auto* delegate = new SavedWordListDelegate(m_list);
    m_list->setItemDelegate(delegate);
    new Components::ListViewDragSelector(m_list);
    connect(delegate, &SavedWordListDelegate::LanguageRequested, this,
            [this](const QModelIndex& index, const QPoint& at) { ShowLanguageMenu(index.row(), at); });

    m_emptyHint = new QLabel(this);
    m_emptyHint->setWordWrap(true);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    // A starting text for the hint until a caller sets the mode; the label has to exist by now.
    SetLexiwandMode(int32_t(Settings::AppMode::PopupDictionary));
    // Must come before BuildRightPane, which puts the editor into its layout.
    m_editor = new EditCardView(service.Languages(), this);
    QWidget* rightPane = BuildRightPane();

    auto* listPane = new QWidget(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_search, 1);
    bar->addWidget(m_sort);
    BuildExportAndSync(bar);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addLayout(bar);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->addWidget(m_summary, 1);
    summaryRow->addWidget(m_clearSearch);
    listLayout->addLayout(summaryRow);
    listLayout->addWidget(m_list, 1);
    listLayout->addWidget(m_emptyHint, 1);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    // Neither pane can be dragged down to nothing.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(listPane);
    m_splitter->addWidget(rightPane);
    // An even split with no callback, so dragging the handle stores nothing until a caller passes
    // one.
    SetListPaneFraction(0.5);
    // The share is stored when the user lets go of the handle, not on every step of the drag.
    m_splitter->handle(1)->installEventFilter(this);
    m_syncBar = new AnkiSyncInfoBar(this);
    connect(m_syncBar->ActionButton(), &QPushButton::clicked, this, &SavedWordsView::OnAnkiSyncInfoBarAction);
    BindSyncProgress();
    m_loadBar = new AnkiSyncInfoBar(this);
    m_loadBar->ActionButton()->hide();
    // The bar cannot be dismissed while the trouble lasts; UpdateStorageBars closes it when the
    // state allows.
    m_loadBar->SetClosable(false);
    m_saveBar = new AnkiSyncInfoBar(this);
    m_saveBar->SetClosable(false);
    m_saveBar->ActionButton()->setText(LocalizedText("SavedWords_SaveFailed_Retry", "Try again now"));
    // Only starts another attempt. The bar is left open here, since UpdateStorageBars closes it
    // once no save is failing.
    connect(m_saveBar->ActionButton(), &QPushButton::clicked, this, [this] {
        Platform::FireAndForget(m_service.FlushPendingSavesAsync(), QStringLiteral("SavedWordsView.RetrySaves"));
    });
    // The pointer turns null when the view is deleted, so an event that arrives late does nothing.
    QPointer<SavedWordsView> self(this);
    m_storageSubscription = m_service.StorageStateChanged.Subscribe([self] {
        // Raised on the UI thread; queued should that ever change.
        if (self) QMetaObject::invokeMethod(self.get(), [self] { if (self) self->UpdateStorageBars(); });
    });
    // The service may have loaded, or failed to, before the subscription was made, so the present
    // state is shown once by hand.
    UpdateStorageBars();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_saveBar);
    layout->addWidget(m_loadBar);
    layout->addWidget(m_syncBar);
    layout->addWidget(m_splitter, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_vm->SetSearchText(text); });
    // Only typing opens the completions; text the program sets does not.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { ShowSuggestions(text); });
    // Setting the text reports a change only if the box was not already empty, so the empty search
    // is also passed on directly before the filter is applied.
    connect(m_clearSearch, &QPushButton::clicked, this, [this] {
        m_search->setText(QString());
        m_vm->SetSearchText(QString());
        m_vm->ApplyFilters();
        FocusProgrammatically(m_list);
    });
    // The new order is set in the view model and handed to the callback before the list is
    // filtered again.
    connect(m_sort, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_vm->SetSort(CardSort(index));
        if (m_onSortChanged) m_onSortChanged(CardSort(index));
        m_vm->ApplyFilters();
    });
    connect(m_delete, &QPushButton::clicked, this, &SavedWordsView::StartDelete);
    // The shortcuts are limited to the list: Delete pressed in the search box or the editor must
    // go on deleting text, not cards.
    for (QKeySequence keys : {QKeySequence(QKeySequence::Delete), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}) {
        auto* shortcut = new QShortcut(keys, m_list, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &SavedWordsView::StartDelete);
    }
    // Limited to the list for the same reason, so Ctrl+A in a text box still selects its text.
    auto* selectAll = new QShortcut(QKeySequence::SelectAll, m_list, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(selectAll, &QShortcut::activated, m_list, &QListView::selectAll);
    // Works from anywhere in the view. The shortcut focus reason matters, because eventFilter
    // opens the suggestions for it.
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] { m_search->setFocus(Qt::ShortcutFocusReason); });
    m_search->setToolTip(LocalizedText("SavedWords_SearchBox_Tooltip", "Search (Ctrl+F)"));
    if (m_export) {
        auto* exportMenu = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(exportMenu, &QShortcut::activated, this, [this] {
            // popup, not showMenu(): the latter runs a nested event loop.
            if (m_export->isEnabled()) m_export->menu()->popup(m_export->mapToGlobal(QPoint(0, m_export->height())));
        });
    }
    // The order counts when the selected card changes: SelectViewModelsCard may also correct the
    // selected count, which UpdateEditor then reads.
    connect(m_vm.get(), &Platform::ObservableObject::PropertyChanged, this, [this](const QString& name) {
        if (name == u"ResultCount" || name == u"TotalCount" || name == u"HasNoResults" || name == u"IsFiltered")
            UpdateSummary();
        if (name == u"SelectedCard") SelectViewModelsCard();
        if (name == u"SelectedCard" || name == u"SelectedCount" || name == u"TotalCount" || name == u"ResultCount")
            UpdateEditor();
    });

    // BindList takes the grouped cards from the view model, so Init goes first. The three calls
    // after it bring the page to its starting state without relying on a signal.
    m_vm->Init(service.Cards());
    BindList();
    UpdateSummary();
    SelectViewModelsCard();
    UpdateEditor();
}

// Takes the page apart while its members still exist. The search box's filter goes first, so a
// focus change on the way no longer reaches HideSuggestions. The editor and status panel let go of
// their card, and the list lets go of its model before that model is destroyed. The view model is
// detached last.
SavedWordsView::~SavedWordsView() {
    m_search->removeEventFilter(this);
    if (m_syncCancellation) m_syncCancellation->Cancel();
    m_editor->SetCardVM(nullptr);
    m_statusPanel->SetCardVM(nullptr);
    m_list->setModel(nullptr);
    m_model.reset();
    m_vm->Detach();
}

// The editor with its status panel for one selected card, and the panel for several.
QWidget* SavedWordsView::BuildRightPane() {
    // The editor already exists here, while the delete button is made below; the constructor
    // therefore connects that button only after this call.
    m_statusPanel = new EditCardStatusPanel(this);
    m_editorPane = new QWidget(this);
    auto* editorLayout = new QVBoxLayout(m_editorPane);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->addWidget(m_editor, 1);
    editorLayout->addWidget(m_statusPanel);

    // For several selected cards: what can be done to all of them.
    m_multiPanel = new QWidget(this);
    m_selectionSummary = new QLabel(m_multiPanel);
    m_selectionSummary->setAlignment(Qt::AlignCenter);
    m_delete = new QPushButton(LocalizedText("SavedWords_DeleteSelection", "Delete"), m_multiPanel);
    auto* multiButtons = new QHBoxLayout;
    // With the matching stretch after the buttons, this keeps them centred.
    multiButtons->addStretch(1);
    multiButtons->addWidget(m_delete);
    if (m_exports.CanExport()) {
        auto* exportSelection = new QToolButton(m_multiPanel);
        exportSelection->setText(LocalizedText("SavedWords_ExportSelection_Button", "Export selection"));
        exportSelection->setPopupMode(QToolButton::InstantPopup);
        // The same kind of menu as the one ShowRowMenu opens for the selection.
        exportSelection->setMenu(NewExportMenu(true));
        multiButtons->addWidget(exportSelection);
    }
    multiButtons->addStretch(1);
    auto* multiLayout = new QVBoxLayout(m_multiPanel);
    multiLayout->addStretch(1);
    multiLayout->addWidget(m_selectionSummary);
    multiLayout->addLayout(multiButtons);
    multiLayout->addStretch(1);
    m_rightPane = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(m_rightPane);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // Both panels sit in the same column, and UpdateEditor sets which of them is visible.
    rightLayout->addWidget(m_editorPane, 1);
    rightLayout->addWidget(m_multiPanel, 1);
    return m_rightPane;
}

// Builds the list's model and connects to it. Setting a model gives the list a new selection
// model, so the selection handler has to be connected after that; one connected earlier would
// listen to the old object.
void SavedWordsView::BindList() {
    m_model = std::make_unique<GroupedCardsModel>(*m_vm->GroupedObservableCards());
    m_list->setModel(m_model.get());
    // A changed row may need another height (a translation written or cleared); lay out once
    // after a burst of changes.
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, [this] {
        // Ten changed rows in one turn of the event loop set the flag once and cause one layout,
        // after the last of them.
        if (m_relayoutPending) return;
        m_relayoutPending = true;
        QTimer::singleShot(0, this, [this] {
            m_relayoutPending = false;
            m_list->doItemsLayout();
        });
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // SelectViewModelsCard is moving the selection to match the view model, so there is
        // nothing to report back.
        if (m_syncingSelection) return;
        const auto selected = SelectedCards();
        // Only a single selected card is edited; several are acted on together.
        const CardViewModelPtr candidate = selected.size() == 1 ? selected.front() : nullptr;
        // The count goes out before the early return below. Going from two selected cards to three
        // leaves the candidate null both times, yet the count shown in the right pane must change.
        m_vm->SetSelectedCount(int(selected.size()));
        if (candidate == m_vm->SelectedCard()) return;
        m_vm->SetSelectedCard(candidate);
        // Reached only when the edited card really changes, so extending a selection of several
        // cards does not stop playback.
        Services::MediaPlayerService::Instance().StopMedia();
        // The card left behind is written now rather than after the save delay.
        Platform::FireAndForget(m_service.FlushPendingSavesAsync(), QStringLiteral("SavedWordsView.FlushPendingSaves"));
    });
}

// Opens a language menu for the card in `row` and returns at once, without waiting for a choice.
// Returns null when the row has no card. The menu deletes itself on closing, so the returned
// pointer must not be kept.
QMenu* SavedWordsView::ShowLanguageMenu(int row, const QPoint& globalPos) {
    const CardViewModelPtr card = m_model ? m_model->CardAt(row) : nullptr;
    if (!card) return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Models::CardLanguagePtr& language : m_service.Languages()) {
        QAction* action = menu->addAction(QIcon(Components::LanguageTagToFlag(language->Tag)), language->DisplayName);
        action->setToolTip(language->DisplayName);
        // The tag travels with the action, and the handler below reads it back from there.
        action->setData(language->Tag);
    }
    // The card may be deleted while the menu is open. A weak reference neither keeps it alive nor
    // leaves the handler with a dangling pointer; the choice is then dropped.
    std::weak_ptr<ViewModels::CardViewModel> weak = card;
    connect(menu, &QMenu::triggered, this, [weak](QAction* action) {
        if (auto locked = weak.lock()) locked->SetLanguageTag(action->data().toString());
    });
    menu->popup(globalPos);
    return menu;
}

// Sets the list's share of the width and replaces the callback that stores it. The share is kept
// within 0.1 and 0.9: 0.02 becomes 0.1, and 0.25 gives sizes of 2500 and 7500. Leaving the
// callback out turns storing off.
void SavedWordsView::SetListPaneFraction(double fraction, std::function<void(double)> onChanged) {
    fraction = std::clamp(fraction, 0.1, 0.9);
    // Sizes are shares: the splitter scales them to whatever width it gets.
    m_splitter->setSizes({int(fraction * 10000), int((1 - fraction) * 10000)});
    m_onFractionChanged = std::move(onChanged);
}

// Reports the list's present share: widths of 300 and 700 give 0.3. A splitter without any width
// yet has no share, and the check also avoids dividing by zero.
void SavedWordsView::StorePaneFraction() {
    const QList<int> sizes = m_splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total <= 0 || !m_onFractionChanged) return;
    m_onFractionChanged(double(sizes.value(0)) / total);
}

void SavedWordsView::SetLexiwandMode(int32_t mode) {
    m_emptyHint->setText(EmptyHint(mode));
}

// Brings the controls and the right pane in line with the view model. Everything is read afresh
// from there, so it can be called repeatedly and after any change.
void SavedWordsView::UpdateEditor() {
    const int total = m_vm->TotalCount();
    const int selected = m_vm->SelectedCount();
    m_emptyHint->setVisible(IsListEmpty(total));
    m_list->setVisible(IsListNotEmptyVisibility(m_vm->ResultCount()));
    m_search->setEnabled(IsListNotEmpty(total));
    m_sort->setEnabled(IsListNotEmpty(total));
    if (m_export) m_export->setEnabled(IsListNotEmpty(total));
    // Nothing to sync without cards; the sync settings in its menu stay reachable.
    if (m_sync && m_sync->defaultAction()) m_sync->defaultAction()->setEnabled(IsListNotEmpty(total));
    // Null when no card or several are selected, as the selection handler in BindList sets it. The
    // editor and status panel are then emptied and hidden, while the panel for several cards goes
    // by the count.
    const CardViewModelPtr& card = m_vm->SelectedCard();
    m_editor->SetCardVM(card);
    m_statusPanel->SetCardVM(card);
    m_editor->setVisible(card != nullptr);
    m_statusPanel->setVisible(card != nullptr);
    m_editorPane->setVisible(IsCardPaneVisibility(total, selected));
    m_multiPanel->setVisible(IsMultiSelectionVisibility(selected));
    // An empty right pane would leave the splitter's handle standing alone beside the list.
    m_rightPane->setVisible(IsCardPaneVisibility(total, selected) || IsMultiSelectionVisibility(selected));
    m_selectionSummary->setText(SelectedSummary(selected));
}

// Opens the menu for the row under `pos`, given in the list viewport's coordinates. A click where
// there is no card opens nothing and returns null.
QMenu* SavedWordsView::ShowRowMenu(const QPoint& pos) {
    const QModelIndex index = m_list->indexAt(pos);
    if (!m_model || !m_model->CardAt(index.row())) return nullptr;
    // The menu acts on the whole selection. A click on a selected row keeps all of it, and a click
    // on another row selects just that one first, so the menu fits what was clicked.
    if (!m_list->selectionModel()->isSelected(index))
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    auto* menu = m_exports.CanExport() ? NewExportMenu(true) : new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = new QAction(LocalizedText("SavedWords_DeleteSelection", "Delete"), menu);
    connect(remove, &QAction::triggered, this, &SavedWordsView::StartDelete);
    // Puts Delete at the top. In a menu without actions value(0) is null, and inserting before
    // null appends.
    menu->insertAction(menu->actions().value(0), remove);
    menu->popup(m_list->viewport()->mapToGlobal(pos));
    return menu;
}

// Moves the list's selection to the view model's card. A card that is not in the list leaves the
// selection alone.
void SavedWordsView::SelectViewModelsCard() {
    const int row = m_model ? m_model->RowOf(m_vm->SelectedCard()) : -1;
    if (row < 0) return;
    // Also the case when the change began in the list itself; selecting the row again would reduce
    // a larger selection to one.
    if (m_list->selectionModel()->isSelected(m_model->index(row))) return;
    m_syncingSelection = true;
    m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    m_syncingSelection = false;
    // The selection handler was muted above, so the count it would have reported is set here.
    m_vm->SetSelectedCount(int(SelectedCards().size()));
}

void SavedWordsView::UpdateSummary() {
    // The count is shown only for a search; without one every card is listed.
    m_summary->setVisible(m_vm->IsFiltered());
    // Offered only when the search finds nothing, beside the message that says so.
    m_clearSearch->setVisible(m_vm->HasNoResults());
    if (m_vm->HasNoResults())
        m_summary->setText(LocalizedText("SavedWords_Search_NoResults", "No saved word matches the search."));
    else
        m_summary->setText(m_vm->ResultsSummary());
}

// Sets the load and save bars from the service's state. The load bar shows one message, chosen in
// this order: a failed load, skipped rows, a read-only database. The save bar is decided on its
// own, so both can be open together.
void SavedWordsView::UpdateStorageBars() {
    const QString file = m_service.DatabasePath();
    const auto& load = m_service.LoadState();
    // Worked out first because it is used in two places: added to the message about skipped rows,
    // or shown alone when every row was read.
    const QString readOnly =
        m_service.IsReadOnly()
            ? Platform::Format(LocalizedText("SavedWords_ReadOnly",
                                             "Your saved words are open read-only: the folder of {0} cannot be written "
                                             "in. Changes and new words cannot be saved until it can."),
                               file)
            : QString();
    if (load.Failed) {
        m_loadBar->SetSeverity(3);
        m_loadBar->SetMessage(Platform::Format(
            LocalizedText("SavedWords_LoadFailed",
                          "Your saved words could not be read from {0} ({1}). Nothing in the file was changed; restart "
                          "Lexiwand to try again."),
            file, load.Failure));
        m_loadBar->Open();
    } else if (load.SkippedRows > 0) {
        m_loadBar->SetSeverity(2);
        m_loadBar->SetMessage(Platform::Format(
            LocalizedText("SavedWords_LoadSkipped",
                          "{0} saved words in {1} could not be read and are not shown. Their rows are left as they "
                          "are, and until every word can be read, Anki sync does not tag any note as removed."),
            load.SkippedRows, file) + (readOnly.isEmpty() ? QString() : u' ' + readOnly));
        m_loadBar->Open();
    } else if (!readOnly.isEmpty()) {
        m_loadBar->SetSeverity(2);
        m_loadBar->SetMessage(readOnly);
        m_loadBar->Open();
    } else {
        m_loadBar->Close();
    }
    // With 3 failing saves the message speaks of 3 saved words; at zero the bar closes again.
    if (const int failing = m_service.FailingSaveCount(); failing > 0) {
        m_saveBar->SetSeverity(3);
        m_saveBar->SetMessage(Platform::Format(
            LocalizedText("SavedWords_SaveFailed",
                          "Changes to {0} saved words could not be written to {1} ({2}). They are kept and saving is "
                          "tried again every few minutes; keep Lexiwand open until this message goes away."),
            failing, file, m_service.LastSaveFailure()));
        m_saveBar->Open();
    } else {
        m_saveBar->Close();
    }
}

// Attaches the view model again after hideEvent has detached it. Spontaneous events come from the
// window system, such as a restored window, and change nothing here.
void SavedWordsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    if (m_detached) {
        m_detached = false;
        m_vm->Attach();
    }
    UpdateAnkiSyncTooltip();
}

void SavedWordsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The flag keeps the calls paired: a second hide without a show between them does not detach
    // again.
    if (event->spontaneous() || m_detached) return;
    m_detached = true;
    m_vm->Detach();
}

// The cards of the selected rows, in the order Qt gives the indexes, which is not sorted. Indexes
// without a card are left out, so the size is a count of cards.
std::vector<CardViewModelPtr> SavedWordsView::SelectedCards() const {
    std::vector<CardViewModelPtr> cards;
    if (!m_model || !m_list->selectionModel()) return cards;
    for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes())
        if (auto card = m_model->CardAt(index.row())) cards.push_back(card);
    return cards;
}

// Deletes the selected cards, asking first when there are two or more. The selection is copied
// before the question, so what is deleted matches the number the user confirmed even if the
// selection changes meanwhile.
Platform::Task<void> SavedWordsView::RemoveSelectedItemsAsync() {
    QPointer<SavedWordsView> self(this);
    const auto selected = SelectedCards();
    if (selected.empty()) co_return;
    if (selected.size() >= 2) {
        auto* box = new QMessageBox(
            QMessageBox::Question, LocalizedText("SavedWordsDeleteConfirmation_Title", "Delete saved words?"),
            Platform::Format(LocalizedText("SavedWordsDeleteConfirmation_Content", "Delete {0} saved words?"),
                             int(selected.size())),
            QMessageBox::NoButton, this);
        QPushButton* yes = box->addButton(LocalizedText("SavedWordsDeleteConfirmation_PrimaryButtonText", "Delete"),
                                          QMessageBox::AcceptRole);
        box->addButton(LocalizedText("SavedWordsDeleteConfirmation_CloseButtonText", "Cancel"),
                       QMessageBox::RejectRole);
        box->setDefaultButton(yes);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The box deletes itself on closing, and the view may be gone too when the wait ends. Both
        // are checked afterwards, and a vanished box counts as not confirmed.
        QPointer<QMessageBox> guard(box);
        co_await Components::DialogHost::ShowAsync(box);
        const bool confirmed = guard && guard->clickedButton() == yes;
        if (!self || !confirmed) co_return;
    }
    std::vector<Models::CardPtr> cards;
    for (const CardViewModelPtr& card : selected) cards.push_back(card->Card());
    Platform::FireAndForget(m_service.DeleteCardsAsync(std::move(cards)), QStringLiteral("SavedWordsView.DeleteCards"));
}

// The delete button, the list's shortcuts and the row menu all come here. It starts the coroutine
// and returns without waiting for the answer.
void SavedWordsView::StartDelete() {
    Platform::FireAndForget(RemoveSelectedItemsAsync(), QStringLiteral("SavedWordsView.Delete"));
}

// The focus event is delivered inside setFocus, so the flag covers exactly this move and
// eventFilter does not take it for the user's own.
void SavedWordsView::FocusProgrammatically(QWidget* widget) {
    m_focusingProgrammatically = true;
    widget->setFocus(Qt::OtherFocusReason);
    m_focusingProgrammatically = false;
}

void SavedWordsView::ShowSuggestions(const QString& text) {
    m_vm->UpdateSuggestions(text);
    const auto& suggestions = m_vm->Suggestions();
    // Refilled in the view model's order: ChooseSuggestion uses a row number here as an index into
    // the view model's suggestions.
    m_suggestionList->clear();
    for (const Search::SearchSuggestion& suggestion : suggestions) {
        auto* item = new QListWidgetItem(suggestion.Subtitle.isEmpty() ? suggestion.Text
                                                                      : suggestion.Text + u'\n' + suggestion.Subtitle);
        item->setToolTip(suggestion.Subtitle);
        m_suggestionList->addItem(item);
    }
    if (suggestions.Count() == 0) {
        HideSuggestions();
        return;
    }
    // Placed anew each time, since the number of rows changes with the text and the window may
    // have moved.
    PlaceSuggestionList();
    m_suggestionList->show();
}

// With the current row back at -1, Down starts at the first row next time, and Enter picks nothing
// until a row is chosen.
void SavedWordsView::HideSuggestions() {
    m_suggestionList->hide();
    m_suggestionList->clearSelection();
    m_suggestionList->setCurrentRow(-1);
}

// Puts the list right under the search box, in screen coordinates because it is a window of its
// own. Three rows of 40 px and a 1 px frame make 122 px; twelve rows would make 482 and are cut to
// 320, leaving the rest to scrolling.
void SavedWordsView::PlaceSuggestionList() {
    int height = 2 * m_suggestionList->frameWidth();
    for (int row = 0; row < m_suggestionList->count(); ++row) height += m_suggestionList->sizeHintForRow(row);
    m_suggestionList->setGeometry(QRect(m_search->mapToGlobal(QPoint(0, m_search->height())),
                                        QSize(m_search->width(), std::min(height, 320))));
}

// Writes the chosen suggestion into the search text. A row outside the suggestions, such as -1, is
// ignored.
void SavedWordsView::ChooseSuggestion(int row) {
    const auto& suggestions = m_vm->Suggestions();
    if (row < 0 || row >= suggestions.Count()) return;
    // Copied, because setting the text below reaches the view model, which may change its
    // suggestions.
    const Search::SearchSuggestion suggestion = suggestions[row];
    HideSuggestions();
    // Set as the program, so the list does not reopen from textEdited.
    m_search->setText(Search::SearchSuggestions::Apply(m_search->text(), suggestion));
    if (suggestion.KeepsOpen) {
        // A field name still waits for its value: stay in the box and offer the values.
        QTimer::singleShot(0, this, [this] {
            // Runs once the click or key press has been dealt with. The focus move itself opens
            // nothing, so the suggestions are asked for explicitly, with the caret at the end
            // ready for the value.
            FocusProgrammatically(m_search);
            m_search->setCursorPosition(int(m_search->text().size()));
            ShowSuggestions(m_search->text());
        });
        return;
    }
    // The search is complete, so it is applied and the focus goes to the list once the current
    // event is finished.
    m_vm->ApplyFilters();
    QTimer::singleShot(0, this, [this] { FocusProgrammatically(m_list); });
}

// Returns true when the key is used up here; false lets the search box handle it as usual.
bool SavedWordsView::HandleSearchKey(QKeyEvent* event) {
    const bool open = m_suggestionList->isVisible();
    switch (event->key()) {
    case Qt::Key_Escape:
        // The first Escape only closes the open list; the next one clears the text.
        if (open) {
            HideSuggestions();
            return true;
        }
        if (m_search->text().isEmpty()) return false;
        m_search->setText(QString());
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        if (!open) return false;
        const int count = m_suggestionList->count();
        const int current = m_suggestionList->currentRow();
        // Wraps at both ends: with 5 rows, Down goes from -1 to 0 and from 4 to 0, and Up goes
        // from 0 or -1 to 4. ShowSuggestions hides an empty list, so the count is above zero while
        // it is open.
        const int next = event->key() == Qt::Key_Down ? (current + 1) % count : (current <= 0 ? count - 1 : current - 1);
        m_suggestionList->setCurrentRow(next);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (open && m_suggestionList->currentRow() >= 0) {
            ChooseSuggestion(m_suggestionList->currentRow());
            return true;
        }
        // Enter without a chosen row applies the text as typed.
        HideSuggestions();
        m_vm->ApplyFilters();
        return true;
    default:
        return false;
    }
}

bool SavedWordsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search) {
        if (event->type() == QEvent::KeyPress && HandleSearchKey(static_cast<QKeyEvent*>(event))) return true;
        // Only the user's own move into the box opens the completions: the focus coming back with
        // the window (a dialog closed) must not cover the list and take a click meant for a row.
        if (event->type() == QEvent::FocusIn && !m_focusingProgrammatically) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason)
                ShowSuggestions(m_search->text());
        }
        // The suggestion list takes no focus, so clicking it does not come through here and close
        // it before the click is handled.
        if (event->type() == QEvent::FocusOut) HideSuggestions();
    }
    // The filter is already on the search box and the list before the splitter is made, hence the
    // null check. Key releases count as well as mouse releases.
    if (m_splitter && watched == m_splitter->handle(1) && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease))
        StorePaneFraction();
    // Escape with several cards selected keeps only the first of them.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        const auto selected = SelectedCards();
        if (selected.size() >= 2) {
            const int row = m_model->RowOf(selected.front());
            // The selection handler is not muted here, so it makes the remaining card the edited
            // one. With fewer than two selected, Escape passes on to the list.
            m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace Lexiwand::Core::SavedWords::Views
