#pragma once
// What one synchronisation into Anki did.

namespace Lexiwand::Core::SavedWords::Sync {

struct AnkiSyncOutcome {
    int WordCount = 0;  // cards sent
    bool SyncedToAnkiWeb = false;
    bool AnkiWebFailed = false;
    int IncompleteCount = 0;  // cards that went out incomplete
    int MarkedCount = 0;      // notes newly tagged as removed
    bool RemovedTagsFailed = false;

    bool operator==(const AnkiSyncOutcome&) const = default;
};

}  // namespace Lexiwand::Core::SavedWords::Sync
