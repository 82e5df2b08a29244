/*
 * Mirrors the dictionary collection into a private row list and translates each collection event
 * into the matching Qt model notification. Changes travel one way: moveRows only alters the
 * collection, and the rows follow when OnCollectionChanged receives the event. Each listed
 * dictionary is also watched for property changes, so Watch and Unwatch have to stay in step with
 * the rows.
 */
#include "Core/Dictionaries/Views/DictionariesListModel.h"

#include <algorithm>

namespace Lexiwand::Core::Dictionaries::Views {

using Helpers::CollectionChangeAction;
using Models::DictionaryPtr;

DictionariesListModel::DictionariesListModel(Collection& collection, QObject* parent)
    : QAbstractListModel(parent), m_collection(collection) {
    m_rows = collection.Items();
    for (const auto& dictionary : m_rows) Watch(dictionary);
    // The handler captures this, so the destructor has to unsubscribe before the model goes away.
    m_subscription = collection.SubscribeCollectionChanged([this](const auto& args) { OnCollectionChanged(args); });
}

DictionariesListModel::~DictionariesListModel() {
    m_collection.Unsubscribe(m_subscription);
}

DictionaryPtr DictionariesListModel::DictionaryAt(int row) const {
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)] : nullptr;
}

int DictionariesListModel::RowOf(const Models::Dictionary* dictionary) const {
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const auto& row) { return row.get() == dictionary; });
    return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

int DictionariesListModel::rowCount(const QModelIndex& parent) const {
    // A list has no children, so a valid parent reports zero rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant DictionariesListModel::data(const QModelIndex& index, int role) const {
    const DictionaryPtr dictionary = DictionaryAt(index.row());
    if (!dictionary || index.column() != 0) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return dictionary->Name();
    case kDictionaryRole:
        // A plain pointer without ownership: it is good only while something, such as the row
        // itself, still holds the dictionary.
        return QVariant::fromValue(static_cast<void*>(dictionary.get()));
    default:
        return {};
    }
}

Qt::ItemFlags DictionariesListModel::flags(const QModelIndex& index) const {
    // Rows are dragged but never dropped onto: a drop lands between rows.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

Qt::DropActions DictionariesListModel::supportedDropActions() const {
    return Qt::MoveAction;
}

bool DictionariesListModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                     const QModelIndex& destinationParent, int destinationChild) {
    const int rows = static_cast<int>(m_rows.size());
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1 || sourceRow < 0 || sourceRow >= rows ||
        destinationChild < 0 || destinationChild > rows)
        return false;
    // destinationChild is the row the item goes before, counted before the move.
    const int target = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
    // With rows A B C, moving row 0 before row 2 gives target 1, so B A C. Moving row 1 before row
    // 1 or 2 gives target 1 again: nothing to do, yet reported as success.
    if (target == sourceRow) return true;
    m_collection.Move(sourceRow, target);
    return true;
}

void DictionariesListModel::OnCollectionChanged(const Helpers::CollectionChangedEventArgs<DictionaryPtr>& args) {
    switch (args.Action) {
    case CollectionChangeAction::Add:
        // A negative index means the items go to the end.
        InsertRows(args.NewStartingIndex >= 0 ? args.NewStartingIndex : static_cast<int>(m_rows.size()), args.NewItems);
        emit DictionariesAdded(args.NewItems);
        return;
    case CollectionChangeAction::Remove:
        // Rows are found by pointer, one item at a time, since each removal shifts the rows after
        // it. An item without a row yields -1, which RemoveRow ignores.
        for (const auto& removed : args.OldItems) RemoveRow(RowOf(removed.get()));
        return;
    case CollectionChangeAction::Move: {
        const int from = args.OldStartingIndex;
        const int to = args.NewStartingIndex;
        if (from == to || from < 0 || to < 0) return;
        // Qt wants the destination counted before the move, while the collection gives the final
        // index. Moving row 0 to 2 in A B C passes 3 here; erasing A and inserting at 2 then gives
        // B C A.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        DictionaryPtr item = m_rows[static_cast<size_t>(from)];
        m_rows.erase(m_rows.begin() + from);
        m_rows.insert(m_rows.begin() + to, std::move(item));
        endMoveRows();
        return;
    }
    case CollectionChangeAction::Replace:
    case CollectionChangeAction::Reset:
        ResetRows();
        return;
    }
}

void DictionariesListModel::InsertRows(int first, const std::vector<DictionaryPtr>& items) {
    if (items.empty()) return;
    first = std::clamp(first, 0, static_cast<int>(m_rows.size()));
    beginInsertRows({}, first, first + static_cast<int>(items.size()) - 1);
    m_rows.insert(m_rows.begin() + first, items.begin(), items.end());
    endInsertRows();
    for (const auto& dictionary : items) Watch(dictionary);
}

void DictionariesListModel::RemoveRow(int row) {
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    // Holds the dictionary past the erase, because it is still needed for the search and Unwatch
    // below.
    DictionaryPtr removed = m_rows[static_cast<size_t>(row)];
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    // Unwatch drops every connection to the dictionary, so it waits until no other row shows the
    // same one.
    if (std::find(m_rows.begin(), m_rows.end(), removed) == m_rows.end()) Unwatch(removed);
}

void DictionariesListModel::ResetRows() {
    beginResetModel();
    // The old rows are released before they are replaced; otherwise a dictionary present in both
    // lists would be connected twice.
    for (const auto& dictionary : m_rows) Unwatch(dictionary);
    m_rows = m_collection.Items();
    for (const auto& dictionary : m_rows) Watch(dictionary);
    endResetModel();
}

void DictionariesListModel::Watch(const DictionaryPtr& dictionary) {
    Models::Dictionary* raw = dictionary.get();
    // The raw pointer avoids a dictionary keeping itself alive through its own connection. The row
    // is looked up at each change because it may have moved since.
    connect(raw, &Platform::ObservableObject::PropertyChanged, this, [this, raw](const QString&) {
        const int row = RowOf(raw);
        if (row >= 0) emit dataChanged(index(row), index(row));
    });
}

void DictionariesListModel::Unwatch(const DictionaryPtr& dictionary) {
    disconnect(dictionary.get(), nullptr, this, nullptr);
}

}  // namespace Lexiwand::Core::Dictionaries::Views
