#pragma once
// Makes the export dialog and the Anki synchronisation dialog for the saved-words page, which shows
// them through DialogHost and deletes them once they have closed.

#include "Core/SavedWords/Export/ExportKind.h"
#include "Core/SavedWords/ViewModels/GroupInfoList.h"

#include <vector>

class QDialog;
class QWidget;

namespace Lexiwand::Core::SavedWords::Export {

class ICardDialogFactory {
public:
    virtual ~ICardDialogFactory() = default;
    // `selected`: the list's selection; `listed`: every listed card in list order; `selectionOnly`
    // chooses which of the two is exported.
    virtual QDialog* CreateExportDialog(ExportKind kind, std::vector<ViewModels::CardViewModelPtr> selected,
                                        std::vector<ViewModels::CardViewModelPtr> listed, bool selectionOnly,
                                        QWidget* parent) = 0;
    // Checks the AnkiConnect connection, shows the sync options and runs a synchronisation.
    virtual QDialog* CreateAnkiSyncDialog(QWidget* parent) = 0;
};

}  // namespace Lexiwand::Core::SavedWords::Export
