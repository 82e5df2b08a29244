#pragma once
// What sits under the card editor: the card's error, the quota bar once the free look-ups are used
// up, keeping or undoing what autofill wrote (while there is any to review) and the button that
// fills in what the card lacks. Follows one card view model; nothing shows without one. UI thread.

#include "Components/BindingTable.h"
#include "Core/SavedWords/ViewModels/CardViewModel.h"
#include "Core/SavedWords/ViewModels/GroupInfoList.h"

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace Lexiwand::Core::SavedWords::Views {

class EditCardStatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit EditCardStatusPanel(QWidget* parent = nullptr);
    ~EditCardStatusPanel() override;

    void SetCardVM(ViewModels::CardViewModelPtr card);

    QFrame* ErrorPanel() const { return m_errorPanel; }
    QLabel* ErrorText() const { return m_errorText; }
    QFrame* QuotaBar() const { return m_quotaBar; }
    QLabel* QuotaTitle() const { return m_quotaTitle; }
    QLabel* QuotaMessage() const { return m_quotaMessage; }
    QPushButton* AcceptButton() const { return m_accept; }
    QPushButton* UndoButton() const { return m_undo; }
    QPushButton* FetchButton() const { return m_fetch; }

private:
    void BindCommands();
    void UpdateCommandStates();

    ViewModels::CardViewModelPtr m_card;
    Components::BindingTable m_bindings;
    QList<QMetaObject::Connection> m_commandConnections;
    QFrame* m_errorPanel = nullptr;
    QLabel* m_errorText = nullptr;
    QFrame* m_quotaBar = nullptr;
    QLabel* m_quotaTitle = nullptr;
    QLabel* m_quotaMessage = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_fetch = nullptr;
};

}  // namespace Lexiwand::Core::SavedWords::Views
