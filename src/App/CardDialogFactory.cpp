/*
 * Builds the export and Anki synchronisation dialogs on request, and registers one shared factory
 * together with the sync service as the entry points through which saved-words pages reach them.
 */
#include "App/CardDialogFactory.h"

#include "Core/SavedWords/Export/ExportEntryPoints.h"
#include "Core/SavedWords/Views/AnkiSyncDialog.h"
#include "Core/SavedWords/Views/ExportDialog.h"
#include "Core/Settings/SettingsController.h"
#include "Services/AnkiSyncService.h"

namespace Lexiwand::App {

using namespace Core::SavedWords;

// Both card lists are moved into the dialog. The result is a plain pointer: a non-null parent
// deletes it, otherwise the caller must.
QDialog* CardDialogFactory::CreateExportDialog(Export::ExportKind kind, std::vector<ViewModels::CardViewModelPtr> selected,
                                               std::vector<ViewModels::CardViewModelPtr> listed, bool selectionOnly,
                                               QWidget* parent) {
    return new Views::ExportDialog(kind, std::move(selected), std::move(listed), selectionOnly, parent);
}

QDialog* CardDialogFactory::CreateAnkiSyncDialog(QWidget* parent) {
    return new Views::AnkiSyncDialog(Services::AnkiSyncService::Instance(), Core::Settings::SettingsController::Instance(),
                                     parent);
}

void CardDialogFactory::InstallEntryPoints() {
    // Both live as long as the program: pages keep plain pointers to them.
    static CardDialogFactory dialogs;
    // The static factory is built on the first call; a later call installs the same two pointers
    // again.
    Export::ExportEntryPoints::Install({&Services::AnkiSyncService::Instance(), &dialogs});
}

}  // namespace Lexiwand::App
