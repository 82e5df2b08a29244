#pragma once
// How much disk space the program takes, by categories a user understands. Knows the other areas'
// folders only by name: "models" (the translation model in "translategemma-4b", every other
// subfolder a language pack), "content" and "portable" (dictionaries), "resources" (card media, one
// subfolder per file extension), "anki_crops" (screenshots), "EBWebView" (web view data), the
// temporary folder and the installed folder; everything else at the top of the local data folder
// is Other.
//
// Sizes are the space allocated on disk (st_blocks × 512), so sparse and small files count as the
// disk sees them. Symbolic links are counted as links and never followed, so a link loop or a link
// to a dictionary elsewhere adds nothing. Entries that cannot be read are skipped silently; missing
// folders count 0. Runs on a worker thread; keeps no file open between entries.

#include "Platform/CancellationToken.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace Lexiwand::Helpers {

enum class StorageCategory { TranslationModel = 0, LanguagePacks, OfflineDictionaries, App, Screenshots, Audio, Temporary, Other };

// "TranslationModel", "LanguagePacks", …
QString StorageCategoryName(StorageCategory category);

struct StorageUsageEntry {
    StorageCategory Category;
    int64_t Bytes = 0;
    bool operator==(const StorageUsageEntry&) const = default;
    // "StorageUsageEntry { Category = Audio, Bytes = 12 }"
    QString ToString() const;
};

class StorageUsageScan {
public:
    StorageUsageScan(QString localFolder, QString temporaryFolder, QString installedFolder);

    // One entry per category the walk touched, in the order it first met them (zero sums
    // included). Throws OperationCanceled when `token` fires (checked every 1024 entries).
    std::vector<StorageUsageEntry> Measure(const Platform::CancellationToken& token = {}) const;

    // The allocated bytes of everything under `folder` (the folder itself not counted); 0 when it
    // does not exist or is not a folder (a link to a folder included).
    static int64_t TreeSize(const QString& folder, const Platform::CancellationToken& token = {});
    // The category of a "resources" subfolder by its name, ignoring case.
    static StorageCategory MediaCategory(const QString& name);

private:
    QString m_local, m_temporary, m_installed;
};

}  // namespace Lexiwand::Helpers
