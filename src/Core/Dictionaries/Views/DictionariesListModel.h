#pragma once
// A list model over an observable collection of dictionaries (the controller's ActiveDictionaries):
// collection adds, removes, moves and resets become row inserts, removes, moves and a reset, and a
// model's PropertyChanged becomes its row's dataChanged. The model keeps its own copy of the rows,
// updated between the begin and end notifications, so views never see a half-changed list.
//
// Reordering: moveRows (what a QListView in InternalMove mode asks on a drop) turns into one
// Move of the collection, which its owner saves once; the row move comes back through the
// collection's notification. UI thread only; the collection must outlive the model.

#include "Core/Dictionaries/Models/Dictionary.h"
#include "Helpers/ObservableCollectionEx.h"

#include <QAbstractListModel>

#include <vector>

namespace Lexiwand::Core::Dictionaries::Views {

class DictionariesListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Collection = Helpers::ObservableCollectionEx<Models::DictionaryPtr>;
    static constexpr int kDictionaryRole = Qt::UserRole + 1;

    explicit DictionariesListModel(Collection& collection, QObject* parent = nullptr);
    ~DictionariesListModel() override;

    Models::DictionaryPtr DictionaryAt(int row) const;
    int RowOf(const Models::Dictionary* dictionary) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;

signals:
    // Items the collection added (after the rows exist), in collection order.
    void DictionariesAdded(const std::vector<Models::DictionaryPtr>& added);

private:
    void OnCollectionChanged(const Helpers::CollectionChangedEventArgs<Models::DictionaryPtr>& args);
    void InsertRows(int first, const std::vector<Models::DictionaryPtr>& items);
    void RemoveRow(int row);
    void Watch(const Models::DictionaryPtr& dictionary);
    void Unwatch(const Models::DictionaryPtr& dictionary);
    void ResetRows();

    Collection& m_collection;
    int m_subscription;
    std::vector<Models::DictionaryPtr> m_rows;
};

}  // namespace Lexiwand::Core::Dictionaries::Views
