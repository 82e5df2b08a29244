/*
 * Flattens a collection of card groups into rows and turns its change notices into the row signals
 * a Qt view needs. The rows are a copy in m_rows, because the groups have already changed when
 * they notify, while the view must be told before its own picture changes. OnGroupsChanged handles
 * whole groups and OnGroupChanged the cards inside one; both find their place through HeaderRow
 * and fall back to Rebuild for what they can't express as one block. Watch and Unwatch keep one
 * subscription per group in step with this.
 */
#include "Core/SavedWords/Views/GroupedCardsModel.h"

#include "Core/SavedWords/Views/SavedWordListRow.h"

namespace Lexiwand::Core::SavedWords::Views {

using Helpers::CollectionChangeAction;
using ViewModels::CardViewModelPtr;
using ViewModels::GroupInfoListPtr;

GroupedCardsModel::GroupedCardsModel(ViewModels::GroupedCardsCollection& groups, QObject* parent)
    : QAbstractListModel(parent), m_groups(groups) {
    // No insert signals are needed here, since no view can be attached during construction.
    m_groupsSubscription = m_groups.SubscribeCollectionChanged([this](const auto& args) { OnGroupsChanged(args); });
    for (const GroupInfoListPtr& group : m_groups) {
        Watch(group);
        const auto rows = RowsOf(group);
        m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    }
}

// The callbacks capture this, so they must be gone before the model is. The card connections are
// Qt ones and end with the object.
GroupedCardsModel::~GroupedCardsModel() {
    m_groups.Unsubscribe(m_groupsSubscription);
    for (const auto& [group, id] : m_groupSubscriptions) group->Unsubscribe(id);
}

// A second subscription would apply each change of the group twice, hence the early return. The
// callback holds only a weak pointer, so the group does not own itself through its own subscriber;
// the map key is what keeps a watched group alive.
void GroupedCardsModel::Watch(const GroupInfoListPtr& group) {
    if (m_groupSubscriptions.count(group)) return;
    std::weak_ptr<ViewModels::GroupInfoList> weak = group;
    m_groupSubscriptions[group] = group->SubscribeCollectionChanged([this, weak](const auto& args) {
        if (auto locked = weak.lock()) OnGroupChanged(locked, args);
    });
}

void GroupedCardsModel::Unwatch(const GroupInfoListPtr& group) {
    auto it = m_groupSubscriptions.find(group);
    if (it == m_groupSubscriptions.end()) return;
    group->Unsubscribe(it->second);
    m_groupSubscriptions.erase(it);
}

// Even an empty group yields one row, its header, so a block is never empty.
std::vector<GroupedCardsModel::Row> GroupedCardsModel::RowsOf(const GroupInfoListPtr& group) const {
    std::vector<Row> rows{{group, nullptr}};
    for (const CardViewModelPtr& card : *group) rows.push_back({group, card});
    return rows;
}

int GroupedCardsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int GroupedCardsModel::HeaderRow(const GroupInfoListPtr& group) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].group == group && !m_rows[i].card) return int(i);
    return -1;
}

// Asking for a card row also subscribes to its changes. Views ask many times per row, so the
// unique connection prevents repeated signals. A card that has since left the list stays
// connected, but OnCardChanged then finds no row for it.
QVariant GroupedCardsModel::data(const QModelIndex& index, int role) const {
    if (index.row() < 0 || index.row() >= int(m_rows.size())) return {};
    const Row& row = m_rows[size_t(index.row())];
    // Rows are watched once they are asked for, so off-screen cards cost no connection.
    if (row.card)
        connect(row.card.get(), &Platform::ObservableObject::PropertyChanged, const_cast<GroupedCardsModel*>(this),
                &GroupedCardsModel::OnCardChanged, Qt::UniqueConnection);
    switch (role) {
    case Qt::DisplayRole:
        return row.card ? row.card->DisplayWord() : row.group->Title();
    case IsHeaderRole:
        return !row.card;
    case CardViewModelRole:
        // Passed as a plain QObject pointer, the type the delegate's RowAt reads back before it
        // casts.
        return QVariant::fromValue(static_cast<QObject*>(row.card.get()));
    default:
        return {};
    }
}

Qt::ItemFlags GroupedCardsModel::flags(const QModelIndex& index) const {
    if (index.row() < 0 || index.row() >= int(m_rows.size())) return Qt::NoItemFlags;
    return m_rows[size_t(index.row())].card ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

CardViewModelPtr GroupedCardsModel::CardAt(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].card : nullptr;
}

// Works only as a slot, because sender() identifies the card. Header rows have a null card and so
// never match.
void GroupedCardsModel::OnCardChanged(const QString& propertyName) {
    if (!SavedWordListRow::AffectsRow(propertyName)) return;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].card.get() == sender()) {
            const QModelIndex changed = index(int(i));
            emit dataChanged(changed, changed);
            return;
        }
}

// The null test matters: without it a null card would match the first header.
int GroupedCardsModel::RowOf(const CardViewModelPtr& card) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (card && m_rows[i].card == card) return int(i);
    return -1;
}

// Reads everything again from m_groups, so it is right after any kind of change, but the view
// loses its selection and its persistent indexes.
void GroupedCardsModel::Rebuild() {
    beginResetModel();
    for (auto it = m_groupSubscriptions.begin(); it != m_groupSubscriptions.end();) {
        it->first->Unsubscribe(it->second);
        it = m_groupSubscriptions.erase(it);
    }
    m_rows.clear();
    for (const GroupInfoListPtr& group : m_groups) {
        Watch(group);
        const auto rows = RowsOf(group);
        m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    }
    endResetModel();
}

void GroupedCardsModel::OnGroupsChanged(const Helpers::CollectionChangedEventArgs<GroupInfoListPtr>& args) {
    // One group in or out moves only its block; anything larger (a rebuild) resets.
    if (args.Action == CollectionChangeAction::Add && args.NewItems.size() == 1 && args.NewStartingIndex >= 0) {
        // The collection already holds the new group, so the group after it marks where the block
        // goes. With rows A a1 a2 B b1 and N (one card) added at index 1, next is 2, B's header is
        // row 3, and rows 3 to 4 are inserted. The last group goes at the end.
        const GroupInfoListPtr& group = args.NewItems[0];
        const int next = args.NewStartingIndex + 1;
        const int first = next < m_groups.Count() ? HeaderRow(m_groups[next]) : int(m_rows.size());
        if (first < 0) return Rebuild();
        const auto rows = RowsOf(group);
        beginInsertRows({}, first, first + int(rows.size()) - 1);
        m_rows.insert(m_rows.begin() + first, rows.begin(), rows.end());
        endInsertRows();
        Watch(group);
        return;
    }
    if (args.Action == CollectionChangeAction::Remove && args.OldItems.size() == 1) {
        const GroupInfoListPtr& group = args.OldItems[0];
        Unwatch(group);
        const int first = HeaderRow(group);
        if (first < 0) return Rebuild();
        // The block's end is taken from m_rows, not from the group's present size, because the
        // view knows only the rows announced so far.
        int last = first;
        while (last + 1 < int(m_rows.size()) && m_rows[size_t(last + 1)].group == group) ++last;
        beginRemoveRows({}, first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
        return;
    }
    Rebuild();
}

void GroupedCardsModel::OnGroupChanged(const GroupInfoListPtr& group,
                                       const Helpers::CollectionChangedEventArgs<CardViewModelPtr>& args) {
    const int header = HeaderRow(group);
    if (header < 0) return;  // not listed yet: its block is announced whole when it is
    if (args.Action == CollectionChangeAction::Add && args.NewStartingIndex >= 0) {
        // Card indexes count from the row after the header: with the header at row 3, a card added
        // at index 1 becomes row 5.
        const int first = header + 1 + args.NewStartingIndex;
        beginInsertRows({}, first, first + int(args.NewItems.size()) - 1);
        for (size_t i = 0; i < args.NewItems.size(); ++i)
            m_rows.insert(m_rows.begin() + first + int(i), Row{group, args.NewItems[i]});
        endInsertRows();
        return;
    }
    if (args.Action == CollectionChangeAction::Remove && args.OldStartingIndex >= 0 && args.OldItems.size() == 1) {
        const int row = header + 1 + args.OldStartingIndex;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
        return;
    }
    // Other actions, and removals of several cards at once, come here.
    Rebuild();
}

}  // namespace Lexiwand::Core::SavedWords::Views
