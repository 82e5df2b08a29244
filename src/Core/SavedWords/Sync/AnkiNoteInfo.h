#pragma once
// One note as "notesInfo" describes it: what the sync reads of it.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

namespace Lexiwand::Core::SavedWords::Sync {

struct AnkiNoteInfo {
    int64_t NoteId = 0;
    QStringList Tags;
    std::map<QString, QString> Fields;  // field name → its value
    bool operator==(const AnkiNoteInfo&) const = default;
};

}  // namespace Lexiwand::Core::SavedWords::Sync
