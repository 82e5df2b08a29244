#pragma once
// The profile list file "games.json": a UTF-8 JSON array without byte-order mark, indented by two
// spaces with CR LF line ends, one object per profile with exactly the keys "ExecutableName",
// "DisplayName", "FocusOverlay", "FreezeMode" (the mode's number), "IconFile" (a file name or
// null) and "IsUserModified", in this order. Reading matches keys exactly, ignores unknown ones
// and leaves missing ones at their defaults. Stateless; any thread.

#include "Core/Games/GameProfile.h"

#include <QString>
#include <vector>

namespace Lexiwand::Core::Games {

// What the file holds of a profile; a plain value that workers may carry.
struct GameRecord {
    QString ExecutableName;
    QString DisplayName;
    bool FocusOverlay = false;
    GameFreezeMode FreezeMode = GameFreezeMode::None;
    QString IconFile;  // empty is written as null
    bool IsUserModified = false;

    static GameRecord Of(const GameProfile& profile);
    bool operator==(const GameRecord&) const = default;
};

class GameStore {
public:
    static constexpr const char* kFileName = "games.json";

    // The records of `path`; none for a missing file. A file that cannot be read or parsed, or
    // holds the literal null, is reported and gives none; it stays on disk until the next save.
    static std::vector<GameRecord> Load(const QString& path);
    // Writes the records atomically; a failure is reported and swallowed.
    static void Save(const QString& path, const std::vector<GameRecord>& records);

    // The file's text, and its parser (throws InvalidData naming the fault).
    static QString Serialize(const std::vector<GameRecord>& records);
    static std::vector<GameRecord> Parse(const QByteArray& bytes);
};

}  // namespace Lexiwand::Core::Games
