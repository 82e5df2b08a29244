#pragma once
// One group of the saved-words list: the card view models of one day, or of one repeat count.

#include "Core/SavedWords/ViewModels/CardViewModel.h"
#include "Helpers/ObservableCollectionEx.h"

#include <memory>

namespace Lexiwand::Core::SavedWords::ViewModels {

using CardViewModelPtr = std::shared_ptr<CardViewModel>;

class GroupInfoList : public Helpers::ObservableCollectionEx<CardViewModelPtr> {
public:
    explicit GroupInfoList(QString key) : m_key(std::move(key)) {}

    // "Today", "Yesterday", a formatted day, or a repeat-count header.
    const QString& Key() const { return m_key; }
    // The localised "Today" and "Yesterday"; otherwise the key.
    QString Title() const;

private:
    QString m_key;
};

using GroupInfoListPtr = std::shared_ptr<GroupInfoList>;

}  // namespace Lexiwand::Core::SavedWords::ViewModels
