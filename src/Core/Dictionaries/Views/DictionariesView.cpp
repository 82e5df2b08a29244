/*
 * Shows the active dictionaries as a list of row widgets beside an info pane, with menus to
 * import, browse the catalogue, move and delete. User actions go to the controller or its
 * collection, not to the widgets; the list model reports the resulting changes, and the handlers
 * connected in the constructor then create missing row widgets and schedule new position numbers.
 * Selection drives the info pane. Work tied to model changes is partly postponed to the event
 * loop, so that the list has settled before rows are selected or renumbered.
 */
#include "Core/Dictionaries/Views/DictionariesView.h"

#include "Components/DialogHost.h"
#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Dictionaries/Views/DictionariesListModel.h"
#include "Core/Dictionaries/Views/DictionariesListView.h"
#include "Core/Dictionaries/Views/DictionaryDeletePrompt.h"
#include "Core/Dictionaries/Views/DictionaryInfoControl.h"
#include "Core/Dictionaries/Views/DictionaryRowWidget.h"
#include "Core/Dictionaries/Views/ManageDictionariesContentDialog.h"
#include "Core/Dictionaries/Views/ViewText.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Lexiwand::Core::Dictionaries::Views {

using Models::DictionaryPtr;

namespace {

constexpr int kRowHeight = 40;

// Rows are widgets; the delegate only gives them their height and paints the selection beneath.
class RowBackgroundDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // No width of its own: a row is as wide as the list, which lays its rows out again on resize.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, kRowHeight}; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // initStyleOption has copied the dictionary's name from the model into the option. Text
        // and icon are emptied and only the item panel is drawn, so that the name does not appear
        // beneath the row widget.
        background.text.clear();
        background.icon = {};
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
    }
};

// The path is taken by value so that the coroutine keeps its own copy while it waits; the caller's
// string may be gone by then.
Platform::Task<void> ImportAsync(DictionariesDataController* controller, QString path) {
    try {
        co_await controller->ImportCustomDictionaryAsync(path);
    } catch (...) {
        // The controller reported it and put the message on the import's row.
    }
}

// The QPointer becomes null if the dialog is destroyed, in which case there is nothing to show.
Platform::Task<void> ShowDialogAsync(QPointer<QDialog> dialog) {
    try {
        if (dialog) co_await Components::DialogHost::ShowAsync(dialog);
    } catch (...) {
        // The dialog reports its own failures.
    }
}

}  // namespace

// Without a controller the shared instance is used. m_controller must be initialised before
// m_model, which is built on its collection. The list, info control and add button start without a
// parent and get one from the layouts and the scroll area below.
DictionariesView::DictionariesView(DictionariesDataController* controller, QWidget* parent)
    : QWidget(parent),
      m_controller(controller ? *controller : DictionariesDataController::Instance()),
      m_model(new DictionariesListModel(m_controller.ActiveDictionaries(), this)),
      m_list(new DictionariesListView),
      m_info(new DictionaryInfoControl),
      m_addButton(new QToolButton),
      m_addMenu(new QMenu(this)),
      m_contextMenu(new QMenu(this)) {
    m_list->setObjectName(QStringLiteral("DictionariesList"));
    m_info->setObjectName(QStringLiteral("DictionaryInfo"));
    m_addButton->setObjectName(QStringLiteral("AddButton"));

    // Must come before the connection to selectionModel() further down, because setModel gives the
    // view a new selection model.
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RowBackgroundDelegate(m_list));
    // Holds because the delegate gives every row the same size hint; rows of differing height
    // would need this turned off.
    m_list->setUniformItemSizes(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // X11 has no barrier between privilege levels for drag and drop: dragging always stays on.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setMinimumWidth(320);

    auto* title = new QLabel(ViewText("DictionariesPage_Title"));
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 18pt; font-weight: 600; }"));
    auto* subtitle = new QLabel(ViewText("DictionariesPage_Subtitle"));
    subtitle->setWordWrap(true);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    m_addButton->setText(ViewText("DictionariesPage_Add"));
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    m_addButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_addButton->setMenu(m_addMenu);
    QAction* import = m_addMenu->addAction(ViewText("DictionariesPage_Import"));
    import->setObjectName(QStringLiteral("ImportAction"));
    QAction* catalogue = m_addMenu->addAction(ViewText("DictionariesPage_Catalogue"));
    catalogue->setObjectName(QStringLiteral("CatalogueAction"));
    connect(import, &QAction::triggered, this, &DictionariesView::ImportCustomDictionary);
    connect(catalogue, &QAction::triggered, this, &DictionariesView::OpenManagementDialog);

    m_upAction = m_contextMenu->addAction(ViewText("DictionariesPage_MoveUp"));
    m_upAction->setData(QStringLiteral("Up"));
    m_downAction = m_contextMenu->addAction(ViewText("DictionariesPage_MoveDown"));
    m_downAction->setData(QStringLiteral("Down"));
    m_contextMenu->addSeparator();
    m_deleteAction = m_contextMenu->addAction(ViewText("DictionariesPage_Delete"));
    connect(m_upAction, &QAction::triggered, this, [this] { MoveContextMenuTarget(-1); });
    connect(m_downAction, &QAction::triggered, this, [this] { MoveContextMenuTarget(+1); });
    connect(m_deleteAction, &QAction::triggered, this, &DictionariesView::DeleteContextMenuTarget);
    // Over empty space indexAt gives an invalid index, whose row is -1; OpenContextMenu then finds
    // no dictionary and shows no menu.
    connect(m_list, &QListView::customContextMenuRequested, this,
            [this](const QPoint& point) { OpenContextMenu(m_list->indexAt(point).row(), point); });

    auto* header = new QHBoxLayout;
    header->addWidget(title, 1);
    header->addWidget(m_addButton);
    auto* left = new QVBoxLayout;
    left->addLayout(header);
    left->addWidget(subtitle);
    left->addWidget(m_list, 1);
    auto* infoScroll = new QScrollArea;
    infoScroll->setObjectName(QStringLiteral("DictionaryInfoPane"));
    infoScroll->setWidgetResizable(true);
    infoScroll->setFrameShape(QFrame::NoFrame);
    infoScroll->setWidget(m_info);
    // Hidden at the start, as nothing is selected yet; OnCurrentChanged shows it.
    infoScroll->hide();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addWidget(infoScroll, 3);

    // Only the new rows need widgets, but every row after them has a new position, hence the
    // renumbering as well.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        AddRowWidgets(first, last);
        ScheduleRenumbering();
    });
    // Qt ties an index widget to its item, so widgets follow a move and go with a removed row.
    // Only the displayed numbers are out of date.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DictionariesView::ScheduleRenumbering);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &DictionariesView::ScheduleRenumbering);
    // A reset makes the view discard its index widgets, so all rows get new ones. For an empty
    // model the last row is -1 and nothing is created.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        AddRowWidgets(0, m_model->rowCount() - 1);
        ScheduleRenumbering();
    });
    connect(m_model, &DictionariesListModel::DictionariesAdded, this, [this](const std::vector<DictionaryPtr>& added) {
        if (added.empty()) return;
        // After the event: the list is still being changed while it is raised.
        std::weak_ptr<Models::Dictionary> last = added.back();
        // The weak pointer lets a dictionary removed before the timer fires be released; it is
        // then simply not selected. Passing this as context cancels the call if the view is
        // destroyed first.
        QTimer::singleShot(0, this, [this, last] {
            if (auto dictionary = last.lock()) SelectDictionary(dictionary.get());
        });
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DictionariesView::OnCurrentChanged);

    // The model filled its rows in its own constructor, before the connections above existed, so
    // no rowsInserted arrives for them and their widgets are made here.
    AddRowWidgets(0, m_model->rowCount() - 1);
    Renumber();
}

DictionariesView::~DictionariesView() = default;

ManageDictionariesContentDialog* DictionariesView::CatalogDialog() const {
    return m_catalog.data();
}

QFileDialog* DictionariesView::ArchivePicker() const {
    return m_picker.data();
}

// Null for a row out of range or one without a widget yet, so callers test the result.
DictionaryRowWidget* DictionariesView::RowWidget(int row) const {
    return dynamic_cast<DictionaryRowWidget*>(m_list->indexWidget(m_model->index(row)));
}

void DictionariesView::AddRowWidgets(int first, int last) {
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row);
        // An existing widget is kept, since setIndexWidget would replace it with a new one lacking
        // its number and selection mark.
        if (m_list->indexWidget(index)) continue;
        // The view takes ownership of the widget.
        m_list->setIndexWidget(index, new DictionaryRowWidget(m_model->DictionaryAt(row)));
    }
}

void DictionariesView::ScheduleRenumbering() {
    // One renumbering after a burst of changes, once the list has laid out its rows.
    if (std::exchange(m_renumberPending, true)) return;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so that a change arriving during Renumber can schedule another
        // pass.
        m_renumberPending = false;
        Renumber();
    });
}

// Positions are shown from 1: row 0 displays 1.
void DictionariesView::Renumber() {
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (DictionaryRowWidget* widget = RowWidget(row)) widget->ShowPosition(row + 1);
}

void DictionariesView::OnCurrentChanged() {
    // The list allows a single selection, so the first selected row is the only one. With none,
    // the dictionary is null and the pane is hidden.
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    const DictionaryPtr dictionary = selected.isEmpty() ? nullptr : m_model->DictionaryAt(selected.first().row());
    m_info->SetDict(dictionary);
    // The scroll area puts m_info inside its viewport, so the second parent up is the scroll area.
    // Wrapping m_info in another widget would break this path.
    m_info->parentWidget()->parentWidget()->setVisible(dictionary != nullptr);
    // All rows are visited so that the previously selected one loses its mark as well.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (DictionaryRowWidget* widget = RowWidget(row))
            widget->SetSelected(!selected.isEmpty() && selected.first().row() == row);
}

void DictionariesView::SelectDictionary(const Models::Dictionary* dictionary) {
    const int row = m_model->RowOf(dictionary);
    // The dictionary may have left the list by the time a postponed selection runs.
    if (row < 0) return;
    const QModelIndex index = m_model->index(row);
    m_list->setCurrentIndex(index);
    // Qt keeps the current item and the selection apart. Selecting explicitly, and clearing the
    // rest, settles the selection that OnCurrentChanged reads.
    m_list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
}

void DictionariesView::OpenContextMenu(int row, const QPoint& viewportPoint, bool popup) {
    // The dictionary is remembered rather than its row, because the list may change while the menu
    // is open. A click on empty space clears the target, which turns the move and delete handlers
    // into no-ops.
    m_contextTarget = m_model->DictionaryAt(row);
    // Without a dictionary under the pointer there is nothing to move or delete.
    if (!m_contextTarget) return;
    const int index = m_controller.ActiveDictionaries().IndexOf(m_contextTarget);
    const int count = m_controller.ActiveDictionaries().Count();
    // Of three dictionaries, the first can only move down, the last only up, and the middle one
    // both ways. A negative index, for a dictionary no longer in the collection, disables both
    // actions.
    m_upAction->setEnabled(index > 0);
    m_downAction->setEnabled(index >= 0 && index < count - 1);
    m_deleteAction->setEnabled(m_contextTarget->CanDelete());
    // With popup false only the target and the action states are prepared. The point has to be in
    // viewport coordinates, which is what a scrolling view's context menu signal delivers.
    if (popup) m_contextMenu->popup(m_list->viewport()->mapToGlobal(viewportPoint));
}

void DictionariesView::MoveContextMenuTarget(int delta) {
    if (!m_contextTarget) return;
    auto& list = m_controller.ActiveDictionaries();
    const int from = list.IndexOf(m_contextTarget);
    const int to = from + delta;
    // Checked again when the action runs, since the enabled states date from the opening of the
    // menu. From index 0 a delta of -1 gives -1, and the list stays as it is.
    if (from < 0 || to < 0 || to >= list.Count()) return;
    list.Move(from, to);
    // Looks the dictionary up at its new row, so the moved item ends up selected and scrolled into
    // view.
    SelectDictionary(m_contextTarget.get());
}

void DictionariesView::DeleteContextMenuTarget() {
    if (!m_contextTarget) return;
    Platform::FireAndForget(DictionaryDeletePrompt::ConfirmAndRemoveAsync(m_contextTarget, this),
                            QStringLiteral("DictionariesView.Delete"));
}

void DictionariesView::ImportCustomDictionary() {
    // One picker at a time: a second request brings the open one forward. The pointer clears
    // itself once the closed dialog is deleted.
    if (m_picker) {
        m_picker->raise();
        return;
    }
    // The user's download folder (XDG), or home where it does not exist.
    QString start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
    auto* picker = new QFileDialog(window(), ViewText("DictionariesPage_ImportTitle"), start,
                                   ViewText("DictionaryImport_FilePicker_Filter") + QStringLiteral(" (*.7z *.zip *.rar)"));
    picker->setLabelText(QFileDialog::Accept, ViewText("DictionaryImport_FilePicker_CommitButton"));
    picker->setObjectName(QStringLiteral("ArchivePicker"));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setFileMode(QFileDialog::ExistingFile);
    picker->setAcceptMode(QFileDialog::AcceptOpen);
    // Cancelling the picker emits no fileSelected, so no import starts.
    connect(picker, &QFileDialog::fileSelected, this, &DictionariesView::ImportArchive);
    m_picker = picker;
    // Returns at once instead of running a nested event loop; the result arrives through the
    // signal.
    picker->open();
}

void DictionariesView::ImportArchive(const QString& path) {
    if (path.isEmpty()) return;
    Platform::FireAndForget(ImportAsync(&m_controller, path), QStringLiteral("DictionariesView.Import"));
}

void DictionariesView::OpenManagementDialog() {
    // Created on first use and reused while it exists. Its parent is the window, so the dialog can
    // outlive this view.
    if (!m_catalog) m_catalog = new ManageDictionariesContentDialog(m_controller, window());
    Platform::FireAndForget(ShowDialogAsync(m_catalog.data()), QStringLiteral("DictionariesView.Catalogue"));
}

}  // namespace Lexiwand::Core::Dictionaries::Views
