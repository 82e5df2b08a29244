#pragma once
// What the next synchronisation would send, counted without asking Anki.

namespace Lexiwand::Core::SavedWords::Sync {

struct AnkiSyncPreview {
    int NewCount = 0;
    int UpdatedCount = 0;
    int IncompleteCount = 0;
    bool operator==(const AnkiSyncPreview&) const = default;
};

}  // namespace Lexiwand::Core::SavedWords::Sync
