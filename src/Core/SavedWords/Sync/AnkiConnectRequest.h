#pragma once
// What one AnkiConnect call sends: the action, the API version and only the parameters the action
// uses. Written as compact UTF-8 JSON; members that are not set are left out.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace Lexiwand::Core::SavedWords::Sync {

// One card type's templates as "updateModelTemplates" takes them ("Front", "Back").
struct AnkiModelTemplate {
    QString Front;
    QString Back;
    bool operator==(const AnkiModelTemplate&) const = default;
};

// A note type's name and its card types' templates by card type name.
struct AnkiModelUpdate {
    QString Name;
    std::map<QString, AnkiModelTemplate> Templates;
    bool operator==(const AnkiModelUpdate&) const = default;
};

// The parameters of every action; each member is written only when set, in this order.
struct AnkiConnectParams {
    std::optional<QString> Path;                  // "path": importPackage
    std::optional<QString> Query;                 // "query": findNotes, guiBrowse
    std::optional<std::vector<int64_t>> Notes;    // "notes": notesInfo, addTags, removeTags
    std::optional<QString> Tags;                  // "tags": addTags, removeTags (space-separated)
    std::optional<AnkiModelUpdate> Model;         // "model": updateModelTemplates
    std::optional<QString> Filename;              // "filename": retrieveMediaFile, storeMediaFile
    std::optional<QString> Data;                  // "data": storeMediaFile (Base64 with padding)
};

struct AnkiConnectRequest {
    static constexpr int kApiVersion = 6;

    QString Action;
    int Version = kApiVersion;
    std::optional<AnkiConnectParams> Params;

    // {"action":…,"version":6[,"params":{…}]}, compact, UTF-8.
    QByteArray ToJson() const;
};

}  // namespace Lexiwand::Core::SavedWords::Sync
