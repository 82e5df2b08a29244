/*
 * Turns catalogue entries into dictionary models and groups them into a two-level folder tree.
 * BuildCatalogTree passes each entry through CreateFromCatalogEntry, which validates it, builds
 * the model and lets ApplyCatalogEntry fill the metadata; a null result drops that entry and the
 * loop goes on. Folders are looked up by display name while grouping and are sorted only once all
 * entries are placed. No state is kept between calls, so each call builds new objects.
 */
#include "Core/Dictionaries/DictionariesList.h"

#include "Core/Dictionaries/DictionaryStore.h"
#include "Core/Dictionaries/Models/LexinookDictionary.h"
#include "Core/Dictionaries/Models/OfflineDictionary.h"
#include "Core/Dictionaries/Models/TranslatorDictionary.h"
#include "Utils/CrashReporting/CrashReports.h"

#include <QCollator>

#include <algorithm>

namespace Lexiwand::Core::Dictionaries {

using namespace Models;
using Utils::CrashReporting::CrashReports;
using Utils::CrashReporting::CrashScope;
using Utils::Gateway::CatalogDictionaryEntry;

std::vector<DictionaryPtr> DictionariesList::GetList(Settings::SettingsController* settings) {
    return {std::make_shared<TranslatorDictionary>(settings), std::make_shared<LexinookDictionary>(settings)};
}

DictionaryPtr DictionariesList::CreateFromCatalogEntry(const CatalogDictionaryEntry& entry) {
    // The checks throw inside the try block so that a missing field, a bad identifier and a
    // failing constructor all end the same way: reported, then null. One unusable entry therefore
    // does not stop the rest of the catalogue.
    try {
        if (entry.Identifier.isEmpty() || entry.DownloadURL.isEmpty())
            throw Platform::InvalidData(
                QStringLiteral("Catalog entry '%1' is missing required fields.").arg(entry.Identifier));
        // Tested before the model is built, so this path never yields a model whose identifier the
        // store rejects as a folder name.
        if (!DictionaryStore::IsUsableIdentifier(entry.Identifier))
            throw Platform::InvalidData(QStringLiteral("Catalog entry '%1' has an identifier that cannot name a folder.")
                                            .arg(entry.Identifier));
        auto dictionary = std::make_shared<OfflineDictionary>(entry.Identifier);
        auto& meta = dictionary->Metadata();
        meta.LangFrom = Platform::Language(entry.LangFrom);
        meta.LangTo = Platform::Language(entry.LangTo);
        ApplyCatalogEntry(meta, entry);
        return dictionary;
    } catch (...) {
        CrashReports::CaptureException(std::current_exception(), [&](CrashScope& scope) {
            scope.SetExtra(QStringLiteral("catalog_identifier"), entry.Identifier);
        });
    }
    return nullptr;
}

void DictionariesList::ApplyCatalogEntry(DictionaryMetadata& meta, const CatalogDictionaryEntry& entry) {
    meta.StoredName = entry.Name;
    meta.StoredDescription = entry.Description;
    meta.WordCount = entry.WordCount;
    meta.DownloadURL = entry.DownloadURL;
    meta.ArchiveSizeMB = entry.ArchiveSizeMB;
    meta.TotalSizeMB = entry.TotalSizeMB;
    meta.License = entry.License;
    meta.LicenseURL = entry.LicenseURL;
    meta.SourceURL = entry.SourceURL;
    meta.Attribution = entry.Attribution;
    meta.Format = entry.Format;
    meta.MinAppVersion = entry.MinAppVersion;
}

std::vector<RootFolderPtr> DictionariesList::BuildCatalogTree(const std::vector<CatalogDictionaryEntry>& entries) {
    std::vector<RootFolderPtr> roots;
    for (const auto& entry : entries) {
        auto dictionary = CreateFromCatalogEntry(entry);
        if (!dictionary) continue;
        const QString rootName = dictionary->LangFrom()->DisplayName();
        const QString subName = rootName + QStringLiteral(" \u2192 ") + dictionary->LangTo()->DisplayName();
        // The display name is the key, so two language tags that display alike share one root.
        auto root = std::find_if(roots.begin(), roots.end(), [&](const auto& r) { return r->Name() == rootName; });
        // The insertion may reallocate the vector and invalidate older iterators; the one insert
        // returns points at the new root and is valid for the lines below.
        if (root == roots.end()) root = roots.insert(roots.end(), std::make_shared<RootFolder>(rootName));
        auto& subFolders = (*root)->SubFolders();
        auto sub = std::find_if(subFolders.begin(), subFolders.end(), [&](const auto& s) { return s->Name() == subName; });
        SubFolderPtr subFolder;
        if (sub == subFolders.end()) {
            subFolder = std::make_shared<SubFolder>(subName);
            subFolders.Add(subFolder);
        } else {
            subFolder = *sub;
        }
        subFolder->Dictionaries().Add(dictionary);
    }
    QCollator collator;
    auto byName = [&](const auto& a, const auto& b) { return collator.compare(a->Name(), b->Name()) < 0; };
    for (auto& root : roots) {
        std::vector<SubFolderPtr> sorted = root->SubFolders().Items();
        // A stable sort keeps folders whose names compare equal in the order the catalogue first
        // mentioned them.
        std::stable_sort(sorted.begin(), sorted.end(), byName);
        root->SetSubFolders(std::move(sorted));
    }
    std::stable_sort(roots.begin(), roots.end(), byName);
    return roots;
}

}  // namespace Lexiwand::Core::Dictionaries
