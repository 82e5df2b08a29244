#pragma once
// The grouped card list as one flat list for a QListView: each group is a header row (its Title)
// followed by its cards' rows. Follows the groups as they change: single insertions and removals
// move only their rows, a rebuild resets the model. UI thread; the collection outlives the model
// (or the model is destroyed first). A card row that has been shown reports the changes of its
// view model that alter what the row shows.

#include "Core/SavedWords/ViewModels/GroupedCardsCollection.h"

#include <QAbstractListModel>

#include <map>

namespace Lexiwand::Core::SavedWords::Views {

class GroupedCardsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,  // bool
        CardViewModelRole,                // ViewModels::CardViewModel* (null for headers)
    };

    explicit GroupedCardsModel(ViewModels::GroupedCardsCollection& groups, QObject* parent = nullptr);
    ~GroupedCardsModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The card view model of a row; null for a header or a row out of range.
    ViewModels::CardViewModelPtr CardAt(int row) const;
    // The row of a card view model, -1 when it is not listed.
    int RowOf(const ViewModels::CardViewModelPtr& card) const;

private:
    struct Row {
        ViewModels::GroupInfoListPtr group;
        ViewModels::CardViewModelPtr card;  // null: the group's header
    };
    void Rebuild();
    void Watch(const ViewModels::GroupInfoListPtr& group);
    void Unwatch(const ViewModels::GroupInfoListPtr& group);
    void OnGroupsChanged(const Helpers::CollectionChangedEventArgs<ViewModels::GroupInfoListPtr>& args);
    void OnGroupChanged(const ViewModels::GroupInfoListPtr& group,
                        const Helpers::CollectionChangedEventArgs<ViewModels::CardViewModelPtr>& args);
    int HeaderRow(const ViewModels::GroupInfoListPtr& group) const;
    std::vector<Row> RowsOf(const ViewModels::GroupInfoListPtr& group) const;
    void OnCardChanged(const QString& propertyName);

    ViewModels::GroupedCardsCollection& m_groups;
    int m_groupsSubscription = 0;
    std::map<ViewModels::GroupInfoListPtr, int> m_groupSubscriptions;
    // The rows as the view knows them: the collections notify after they changed, the view must
    // hear of a change before it sees it.
    std::vector<Row> m_rows;
};

}  // namespace Lexiwand::Core::SavedWords::Views
