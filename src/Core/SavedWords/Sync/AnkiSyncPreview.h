#pragma once
// How many saved words the next synchronisation would send, counted without asking Anki.

namespace Lexiwand::Core::SavedWords::Sync {

struct AnkiSyncPreview {
    int NewCount = 0;         // words created since the last synchronisation (all words without one)
    int UpdatedCount = 0;     // words created before it and changed since
    int IncompleteCount = 0;  // pending words with missing fields

    bool operator==(const AnkiSyncPreview&) const = default;
};

}  // namespace Lexiwand::Core::SavedWords::Sync
