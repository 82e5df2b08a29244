/*
 * Shows the catalogue tree beside the details of the selected dictionary and hands the chosen one
 * to the controller for installing. Each showing runs LoadAndMarkAsync, which fetches the tree if
 * it is empty, builds it in SetTree and then compares its dictionaries with the controller's
 * active ones. A leaf item stores only a number, which indexes both m_dictionaries and
 * m_leafIndexes, so these two must be rebuilt together with the model. Selection changes drive the
 * right pane and the Install button, and property changes of a dictionary redraw its marks. A
 * folder's expansion is shared between OnSelectionChanged and OnItemClicked, with the event filter
 * telling them apart.
 */
#include "Core/Dictionaries/Views/ManageDictionariesContentDialog.h"

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Dictionaries/Models/OfflineDictionary.h"
#include "Core/Dictionaries/Views/DictionaryInfoControl.h"
#include "Core/Dictionaries/Views/ViewText.h"
#include "Components/ThemeColors.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace Lexiwand::Core::Dictionaries::Views {

using Models::DictionaryPtr;

namespace {
// Share of the host window's width and height given to the dialog: a 1000 × 700 window gives 800 ×
// 560.
constexpr double kHostFraction = 0.8;

// The kind is stored as its number (Root 1, Sub 2, Dictionary 3). As none is 0, an item or index
// without this data, which reads as 0, is never taken for a node of a known kind.
QStandardItem* NodeItem(const QString& name, ManageDictionariesContentDialog::NodeKind kind) {
    auto* item = new QStandardItem(name);
    item->setEditable(false);
    item->setData(static_cast<int>(kind), ManageDictionariesContentDialog::kNodeKindRole);
    return item;
}
}  // namespace

ManageDictionariesContentDialog::ManageDictionariesContentDialog(DictionariesDataController& controller, QWidget* host)
    : QDialog(host),
      m_controller(controller),
      m_host(host),
      m_tree(new QTreeView),
      m_model(new QStandardItemModel(this)),
      m_info(new DictionaryInfoControl),
      m_placeholder(new QLabel(ViewText("ManageDictionaries_Placeholder"))),
      m_install(new QPushButton(ViewText("ManageDictionaries_Install"))),
      m_close(new QPushButton(ViewText("ManageDictionaries_Close"))),
      m_retry(new QPushButton(ViewText("ManageDictionaries_Retry"))),
      m_loading(new QProgressBar),
      m_errorBar(new QLabel(ViewText("ManageDictionaries_LoadError"))) {
    setObjectName(QStringLiteral("ManageDictionariesContentDialog"));
    setWindowTitle(ViewText("ManageDictionaries_Title"));
    m_tree->setObjectName(QStringLiteral("CatalogTree"));
    m_install->setObjectName(QStringLiteral("InstallButton"));
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_loading->setObjectName(QStringLiteral("LoadingIndicator"));
    m_errorBar->setObjectName(QStringLiteral("ErrorBar"));
    m_retry->setObjectName(QStringLiteral("RetryButton"));
    m_placeholder->setObjectName(QStringLiteral("Placeholder"));

    m_model->setColumnCount(2);
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    // Expansion is handled by the selection and click handlers; the view's own toggle on a double
    // click would work against them.
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->header()->setStretchLastSection(false);
    // The names take all the width left over, and the column of marks is only as wide as its
    // icons.
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // An item view receives its mouse events on the viewport, so a filter on the tree itself would
    // not see the presses.
    m_tree->viewport()->installEventFilter(this);
    m_info->SetHideControls(true);
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setWordWrap(true);
    // An empty range makes the bar show a running animation instead of a percentage, as the length
    // of a fetch is not known.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->hide();
    m_errorBar->setTextFormat(Qt::PlainText);
    m_errorBar->setWordWrap(true);
    Components::ThemeColors::StyleInfoBar(m_errorBar, Components::InfoBarSeverity::Error, QStringLiteral("padding: 6px;"));
    m_errorBar->hide();
    m_retry->hide();
    // Stays off until a dictionary that can be installed is selected.
    m_install->setEnabled(false);
    m_install->setDefault(true);

    auto* infoScroll = new QScrollArea;
    infoScroll->setWidgetResizable(true);
    infoScroll->setFrameShape(QFrame::NoFrame);
    infoScroll->setWidget(m_info);
    auto* right = new QVBoxLayout;
    right->addWidget(infoScroll, 1);
    right->addWidget(m_placeholder, 1);
    auto* panes = new QHBoxLayout;
    panes->addWidget(m_tree, 2);
    panes->addLayout(right, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_install);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_loading);
    auto* errorRow = new QHBoxLayout;
    errorRow->addWidget(m_errorBar, 1);
    errorRow->addWidget(m_retry, 0, Qt::AlignVCenter);
    layout->addLayout(errorRow);
    layout->addLayout(panes, 1);
    layout->addLayout(buttons);

    // Gives the information control a dictionary to hold while no offline one is selected;
    // OnSelectionChanged returns to it.
    m_fallback = Fallback();
    m_info->SetDict(m_fallback);
    m_info->parentWidget()->parentWidget()->hide();  // the scroll area, until a dictionary is chosen

    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { OnSelectionChanged(); });
    connect(m_tree, &QTreeView::clicked, this, &ManageDictionariesContentDialog::OnItemClicked);
    connect(m_install, &QPushButton::clicked, this, &ManageDictionariesContentDialog::Install);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        Platform::FireAndForget(LoadAndMarkAsync(this), QStringLiteral("ManageDictionaries.Retry"));
    });
    if (m_host) m_host->installEventFilter(this);
    UpdateLayoutSize();
}

ManageDictionariesContentDialog::~ManageDictionariesContentDialog() = default;

// The first known dictionary, or a default-constructed offline one when the controller has none,
// so the result is never null.
DictionaryPtr ManageDictionariesContentDialog::Fallback() const {
    const auto& all = m_controller.AllDictionaries();
    return all.Count() > 0 ? all[0] : std::make_shared<Models::OfflineDictionary>();
}

// Any column of a row may be passed, since the data sits in column 0. The kind is checked before
// the number: a folder has no number, and its missing value would read as 0, the first dictionary.
// An invalid index fails the kind check and gives null.
DictionaryPtr ManageDictionariesContentDialog::DictionaryAt(const QModelIndex& index) const {
    const QModelIndex first = index.siblingAtColumn(0);
    if (first.data(kNodeKindRole).toInt() != static_cast<int>(NodeKind::Dictionary)) return nullptr;
    const int leaf = first.data(Qt::UserRole).toInt();
    return leaf >= 0 && leaf < static_cast<int>(m_dictionaries.size()) ? m_dictionaries[static_cast<size_t>(leaf)] : nullptr;
}

// The size comes from the host's top-level window, so the host may be a widget inside it. Without
// a host, or once it is gone, the dialog keeps its size.
void ManageDictionariesContentDialog::UpdateLayoutSize() {
    if (!m_host) return;
    const QSize size = m_host->window()->size();
    resize(static_cast<int>(size.width() * kHostFraction), static_cast<int>(size.height() * kHostFraction));
}

bool ManageDictionariesContentDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize) UpdateLayoutSize();
    // The press arrives here before the tree handles it, so currentIndex is still the old
    // selection. By the time clicked is emitted the pressed row is already current, and
    // OnItemClicked could no longer tell a first click from a second one.
    if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        const QModelIndex index = m_tree->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        m_pressedWasSelected = index.isValid() && index.siblingAtColumn(0) == m_tree->currentIndex().siblingAtColumn(0);
    }
    // The events are only observed; passing them on lets the tree and the host handle them as
    // usual.
    return QDialog::eventFilter(watched, event);
}

void ManageDictionariesContentDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    UpdateLayoutSize();
    Platform::FireAndForget(LoadAndMarkAsync(this), QStringLiteral("ManageDictionaries.Load"));
}

// Static, with the pointer taken by value, because the dialog may be destroyed while the fetch is
// suspended: the coroutine keeps its own QPointer and checks it before touching a member again. A
// call made during a running fetch starts no second one. After a failure the model is still empty,
// and that is what lets Retry or the next showing fetch again.
Platform::Task<void> ManageDictionariesContentDialog::LoadAndMarkAsync(QPointer<ManageDictionariesContentDialog> self) {
    if (self->m_model->rowCount() == 0 && !self->m_fetching) {
        self->m_fetching = true;
        self->m_loading->show();
        self->m_errorBar->hide();
        self->m_retry->hide();
        auto tree = co_await self->m_controller.FetchCatalogTreeAsync();
        if (!self) co_return;
        self->m_fetching = false;
        self->m_loading->hide();
        if (tree.Folders) self->SetTree(std::move(*tree.Folders));
        else self->ShowFailure(tree.Failure);
    }
    // Runs after a fresh load as well as on later showings with the tree already there; with no
    // tree it has nothing to mark.
    self->MarkInstalledDictionaries();
}

void ManageDictionariesContentDialog::ShowFailure(DictionariesDataController::CatalogFailure failure) {
    using Failure = DictionariesDataController::CatalogFailure;
    // Without a gateway there is nothing to try again; anything else may pass.
    m_errorBar->setText(failure == Failure::NotConfigured ? ViewText("ManageDictionaries_NotConfigured")
                        : failure == Failure::Connection  ? ViewText("ManageDictionaries_LoadError")
                                                          : ViewText("ManageDictionaries_LoadFailed"));
    m_errorBar->show();
    m_retry->setVisible(failure != Failure::NotConfigured);
}

// Builds the rows and numbers the dictionaries as they are met: if the first language pair has two
// and the next has one, their items get 0, 1 and 2. The marks and the connections follow in a
// second pass.
void ManageDictionariesContentDialog::SetTree(std::vector<Models::RootFolderPtr> tree) {
    m_model->removeRows(0, m_model->rowCount());
    m_roots = std::move(tree);
    // Must come before the list is cleared, while the pointers are still at hand. An old
    // connection captures an old leaf number and would refresh the marks of whichever dictionary
    // holds that number now.
    for (const auto& dictionary : m_dictionaries) disconnect(dictionary.get(), nullptr, this, nullptr);
    m_dictionaries.clear();
    for (const auto& root : m_roots) {
        QStandardItem* rootItem = NodeItem(root->Name(), NodeKind::Root);
        for (const auto& sub : root->SubFolders()) {
            QStandardItem* subItem = NodeItem(sub->Name(), NodeKind::Sub);
            for (const auto& dictionary : sub->Dictionaries()) {
                QStandardItem* item = NodeItem(dictionary->Name(), NodeKind::Dictionary);
                item->setData(static_cast<int>(m_dictionaries.size()), Qt::UserRole);
                auto* marks = new QStandardItem;
                marks->setEditable(false);
                // The model's items own their children, so nothing here has to be deleted by hand.
                subItem->appendRow({item, marks});
                m_dictionaries.push_back(dictionary);
            }
            rootItem->appendRow({subItem, new QStandardItem});
        }
        m_model->appendRow({rootItem, new QStandardItem});
    }
    // Marks need the items in the model: their indexes exist only now.
    const auto leaves = m_model->match(m_model->index(0, 0), kNodeKindRole, static_cast<int>(NodeKind::Dictionary), -1,
                                       Qt::MatchExactly | Qt::MatchRecursive);
    m_leafIndexes.assign(m_dictionaries.size(), QPersistentModelIndex());
    // Placed by the stored number, not by the order in which match returns them, so that both
    // vectors agree for every leaf. The indexes are persistent and stay valid if rows move.
    for (const QModelIndex& index : leaves) m_leafIndexes[static_cast<size_t>(index.data(Qt::UserRole).toInt())] = index;
    for (size_t leaf = 0; leaf < m_dictionaries.size(); ++leaf) {
        // The lambda keeps the number instead of the index and looks the index up when it runs.
        // With this dialog as the context object, the connection ends with the dialog even if the
        // dictionary lives on. An empty name counts as a change of everything.
        connect(m_dictionaries[leaf].get(), &Platform::ObservableObject::PropertyChanged, this, [this, leaf](const QString& name) {
            if (name.isEmpty() || name == QLatin1String("IsInstalled") || name == QLatin1String("RequiresNewerApp"))
                RefreshMarks(m_leafIndexes[leaf]);
        });
        RefreshMarks(m_leafIndexes[leaf]);
    }
}

// Writes the state twice: as roles on the name item and as icon, tool tip and accessible text on
// the marks item beside it. A dictionary that is both installed and in need of a newer program
// gets both texts, but only the installed icon.
void ManageDictionariesContentDialog::RefreshMarks(const QModelIndex& index) {
    const DictionaryPtr dictionary = DictionaryAt(index);
    if (!dictionary) return;
    QStandardItem* item = m_model->itemFromIndex(index.siblingAtColumn(0));
    QStandardItem* marks = m_model->itemFromIndex(index.siblingAtColumn(1));
    item->setData(dictionary->IsInstalled(), kInstalledRole);
    item->setData(dictionary->RequiresNewerApp(), kRequiresNewerAppRole);
    QStringList texts;
    if (dictionary->IsInstalled()) texts << ViewText("ManageDictionaries_Installed");
    if (dictionary->RequiresNewerApp()) texts << ViewText("ManageDictionaries_RequiresNewerApp");
    // Icons only, so that names keep the width; the words are in the tool tip.
    marks->setToolTip(texts.join(QStringLiteral(" · ")));
    marks->setData(texts.join(QStringLiteral(" · ")), Qt::AccessibleTextRole);
    marks->setIcon(dictionary->IsInstalled()       ? style()->standardIcon(QStyle::SP_DialogApplyButton)
                   : dictionary->RequiresNewerApp() ? style()->standardIcon(QStyle::SP_MessageBoxWarning)
                                                    : QIcon());
}

// Matches by Identifier because the active list may hold a different object for the same
// dictionary. A resulting change of IsInstalled reaches the marks through the connections made in
// SetTree. The Install button is set again here because the installed state can change while the
// selection does not.
void ManageDictionariesContentDialog::MarkInstalledDictionaries() {
    const auto& active = m_controller.ActiveDictionaries();
    for (const auto& dictionary : m_dictionaries) {
        const bool installed = std::any_of(active.begin(), active.end(), [&](const DictionaryPtr& listed) {
            return listed->Identifier() == dictionary->Identifier();
        });
        dictionary->SetIsInstalled(installed);
    }
    // The version is not looked at here; Install still refuses a dictionary that needs a newer program.
    const DictionaryPtr selected = DictionaryAt(m_tree->currentIndex());
    m_install->setEnabled(selected && !selected->IsInstalled());
}

void ManageDictionariesContentDialog::OnSelectionChanged() {
    try {
        // Switched off first, so that folders, dictionaries of other kinds and an exception before
        // the last step all leave it off.
        m_install->setEnabled(false);
        const QModelIndex current = m_tree->currentIndex();
        // The scroll area puts its widget inside a viewport, so it is two parents up from m_info;
        // changing that nesting breaks this line and the one in the constructor.
        QWidget* infoPane = m_info->parentWidget()->parentWidget();
        if (const DictionaryPtr dictionary = DictionaryAt(current);
            dictionary && dictionary->Kind() == Models::DictionaryKind::Offline) {
            infoPane->show();
            m_placeholder->hide();
            m_info->SetDict(dictionary);
            m_install->setEnabled(!dictionary->IsInstalled() && !dictionary->RequiresNewerApp());
            return;
        }
        infoPane->hide();
        m_placeholder->show();
        m_info->SetDict(m_fallback);
        // Selecting a closed folder opens it, also when the selection moves by keyboard.
        if (current.isValid() && !m_tree->isExpanded(current.siblingAtColumn(0))) m_tree->expand(current.siblingAtColumn(0));
    } catch (...) {
        // A broken node must not take the dialog down; the selection simply shows nothing.
    }
}

// Toggles a folder only if it was already selected when pressed. On the first click the flag is
// false and OnSelectionChanged has just expanded the folder, so toggling here would close it at
// once; on the second click the selection does not change, the flag is true and the folder closes.
// The exchange uses the flag up, so each press counts for one toggle at most.
void ManageDictionariesContentDialog::OnItemClicked(const QModelIndex& index) {
    const QModelIndex first = index.siblingAtColumn(0);
    const bool folder = first.data(kNodeKindRole).toInt() != static_cast<int>(NodeKind::Dictionary);
    if (!folder || !std::exchange(m_pressedWasSelected, false)) return;
    m_tree->setExpanded(first, !m_tree->isExpanded(first));
}

void ManageDictionariesContentDialog::Install() {
    const DictionaryPtr dictionary = DictionaryAt(m_tree->currentIndex());
    if (!dictionary || dictionary->Kind() != Models::DictionaryKind::Offline) return;
    // Checked again here because MarkInstalledDictionaries may have enabled the button without
    // looking at the version.
    if (!dictionary->IsInstalled() && !dictionary->RequiresNewerApp())
        Platform::FireAndForget(m_controller.AddFromCatalog(dictionary), QStringLiteral("ManageDictionaries.Install"));
    // Does not wait for the installation: the task belongs to the controller and runs on after the
    // dialog has closed.
    accept();
}

}  // namespace Lexiwand::Core::Dictionaries::Views
