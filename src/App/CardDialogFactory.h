#pragma once
// The saved-words page's export and Anki synchronisation dialogs, over the program's settings and
// its Anki sync service. UI thread only.

#include "Core/SavedWords/Export/ICardDialogFactory.h"

namespace Lexiwand::App {

class CardDialogFactory : public Core::SavedWords::Export::ICardDialogFactory {
public:
    QDialog* CreateExportDialog(Core::SavedWords::Export::ExportKind kind,
                                std::vector<Core::SavedWords::ViewModels::CardViewModelPtr> selected,
                                std::vector<Core::SavedWords::ViewModels::CardViewModelPtr> listed, bool selectionOnly,
                                QWidget* parent) override;
    QDialog* CreateAnkiSyncDialog(QWidget* parent) override;

    // Offers export and synchronisation to saved-words pages made from now on.
    static void InstallEntryPoints();
};

}  // namespace Lexiwand::App
