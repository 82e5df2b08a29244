#pragma once
// The dictionary list's fixed parts: the two built-in online dictionaries, the model of a
// catalogue entry and the catalogue tree (source language → language pair → dictionaries).
// Models are UI-thread objects: call these on the UI thread.

#include "Core/Dictionaries/Models/Dictionary.h"
#include "Core/Dictionaries/Models/RootFolder.h"
#include "Utils/Gateway/CatalogDictionaryEntry.h"

#include <vector>

namespace Lexiwand::Core::Dictionaries {

class DictionariesList {
public:
    // A new translator ("Translator") and vendor dictionary ("Lexinook"), in this order, both ready
    // and holding `settings` (null: the process-wide settings).
    static std::vector<Models::DictionaryPtr> GetList(Settings::SettingsController* settings = nullptr);
    // The offline model of a catalogue entry, or null (reported with "catalog_identifier") when the
    // entry lacks its identifier or download URL, its identifier cannot name a folder, or a language
    // tag is malformed.
    static Models::DictionaryPtr CreateFromCatalogEntry(const Utils::Gateway::CatalogDictionaryEntry& entry);
    // Copies an entry's texts, counts and sizes (not its identifier or languages) into a model's
    // metadata.
    static void ApplyCatalogEntry(Models::DictionaryMetadata& metadata, const Utils::Gateway::CatalogDictionaryEntry& entry);
    // Roots by source display name, sub-folders by "source → target", both sorted by name in the
    // current culture; dictionaries keep the catalogue's order. Unusable entries are skipped.
    static std::vector<Models::RootFolderPtr> BuildCatalogTree(
        const std::vector<Utils::Gateway::CatalogDictionaryEntry>& entries);
};

}  // namespace Lexiwand::Core::Dictionaries
