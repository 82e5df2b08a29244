#pragma once
// Reads and writes the user's dictionary list, <local data>/dictionaries.json, and builds it from
// an older installation's settings when the file does not exist yet. Format: docs/dictionaries-file.md.
//
// Reading never stops the start: a damaged file is reported, kept aside as
// "dictionaries.json.corrupt" (so the next save cannot overwrite the user's only copy) and the list
// falls back to the legacy settings or the two online dictionaries. Records whose identifiers could
// not name a folder (not one path segment, longer than NAME_MAX bytes) are dropped and reported;
// of records with the same identifier the first is kept.
// Writing goes through AtomicFile; a failure is reported and swallowed.
// Threads: the functions are stateless; callers serialise writes (the controller saves on the UI
// thread).

#include "Core/Dictionaries/CustomDictionaryMetadata.h"
#include "Core/Dictionaries/DictionaryRecord.h"
#include "Core/Dictionaries/Models/Dictionary.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace Lexiwand::Platform {
class SettingsContainer;
}

namespace Lexiwand::Core::Dictionaries {

class DictionaryStore {
public:
    struct LoadResult {
        std::vector<DictionaryRecord> Records;
        bool Succeeded = false;  // read from the file or migrated without error
    };

    static QString FilePath(const QString& localFolder);

    static LoadResult LoadOrMigrate(const QString& localFolder, const Platform::SettingsContainer& legacySettings);
    // Drops import placeholders and writes the records of the others.
    static void Save(const QString& localFolder, const std::vector<Models::DictionaryPtr>& dictionaries);
    static void Save(const QString& localFolder, const std::vector<DictionaryRecord>& records);

    static std::vector<DictionaryRecord> BuildFromLegacySettings(const QString& localFolder,
                                                                 const Platform::SettingsContainer& legacySettings);
    // "imported_dictionaries.json"; an empty list when it is missing or unreadable (reported).
    static std::vector<CustomDictionaryMetadata> LoadLegacyCustomDictionaries(const QString& localFolder);

    // The record of one model.
    static DictionaryRecord ToRecord(const Models::Dictionary& dictionary);
    // Indented JSON, ASCII only (non-ASCII and HTML-sensitive characters as \u escapes).
    static QString Serialize(const std::vector<DictionaryRecord>& records);
    // Throws InvalidData for text that is not JSON or is null. Keys are matched case-sensitively,
    // unknown keys ignored, missing ones give null, false or 0; records with unusable identifiers
    // and repeated identifiers are dropped (reported).
    static std::vector<DictionaryRecord> Parse(const QByteArray& json);
    // An identifier that may name a folder under "content".
    static bool IsUsableIdentifier(const QString& identifier);
};

}  // namespace Lexiwand::Core::Dictionaries
