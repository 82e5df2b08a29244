#include "Core/SavedWords/Views/SavedWordsView.h"

#include "Components/DialogHost.h"
#include "Components/LanguageFlag.h"
#include "Core/SavedWords/Views/SavedWordListDelegate.h"
#include "Platform/AppHandles.h"
#include "Platform/StringFormat.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace Lexiwand::Core::SavedWords::Views {

using ViewModels::CardSort;
using ViewModels::CardViewModelPtr;

namespace {
QString Text(const char* key, const char* fallback) {
    const QString text = Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key));
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}
}  // namespace

SavedWordsView::SavedWordsView(Services::CardsService& service, CardSort initialSort,
                               std::function<void(CardSort)> onSortChanged, QWidget* parent)
    : QWidget(parent),
      m_service(service),
      m_vm(std::make_unique<ViewModels::SavedWordsViewModel>(service, initialSort)),
      m_onSortChanged(std::move(onSortChanged)) {
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(Text("SavedWords_SearchBox_Placeholder", "Search saved words"));
    m_search->setClearButtonEnabled(true);
    m_sort = new QComboBox(this);
    m_sort->addItem(Text("SavedWords_Sort_Date", "By date"));
    m_sort->addItem(Text("SavedWords_Sort_Frequency", "By frequency"));
    m_sort->setCurrentIndex(int(initialSort));
    m_summary = new QLabel(this);
    m_delete = new QPushButton(Text("SavedWords_DeleteSelection", "Delete"), this);
    m_list = new QListView(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(false);
    m_list->installEventFilter(this);
    auto* delegate = new SavedWordListDelegate(m_list);
    m_list->setItemDelegate(delegate);
    connect(delegate, &SavedWordListDelegate::LanguageRequested, this,
            [this](const QModelIndex& index, const QPoint& at) { ShowLanguageMenu(index.row(), at); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_search, 1);
    bar->addWidget(m_sort);
    bar->addWidget(m_delete);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_summary);
    layout->addWidget(m_list, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_vm->SetSearchText(text); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_vm->ApplyFilters(); });
    connect(m_sort, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_vm->SetSort(CardSort(index));
        if (m_onSortChanged) m_onSortChanged(CardSort(index));
        m_vm->ApplyFilters();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] { Platform::FireAndForget(RemoveSelectedItemsAsync(), QStringLiteral("SavedWordsView.Delete")); });
    for (QKeySequence keys : {QKeySequence(QKeySequence::Delete), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}) {
        auto* shortcut = new QShortcut(keys, m_list, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this] { Platform::FireAndForget(RemoveSelectedItemsAsync(), QStringLiteral("SavedWordsView.Delete")); });
    }
    connect(m_vm.get(), &Platform::ObservableObject::PropertyChanged, this, [this](const QString& name) {
        if (name == u"ResultCount" || name == u"TotalCount" || name == u"HasNoResults") UpdateSummary();
        if (name == u"SelectedCard") SelectViewModelsCard();
    });

    m_vm->Init(service.Cards());
    BindList();
    UpdateSummary();
    SelectViewModelsCard();
}

SavedWordsView::~SavedWordsView() {
    m_list->setModel(nullptr);
    m_model.reset();
    m_vm->Detach();
}

void SavedWordsView::BindList() {
    m_model = std::make_unique<GroupedCardsModel>(*m_vm->GroupedObservableCards());
    m_list->setModel(m_model.get());
    // A changed row may need another height (a translation written or cleared); lay out once
    // after a burst of changes.
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, [this] {
        if (m_relayoutPending) return;
        m_relayoutPending = true;
        QTimer::singleShot(0, this, [this] {
            m_relayoutPending = false;
            m_list->doItemsLayout();
        });
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_syncingSelection) return;
        const auto selected = SelectedCards();
        m_vm->SetSelectedCount(int(selected.size()));
        const QModelIndex current = m_list->currentIndex();
        const CardViewModelPtr card = m_model->CardAt(current.row());
        if (card && m_list->selectionModel()->isSelected(current))
            m_vm->SetSelectedCard(card);
        else if (!selected.empty())
            m_vm->SetSelectedCard(selected.front());
        else
            m_vm->SetSelectedCard(nullptr);
    });
}

QMenu* SavedWordsView::ShowLanguageMenu(int row, const QPoint& globalPos) {
    const CardViewModelPtr card = m_model ? m_model->CardAt(row) : nullptr;
    if (!card) return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Models::CardLanguagePtr& language : m_service.Languages()) {
        QAction* action = menu->addAction(QIcon(Components::LanguageTagToFlag(language->Tag)), language->DisplayName);
        action->setToolTip(language->DisplayName);
        action->setData(language->Tag);
    }
    std::weak_ptr<ViewModels::CardViewModel> weak = card;
    connect(menu, &QMenu::triggered, this, [weak](QAction* action) {
        if (auto locked = weak.lock()) locked->SetLanguageTag(action->data().toString());
    });
    menu->popup(globalPos);
    return menu;
}

void SavedWordsView::SelectViewModelsCard() {
    const int row = m_model ? m_model->RowOf(m_vm->SelectedCard()) : -1;
    if (row < 0) return;
    if (m_list->selectionModel()->isSelected(m_model->index(row))) return;
    m_syncingSelection = true;
    m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
    m_syncingSelection = false;
    m_vm->SetSelectedCount(int(SelectedCards().size()));
}

void SavedWordsView::UpdateSummary() {
    if (m_vm->HasNoResults())
        m_summary->setText(Text("SavedWords_Search_NoResults", "No saved word matches the search."));
    else
        m_summary->setText(m_vm->ResultsSummary());
}

std::vector<CardViewModelPtr> SavedWordsView::SelectedCards() const {
    std::vector<CardViewModelPtr> cards;
    if (!m_model || !m_list->selectionModel()) return cards;
    for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes())
        if (auto card = m_model->CardAt(index.row())) cards.push_back(card);
    return cards;
}

Platform::Task<void> SavedWordsView::RemoveSelectedItemsAsync() {
    QPointer<SavedWordsView> self(this);
    const auto selected = SelectedCards();
    if (selected.empty()) co_return;
    if (selected.size() >= 2) {
        auto* box = new QMessageBox(QMessageBox::Question, Text("SavedWordsDeleteConfirmation_Title", "Delete saved words?"),
                                    Platform::Format(Text("SavedWordsDeleteConfirmation_Content", "Delete {0} saved words?"),
                                                     int(selected.size())),
                                    QMessageBox::NoButton, this);
        QPushButton* yes = box->addButton(Text("SavedWordsDeleteConfirmation_PrimaryButtonText", "Delete"),
                                          QMessageBox::AcceptRole);
        box->addButton(Text("SavedWordsDeleteConfirmation_CloseButtonText", "Cancel"), QMessageBox::RejectRole);
        box->setDefaultButton(yes);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<QMessageBox> guard(box);
        co_await Components::DialogHost::ShowAsync(box);
        const bool confirmed = guard && guard->clickedButton() == yes;
        if (!self || !confirmed) co_return;
    }
    std::vector<Models::CardPtr> cards;
    for (const CardViewModelPtr& card : selected) cards.push_back(card->Card());
    Platform::FireAndForget(m_service.DeleteCardsAsync(std::move(cards)), QStringLiteral("SavedWordsView.DeleteCards"));
}

bool SavedWordsView::eventFilter(QObject* watched, QEvent* event) {
    // Escape with several cards selected keeps only the first of them.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        const auto selected = SelectedCards();
        if (selected.size() >= 2) {
            const int row = m_model->RowOf(selected.front());
            m_list->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace Lexiwand::Core::SavedWords::Views
