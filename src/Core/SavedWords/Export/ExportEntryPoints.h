#pragma once
// What the saved-words page needs to offer export and Anki synchronisation, installed at start-up
// by whatever implements them. Without dialogs the page hides its export entries, without a sync
// service its sync entries. The installer keeps both alive while pages exist. UI thread only.

#include "Core/SavedWords/Export/ICardDialogFactory.h"
#include "Core/SavedWords/Sync/IAnkiSyncService.h"

namespace Lexiwand::Core::SavedWords::Export {

struct ExportEntryPoints {
    Sync::IAnkiSyncService* SyncService = nullptr;
    ICardDialogFactory* Dialogs = nullptr;

    bool CanExport() const { return Dialogs != nullptr; }
    bool CanSync() const { return Dialogs != nullptr && SyncService != nullptr; }

    // Pages made later use these; install an empty one to withdraw them.
    static void Install(ExportEntryPoints entryPoints);
    static ExportEntryPoints Installed();
};

}  // namespace Lexiwand::Core::SavedWords::Export
